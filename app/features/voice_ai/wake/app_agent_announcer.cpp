/*
 * Turns inbox changes into spoken announcements, one at a time. start() marks the messages already
 * held as seen and then listens; onMessage() filters each new one and queues it, and speakQueued()
 * empties the queue through AgentSpeaker. m_speaking keeps a second loop from starting, so
 * messages that arrive during speech just join the queue. Coroutines and the signal handler hold a
 * weak reference to m_alive and test it before they touch members.
 */
#include "features/voice_ai/wake/app_agent_announcer.h"

#include "features/voice_ai/wake/agent_speaker.h"

#include "core/runtime/async.h"
#include "platform/announcer.h"

#include <QGuiApplication>

void AppAgentAnnouncer::start(AgentRelayInbox& inbox) {
  if (m_started) return;
  m_started = true;
  m_inbox = &inbox;
  // What the inbox holds already was there before; only what arrives after is read out.
  for (const RelayInboxMessage& message : inbox.messages())
    if (!message.messageId.isEmpty()) remember(message.messageId);
  const std::weak_ptr<bool> alive = m_alive;
  // The inbox is the connection's context, so the connection ends with it; the weak reference
  // covers the announcer being destroyed first.
  QObject::connect(&inbox, &AgentRelayInbox::messagesChanged, &inbox, [this, alive, &inbox] {
    // Every change files one message in front.
    if (alive.expired() || inbox.messages().isEmpty()) return;
    const RelayInboxMessage& newest = inbox.messages().front();
    if (newest.direction == RelayInboxDirection::received) onMessage(newest);
  });
}

// Returns false for an id already known. m_seen answers the lookup and m_seenOrder holds the same
// ids by age, so both must change together: the 513th distinct id pushes out the first.
bool AppAgentAnnouncer::remember(const QString& id) {
  if (m_seen.contains(id)) return false;
  m_seen.insert(id);
  m_seenOrder.push_back(id);
  while (static_cast<int>(m_seenOrder.size()) > seenLimit) {
    m_seen.remove(m_seenOrder.front());
    m_seenOrder.pop_front();
  }
  return true;
}

std::optional<OpeningBrief> AppAgentAnnouncer::briefFor(const RelayInboxMessage& message) const {
  const QString body = (message.text ? *message.text : message.transcript.value_or(QString())).trimmed();
  if (body.isEmpty()) return std::nullopt;
  const QString sender = message.withUserId;
  QString name = m_resolver ? m_resolver(sender).trimmed() : m_inbox ? m_inbox->nameOf(sender).trimmed() : sender;
  if (name.isEmpty() || name == sender) name = QStringLiteral("another user");
  const QString from = message.viaAgent ? name + QStringLiteral("'s assistant") : name;
  OpeningBrief brief;
  // The two-argument arg() fills both places in one pass, so a "%2" inside a sender's name stays
  // as written.
  brief.text = QStringLiteral("You have a message from %1. It says: %2").arg(from, body);
  brief.relayed = RelayedWords{from, body};
  return brief;
}

void AppAgentAnnouncer::onMessage(const RelayInboxMessage& message) {
  // What this user's own agent sent is never read back to them.
  if (!m_ownUserId.isEmpty() && message.agentOwnerUserId == m_ownUserId) return;
  if (!message.messageId.isEmpty() && !remember(message.messageId)) return;
  // The brief only proves here that there is something to say. The message itself is queued and
  // its brief built again at its turn, with the sender's name as known by then.
  if (!briefFor(message)) return;
  m_queue.push_back(message);
  if (!m_speaking) fireAndForget(speakQueued(), QStringLiteral("voice.announce"));
}

QCoro::Task<> AppAgentAnnouncer::speakQueued() {
  const std::weak_ptr<bool> alive = m_alive;
  m_speaking = true;
  while (!m_queue.empty()) {
    const RelayInboxMessage message = m_queue.front();
    m_queue.pop_front();
    const std::optional<OpeningBrief> brief = briefFor(message);
    if (!brief) continue;
    Announcer::instance().announce(brief->text, QGuiApplication::layoutDirection());
    try {
      const OpeningBrief said = *brief;
      (void)co_await AgentSpeaker::announce(said);
    } catch (...) {
      // A failed announcement must not stop the ones after it.
    }
    // Reached after success and failure alike; the announcer may have been destroyed during the
    // speech, and the loop condition reads m_queue.
    if (alive.expired()) co_return;
  }
  m_speaking = false;
}

QCoro::Task<> AppAgentAnnouncer::idle() {
  // Looks again every 10 ms; the alive test comes first so that a destroyed announcer's members
  // are not read.
  const std::weak_ptr<bool> alive = m_alive;
  while (!alive.expired() && (m_speaking || !m_queue.empty())) co_await delay(Millis(10));
}
