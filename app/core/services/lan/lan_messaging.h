#pragma once

// Short texts between users over LAN signalling while the backend cannot be
// reached. Every text sent or received is stored in the local message
// database as an ordinary direct message; a received copy of a text already
// seen is dropped.
//
//   connect(&LanMessaging::instance(), &LanMessaging::inbound, ctx, [](const LanChatMessage& m) { ... });
//   co_await LanMessaging::instance().sendText(clientMsgId, text, to);  // throws when not bound or not accepted

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/utils/ordered_json.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

struct LanChatMessage {
  QString from;
  QString to;
  QString text;
  QString clientMsgId;
  qint64 sentAt = 0;  // ms since 1970 UTC

  // "text", "clientMsgId", "sentAt", "to", in that order.
  OrderedJson toPayload() const;
  // Null when the text or the id is missing; a missing or unreadable time is now.
  static std::optional<LanChatMessage> fromInbound(const QString& senderId, const QString& ownId,
                                                   const QJsonObject& payload);
};

class LanMessagingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class LanMessaging : public ChangeNotifier {
  Q_OBJECT
public:
  using Sender = std::function<QCoro::Task<>(QString to, OrderedJson payload)>;
  // Ids kept to drop duplicates; the oldest go first.
  static constexpr int seenCapacity = 4096;
  static constexpr const char* notActiveText = "LAN messaging not active";

  explicit LanMessaging(AccountSession::Key);
  static LanMessaging& instance();

  void bind(QString ownUserId, Sender sender);
  void unbind();
  bool isActive() const { return static_cast<bool>(m_sender); }
  QString ownUserId() const { return m_ownUserId; }

  // Stored undelivered first, marked delivered once the peer accepted it. A
  // failed send reaches the caller and the row stays undelivered.
  QCoro::Task<QString> sendText(QString clientMsgId, QString text, QString to);
  // Stores and announces a text of `from`. A copy already taken from the same
  // sender, or one of this copy's own ids, is dropped. Throws
  // LanMessagingError when the text could not be stored, or when its id is
  // taken by another sender's text or by a row outside the sender's
  // conversation: the sender must not count such a text as delivered.
  QCoro::Task<> handleInbound(QString from, QJsonObject payload);

  // The row id of a received text: the sender's id and the sender's message
  // id, so no sender can name another conversation's row.
  static QString inboundRowId(const QString& from, const QString& clientMsgId);

  bool hasSeen(const QString& clientMsgId) const { return m_seen.contains(clientMsgId); }
  int seenCount() const { return static_cast<int>(m_seen.size()); }

Q_SIGNALS:
  void inbound(const LanChatMessage& message);

private:
  enum class Stored { saved, refused, failed };

  void remember(const QString& clientMsgId, const QString& from);
  void forget(const QString& clientMsgId);
  QCoro::Task<Stored> persist(LanChatMessage message, bool outgoing, bool delivered);

  Sender m_sender;
  QString m_ownUserId;
  QHash<QString, QString> m_seen;  // id → its sender
  std::deque<QString> m_seenOrder;
};
