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

class OfflineQueue {
public:
  static constexpr const char* cacheKey = "lan_outbox";
  // True when the command reached the cloud; may throw.
  using Sender = std::function<QCoro::Task<bool>(QueuedToggle item)>;

  explicit OfflineQueue(AccountSession::Key);
  static OfflineQueue& instance();

  QCoro::Task<> enqueueToggle(QString deviceId, QString socketId, bool status, qint64 ts);
  QCoro::Task<int> length();
  // Sends every item, oldest first, and keeps those not sent. A command
  // queued while this runs waits for it and is kept as well.
  QCoro::Task<int> flush(Sender send);

  // What is stored now, in order.
  QCoro::Task<QList<QueuedToggle>> items();

private:
  static QCoro::Task<QList<QueuedToggle>> read();
  static QCoro::Task<> write(QList<QueuedToggle> items);

  // Every read-change-write of the list goes through this one lock.
  AsyncMutex m_lock;
};
