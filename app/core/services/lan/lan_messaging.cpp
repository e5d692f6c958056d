/*
 * Carries direct texts between users through a sender callback given to bind, and keeps them in
 * the local chat database. An outgoing text runs through persist, the callback and then a status
 * update; an incoming one is parsed, checked against the seen ids, persisted and then emitted.
 * Both directions share m_seen and m_seenOrder, which persist fills before it writes. bind has to
 * come before sendText, which throws without a callback.
 */
#include "core/services/lan/lan_messaging.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/lan_json.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>

// The sender is not part of the payload: fromInbound gets it as an argument instead.
OrderedJson LanChatMessage::toPayload() const {
  OrderedJson payload = OrderedJson::object();
  payload["text"] = text.toStdString();
  payload["clientMsgId"] = clientMsgId.toStdString();
  payload["sentAt"] = sentAt;
  payload["to"] = to.toStdString();
  return payload;
}

// The payload's own "to" is not read; the receiver is ownId, whatever the peer wrote.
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

// Only the callback goes. m_ownUserId stays, so a text handled later is still stored under the
// last bound user.
void LanMessaging::unbind() {
  m_sender = nullptr;
  notifyListeners();
}

// For example, sender "a:b" with id "7" gives "lan:a%3Ab:7".
QString LanMessaging::inboundRowId(const QString& from, const QString& clientMsgId) {
  // The sender's id is percent-encoded, so the first ":" after it ends it.
  return QStringLiteral("lan:") + QString::fromLatin1(QUrl::toPercentEncoding(from)) + u':' + clientMsgId;
}

void LanMessaging::remember(const QString& clientMsgId, const QString& from) {
  // A repeated id keeps its first sender and its place in the queue, so both containers hold the
  // same ids once.
  if (m_seen.contains(clientMsgId)) return;
  m_seen.insert(clientMsgId, from);
  m_seenOrder.push_back(clientMsgId);
  // With 4096 ids held, the next new one pushes out the oldest, which would then count as unseen.
  while (m_seenOrder.size() > static_cast<size_t>(seenCapacity)) {
    m_seen.remove(m_seenOrder.front());
    m_seenOrder.pop_front();
  }
}

void LanMessaging::forget(const QString& clientMsgId) {
  if (!m_seen.remove(clientMsgId)) return;
  const auto it = std::find(m_seenOrder.begin(), m_seenOrder.end(), clientMsgId);
  if (it != m_seenOrder.end()) m_seenOrder.erase(it);
}

QCoro::Task<QString> LanMessaging::sendText(QString clientMsgId, QString text, QString to) {
  if (!m_sender) throw LanMessagingError(notActiveText);
  // A copy, because unbind may clear m_sender while the row is being written.
  const Sender sender = m_sender;
  LanChatMessage message{m_ownUserId, to, text, clientMsgId, Clock::instance().nowMsSinceEpoch()};
  // A text that could not be stored here still goes out.
  (void)co_await persist(message, true, false);
  co_await sender(to, message.toPayload());
  // Only an accepted text counts as delivered.
  try {
    // Only this text of this conversation: another row may carry the same id.
    co_await ChatLocalDb::updateMessageStatusInConversation(m_ownUserId, to, clientMsgId);
  } catch (...) {
    // The peer already has the text here, so a failed status update is reported and not thrown as
    // a failed send.
    AppErrors::reportCaught(QStringLiteral("lan.message.store"));
  }
  co_return clientMsgId;
}

QCoro::Task<> LanMessaging::handleInbound(QString from, QJsonObject payload) {
  const std::optional<LanChatMessage> message = LanChatMessage::fromInbound(from, m_ownUserId, payload);
  if (!message) co_return;
  const auto seen = m_seen.constFind(message->clientMsgId);
  if (seen != m_seen.cend()) {
    // Sent texts are remembered under m_ownUserId, so one that comes back is dropped like a
    // repeat.
    if (*seen == from || *seen == m_ownUserId) co_return;
    throw LanMessagingError("LAN text refused: its id belongs to another sender's text");
  }
  // The service can be destroyed during the write; after that neither its members nor its signal
  // may be touched.
  QPointer<LanMessaging> self(this);
  const Stored stored = co_await persist(*message, false, true);
  if (!self) co_return;
  if (stored != Stored::saved) {
    // Not kept: the sender may try again with the same id.
    forget(message->clientMsgId);
    throw LanMessagingError(stored == Stored::refused ? "LAN text refused: its id is taken by another conversation"
                                                      : "LAN text could not be stored");
  }
  Q_EMIT inbound(*message);
  notifyListeners();
}

// Exceptions from the database end as failed, while a write it declines gives refused;
// handleInbound words its error by that difference.
QCoro::Task<LanMessaging::Stored> LanMessaging::persist(LanChatMessage message, bool outgoing, bool delivered) {
  // Before the write, so a second copy arriving meanwhile is dropped.
  remember(message.clientMsgId, message.from);
  QString owner = m_ownUserId;
  if (owner.isEmpty()) owner = outgoing ? message.from : message.to;
  // An outgoing row keeps the bare id, by which sendText later finds it to mark it delivered.
  const QString rowId = outgoing ? message.clientMsgId : inboundRowId(message.from, message.clientMsgId);
  QVariantMap row{
      {"from", message.from},
      {"to", message.to},
      {"body", message.text},
      {"type", QStringLiteral("text")},
      {"timestamp", message.sentAt},
      {"isDelivered", delivered},
      {"isRead", false},
      {"messageId", rowId},
      {"localId", rowId},
  };
  try {
    // A received text only ever adds a row: whatever holds its id stays as it is.
    bool saved = false;
    if (outgoing)
      saved = co_await ChatLocalDb::saveMessageInConversation(owner, row);
    else
      saved = co_await ChatLocalDb::insertMessageIfAbsent(owner, row);
    co_return saved ? Stored::saved : Stored::refused;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("lan.message.store"));
  }
  co_return Stored::failed;
}
