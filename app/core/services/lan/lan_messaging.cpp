#include "core/services/lan/lan_messaging.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/lan_json.h"

#include <QDebug>
#include <QPointer>

OrderedJson LanChatMessage::toPayload() const {
  OrderedJson payload = OrderedJson::object();
  payload["text"] = text.toStdString();
  payload["clientMsgId"] = clientMsgId.toStdString();
  payload["sentAt"] = sentAt;
  payload["to"] = to.toStdString();
  return payload;
}

std::optional<LanChatMessage> LanChatMessage::fromInbound(const QString& senderId, const QString& ownId,
                                                          const QJsonObject& payload) {
  const OrderedJson json = OrderedJsonIo::fromQJson(payload);
  LanChatMessage message;
  message.text = LanJson::text(json, "text");
  message.clientMsgId = LanJson::text(json, "clientMsgId");
  if (message.text.isEmpty() || message.clientMsgId.isEmpty()) return std::nullopt;
  message.sentAt = LanJson::integer(json, "sentAt").value_or(Clock::instance().nowMsSinceEpoch());
  message.from = senderId;
  message.to = ownId;
  return message;
}

LanMessaging& LanMessaging::instance() { return AccountSession::current().get<LanMessaging>(); }

LanMessaging::LanMessaging(AccountSession::Key) {}


void LanMessaging::bind(QString ownUserId, Sender sender) {
  m_ownUserId = std::move(ownUserId);
  m_sender = std::move(sender);
  notifyListeners();
}

void LanMessaging::unbind() {
  m_sender = nullptr;
  notifyListeners();
}

void LanMessaging::remember(const QString& clientMsgId) {
  if (m_seen.contains(clientMsgId)) return;
  m_seen.insert(clientMsgId);
  m_seenOrder.push_back(clientMsgId);
  while (m_seenOrder.size() > static_cast<size_t>(seenCapacity)) {
    m_seen.remove(m_seenOrder.front());
    m_seenOrder.pop_front();
  }
}

QCoro::Task<QString> LanMessaging::sendText(QString clientMsgId, QString text, QString to) {
  if (!m_sender) throw LanMessagingError(notActiveText);
  const Sender sender = m_sender;
  LanChatMessage message{m_ownUserId, to, text, clientMsgId, Clock::instance().nowMsSinceEpoch()};
  co_await persist(message, true, false);
  co_await sender(to, message.toPayload());
  // Only an accepted text counts as delivered.
  try {
    co_await ChatLocalDb::updateMessageStatus(m_ownUserId, clientMsgId);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("lan_messaging.mark_delivered"));
    qDebug() << "[LAN] could not mark a LAN text delivered";
  }
  co_return clientMsgId;
}

QCoro::Task<> LanMessaging::handleInbound(QString from, QJsonObject payload) {
  const std::optional<LanChatMessage> message = LanChatMessage::fromInbound(from, m_ownUserId, payload);
  if (!message || m_seen.contains(message->clientMsgId)) co_return;
  QPointer<LanMessaging> self(this);
  co_await persist(*message, false, true);
  if (!self) co_return;
  Q_EMIT inbound(*message);
  notifyListeners();
}

QCoro::Task<bool> LanMessaging::persist(LanChatMessage message, bool outgoing, bool delivered) {
  // Before the write, so a second copy arriving meanwhile is dropped.
  remember(message.clientMsgId);
  QString owner = m_ownUserId;
  if (owner.isEmpty()) owner = outgoing ? message.from : message.to;
  QVariantMap row{
      {"from", message.from},
      {"to", message.to},
      {"body", message.text},
      {"type", QStringLiteral("text")},
      {"timestamp", message.sentAt},
      {"isDelivered", delivered},
      {"isRead", false},
      {"messageId", message.clientMsgId},
      {"localId", message.clientMsgId},
  };
  try {
    co_await ChatLocalDb::saveMessage(owner, row);
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("lan_messaging.store"));
    qDebug() << "[LAN] could not store a LAN text";
  }
  co_return false;
}
