/*
 * Collects relayed messages from the hub's two group events into one list for the account. A
 * payload runs through ingest(), which parses it, insert(), which files it and signals the change,
 * and for received ones announce(), which shows the notice. Names come from a table filled by the
 * connection list and by setNames(), and are looked up when a notice is made.
 */
#include "features/agent_relay/services/agent_relay_inbox.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/connections/connections_api.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "l10n/keys/comm.h"

#include <exception>
#include <utility>

AgentRelayInbox::AgentRelayInbox(AccountSession::Key key) : m_session(&key.session()) {}

AgentRelayInbox::~AgentRelayInbox() {
  // The hub may already be gone with the session; its table holds us by
  // QPointer, so only a live hub needs telling.
  if (m_hub) {
    m_hub->removeGroupHandler(QString::fromLatin1(receivedEvent), this);
    m_hub->removeGroupHandler(QString::fromLatin1(sentEvent), this);
  }
}

QString AgentRelayInbox::nameOf(const QString& userId) const { return m_names.value(userId, userId); }

// Replaces the whole table, including names that loadConnectionNames() put there.
void AgentRelayInbox::setNames(QHash<QString, QString> names) { m_names = std::move(names); }

void AgentRelayInbox::ensureListening() {
  if (m_listening) return;
  // Set before anything else runs, so a repeated call cannot register the handlers twice.
  m_listening = true;
  m_hub = &m_session->get<DMSSignalRService>();
  m_hub->addGroupHandler(QString::fromLatin1(receivedEvent), this, [this](const QJsonObject& payload) {
    ingest(payload, RelayInboxDirection::received, true);
  });
  m_hub->addGroupHandler(QString::fromLatin1(sentEvent), this, [this](const QJsonObject& payload) {
    // The user's own relays are filed without a notice.
    ingest(payload, RelayInboxDirection::sent, false);
  });
  RealtimeWarmup::warm();
  fireAndForget(loadConnectionNames(), QStringLiteral("agent_relay.inbox_names"));
}

QCoro::Task<> AgentRelayInbox::loadConnectionNames() {
  const QPointer<AgentRelayInbox> self(this);
  QList<ConnectionListItem> people;
  try {
    const QString kind = QStringLiteral("connected");
    people = co_await ConnectionsApi::list(kind);
  } catch (...) {
    // Without the list a relay shows its sender's id until the relay page names it.
    AppErrors::reportCaught(QStringLiteral("agent_relay.inbox_names"));
    co_return;
  }
  // The inbox can end with its session while the list is loading, so no member may be touched
  // before this check.
  if (!self) co_return;
  // Names the relay page set already stay.
  for (const ConnectionListItem& person : people)
    if (!person.user.userId.isEmpty() && !m_names.contains(person.user.userId))
      m_names.insert(person.user.userId, person.user.displayName());
}

// Safe to repeat: the handlers go only if they were registered, but the list is emptied and the
// signal sent each time. Names and onOpen stay, and ensureListening() can start it again.
void AgentRelayInbox::stop() {
  if (m_listening) {
    if (m_hub) {
      m_hub->removeGroupHandler(QString::fromLatin1(receivedEvent), this);
      m_hub->removeGroupHandler(QString::fromLatin1(sentEvent), this);
    }
    m_hub = nullptr;
    m_listening = false;
  }
  m_messages = {};
  Q_EMIT messagesChanged();
}

void AgentRelayInbox::insert(const RelayInboxMessage& message) {
  QList<RelayInboxMessage> next;
  next.reserve(qMin(m_messages.size() + 1, qsizetype(capacity)));
  next.append(message);
  for (const RelayInboxMessage& m : std::as_const(m_messages)) {
    // The new message counts towards the limit: with 200 filed, a new id keeps the 199 newest and
    // drops the oldest. Messages with an empty id are never taken for duplicates of each other.
    if (next.size() >= capacity) break;
    if (!message.messageId.isEmpty() && m.messageId == message.messageId) continue;
    next.append(m);
  }
  // The list is swapped in whole before the signal, so listeners read the finished state.
  m_messages = std::move(next);
  Q_EMIT messagesChanged();
}

void AgentRelayInbox::ingest(const QJsonObject& payload, RelayInboxDirection direction, bool shouldAnnounce) {
  RelayInboxMessage message;
  try {
    message = RelayInboxMessage::fromJson(payload, direction);
  } catch (const std::exception&) {
    return;  // a payload that cannot be read is no message
  }
  insert(message);
  if (shouldAnnounce && direction == RelayInboxDirection::received) announce(message);
}

void AgentRelayInbox::announce(const RelayInboxMessage& message) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString name = message.senderName([this](const QString& id) { return nameOf(id); });
  MessageOptions options;
  // A passing notice: it goes by itself, even with its "Open", and never
  // stands over the conversation the user is reading.
  options.timed = true;
  // The notice gets an action only if there is a callback to run. The callback is checked again at
  // the click, as the inbox or onOpen may be gone by then, and the message is captured by value
  // because the list may have dropped it.
  if (onOpen) {
    const QPointer<AgentRelayInbox> self(this);
    options.action = SnackBarAction{t.text(tx::commRelayOpen), [self, message] {
                                      if (self && self->onOpen) self->onOpen(message);
                                    }};
  }
  MessageService::show(t.text(tx::commRelaySnackReceived, t.text(tx::commRelayAttribution, name)), options);
}
