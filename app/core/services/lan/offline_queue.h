#pragma once

// Socket commands that reached neither the cloud nor the device, kept in the
// signed-in user's app data cache ("lan_outbox") until a cloud link returns.
// One item per socket: a newer command replaces the older one.

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

struct QueuedToggle {
  QString deviceId;
  QString socketId;
  bool status = false;
  qint64 ts = 0;  // seconds since 1970 UTC, when queued

  QString key() const { return deviceId + u'|' + socketId; }
  QVariantMap toMap() const;
  static QueuedToggle fromMap(const QVariantMap& map);
  bool operator==(const QueuedToggle&) const = default;
};

// The store did not keep the list: the command asked for is not queued.
class OfflineQueueStoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class OfflineQueue {
public:
  static constexpr const char* cacheKey = "lan_outbox";
  // True when the command reached the cloud; may throw.
  using Sender = std::function<QCoro::Task<bool>(QueuedToggle item)>;
  // True when the item is out of date and goes without being sent.
  using Superseded = std::function<bool(const QueuedToggle& item)>;

  explicit OfflineQueue(AccountSession::Key);
  static OfflineQueue& instance();

  // Throws OfflineQueueStoreError when the store did not keep it; what was
  // queued before stays as it was.
  QCoro::Task<> enqueueToggle(QString deviceId, QString socketId, bool status, qint64 ts);
  QCoro::Task<int> length();
  // Sends every item, oldest first, and keeps those not sent; an item that
  // `superseded` names is dropped unsent, just before its turn. A command
  // queued while this runs waits for it and is kept as well. Answers how
  // many were sent.
  QCoro::Task<int> flush(Sender send, Superseded superseded = Superseded());
  // Forgets the socket's queued command, if any.
  QCoro::Task<> discard(QString deviceId, QString socketId);

  // What is stored now, in order.
  QCoro::Task<QList<QueuedToggle>> items();

private:
  static QCoro::Task<QList<QueuedToggle>> read();
  static QCoro::Task<> write(QList<QueuedToggle> items);

  // Every read-change-write of the list goes through this one lock.
  AsyncMutex m_lock;
};
