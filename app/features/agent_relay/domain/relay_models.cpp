/*
 * Translates between the backend's JSON and the relay's value types, and holds the rules on those
 * values. The fromJson readers go through the RelayWire helpers, which try several spellings of a
 * key and fall back to a default. Two constant tables serve both directions of the capability and
 * message type names, so writing and reading cannot drift apart. Grants answer whether they have
 * expired and what they allow, while inbox messages give the key by which RelayThread groups and
 * looks them up. Expiry and missing message times depend on the app clock.
 */
#include "features/agent_relay/domain/relay_models.h"

#include "core/runtime/clock.h"
#include "core/services/connections/connections_api.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// A scalar's text: strings as they are, numbers in decimal, flags as words.
QString relayScalarText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers print without fraction or exponent, so an id sent as 42 reads "42". The bound
    // lies just below 2^53, up to which a double holds each integer exactly, and it keeps the cast
    // within qint64.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
    // Seventeen significant digits are enough to get the same double back, at the price of long
    // text: 0.1 gives "0.10000000000000001".
    return QString::number(d, 'g', 17);
  }
  // Null, arrays and objects have no text form. The empty result makes text() go on to its next
  // key.
  return {};
}

// The names are in lower case because the readers lower their input before comparing. An
// upper-case letter here would never match.
constexpr std::array<std::pair<const char*, RelayCapability>, 5> relayCapabilityWires = {{
    {"a2a:relay-text", RelayCapability::relayText},
    {"a2a:relay-voice", RelayCapability::relayVoice},
    {"a2a:notify", RelayCapability::notify},
    {"a2a:post-thread", RelayCapability::postThread},
    {"a2a:*", RelayCapability::all},
}};

// Message types carry no "a2a:" prefix, unlike capabilities: "notify" is a type, but
// capabilityFromWire does not know it.
constexpr std::array<std::pair<const char*, RelayMessageType>, 4> relayTypeWires = {{
    {"relay-text", RelayMessageType::relayText},
    {"relay-voice", RelayMessageType::relayVoice},
    {"notify", RelayMessageType::notify},
    {"post-thread", RelayMessageType::postThread},
}};

}  // namespace

namespace RelayWire {

QString direction(RelayDirection d) {
  return d == RelayDirection::inbound ? QStringLiteral("inbound") : QStringLiteral("outbound");
}

QString capability(RelayCapability c) {
  for (const auto& [wire, value] : relayCapabilityWires)
    if (value == c) return QString::fromLatin1(wire);
  // Reached only by a value without a row in the table. A new capability needs its row, or it goes
  // out as empty text.
  return {};
}

QString autonomy(RelayAutonomy a) {
  return a == RelayAutonomy::autoLowRisk ? QStringLiteral("auto-low-risk") : QStringLiteral("ask-first");
}

QString messageType(RelayMessageType t) {
  for (const auto& [wire, value] : relayTypeWires)
    if (value == t) return QString::fromLatin1(wire);
  return {};
}

RelayDirection directionFromWire(const QString& wire) {
  return wire.trimmed().toLower() == u"inbound" ? RelayDirection::inbound : RelayDirection::outbound;
}

// Unknown or missing text gives askFirst, so automatic relaying needs the exact name, give or take
// case and outer spaces.
RelayAutonomy autonomyFromWire(const QString& wire) {
  return wire.trimmed().toLower() == u"auto-low-risk" ? RelayAutonomy::autoLowRisk : RelayAutonomy::askFirst;
}

RelayMessageType messageTypeFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  for (const auto& [name, value] : relayTypeWires)
    if (w == QLatin1String(name)) return value;
  return RelayMessageType::relayText;
}

// Has no default, unlike the other readers: a name it does not know must not add a permission to a
// grant.
std::optional<RelayCapability> capabilityFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  for (const auto& [name, value] : relayCapabilityWires)
    if (w == QLatin1String(name)) return value;
  return std::nullopt;
}

// For example ["a2a:notify", " A2A:Notify", "x"] gives just notify: the second entry is a
// duplicate once trimmed and lowered, and the third is unknown.
QList<RelayCapability> capabilityListFromJson(const QJsonValue& value) {
  QList<RelayCapability> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& element : value.toArray()) {
    const std::optional<RelayCapability> c = capabilityFromWire(relayScalarText(element));
    if (c && !out.contains(*c)) out.append(*c);
  }
  return out;
}

QList<RelayCapability> concreteCapabilities() {
  return {RelayCapability::relayText, RelayCapability::relayVoice, RelayCapability::notify, RelayCapability::postThread};
}

// This order is also the order in which AgentRelayController::allowedSendTypes offers the types.
QList<RelayMessageType> allMessageTypes() {
  return {RelayMessageType::relayText, RelayMessageType::relayVoice, RelayMessageType::notify,
          RelayMessageType::postThread};
}

RelayCapability capabilityFor(RelayMessageType type) {
  switch (type) {
    case RelayMessageType::relayVoice: return RelayCapability::relayVoice;
    case RelayMessageType::notify: return RelayCapability::notify;
    case RelayMessageType::postThread: return RelayCapability::postThread;
    case RelayMessageType::relayText: break;
  }
  return RelayCapability::relayText;
}

// An empty value does not stop the search: {"id": "", "Id": 7} read with both keys gives "7".
// Nothing is trimmed, so a value of spaces alone is returned as it is.
QString text(const QJsonObject& json, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys) {
    const auto it = json.constFind(key.toString());
    if (it == json.constEnd() || it->isNull()) continue;
    const QString t = relayScalarText(*it);
    if (!t.isEmpty()) return t;
  }
  return {};
}

std::optional<QString> optionalText(const QJsonObject& json, std::initializer_list<QStringView> keys) {
  QString t = text(json, keys);
  if (t.isEmpty()) return std::nullopt;
  return t;
}

bool flag(const QJsonObject& json, std::initializer_list<QStringView> keys, bool fallback) {
  for (QStringView key : keys) {
    const auto it = json.constFind(key.toString());
    if (it == json.constEnd()) continue;
    // The text is compared with case and numbers are not accepted, so "True" and 1 both give
    // false. The fallback plays no part once a key is present.
    return (it->isBool() && it->toBool()) || (it->isString() && it->toString() == u"true");
  }
  return fallback;
}

std::optional<QDateTime> parseTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Qt reads a time without offset as local time, which is what it means here.
  QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
  if (!at.isValid()) return std::nullopt;
  return at;
}

}  // namespace RelayWire

using namespace RelayWire;

RelayGrant RelayGrant::fromJson(const QJsonObject& j) {
  RelayGrant g;
  g.id = RelayWire::text(j, {u"id", u"Id", u"_id"});
  g.direction = directionFromWire(RelayWire::text(j, {u"direction", u"Direction"}));
  g.targetUserId = RelayWire::text(j, {u"targetUserId", u"TargetUserId"});
  // The lower-case key wins whenever it is present, even if its value is no list; the grant then
  // has no capabilities.
  g.capabilities = capabilityListFromJson(j.contains(QStringLiteral("capabilities")) ? j.value(QStringLiteral("capabilities"))
                                                                                   : j.value(QStringLiteral("Capabilities")));
  g.autonomy = autonomyFromWire(RelayWire::text(j, {u"autonomy", u"Autonomy"}));
  // Kept as the text received; isExpired parses it on each call, so a malformed expiry is not
  // noticed here.
  g.expiresUtc = RelayWire::optionalText(j, {u"expiresUtc", u"ExpiresUtc", u"expiresAt"});
  g.revoked = flag(j, {u"revoked", u"Revoked"});
  g.createdUtc = RelayWire::text(j, {u"createdUtc", u"CreatedUtc", u"createdAt"});
  return g;
}

bool RelayGrant::isExpired() const {
  if (!expiresUtc) return false;
  const std::optional<QDateTime> at = parseTime(*expiresUtc);
  if (!at) return false;
  // Strictly later: at the very instant of expiry the grant still counts as active. Both sides are
  // in UTC.
  return Clock::instance().nowUtc() > at->toUTC();
}

// Looks at the capabilities alone. Revocation and expiry are a matter for isActive, which a caller
// has to ask as well.
bool RelayGrant::allows(RelayCapability capability) const {
  return capabilities.contains(RelayCapability::all) || capabilities.contains(capability);
}

RelayInboxMessage RelayInboxMessage::fromJson(const QJsonObject& j, RelayInboxDirection direction) {
  RelayInboxMessage m;
  // The direction comes from the caller, not from the JSON.
  m.direction = direction;
  // The helper must be called with its namespace, because the member named text hides it inside
  // this struct.
  m.messageId = RelayWire::text(j, {u"messageId", u"MessageId", u"id", u"Id"});
  m.type = messageTypeFromWire(RelayWire::text(j, {u"type", u"Type"}));
  m.threadId = RelayWire::text(j, {u"threadId", u"ThreadId", u"thread", u"Thread"});
  // The agent's owner comes before the sender: with agentOwnerUserId "a" and fromUserId "b" the
  // conversation is with "a".
  m.withUserId = RelayWire::text(j, {u"agentOwnerUserId", u"AgentOwnerUserId", u"ownerUserId", u"OwnerUserId", u"fromUserId",
                          u"FromUserId"});
  m.agentOwnerUserId = RelayWire::text(j, {u"agentOwnerUserId", u"AgentOwnerUserId", u"agentUserId"});
  m.text = RelayWire::optionalText(j, {u"text", u"Text"});
  m.transcript = RelayWire::optionalText(j, {u"transcript", u"Transcript"});
  m.audioRef = RelayWire::optionalText(j, {u"audioRef", u"AudioRef"});
  // Assumed true when the key is missing, but a null under the key gives false.
  m.viaAgent = flag(j, {u"viaAgent", u"ViaAgent"}, true);
  const std::optional<QDateTime> at =
      parseTime(RelayWire::text(j, {u"receivedAt", u"ReceivedAt", u"sentAt", u"SentAt", u"at", u"At"}));
  // A missing or unreadable time becomes the present, so the message always has a time to sort by
  // and lands among the newest.
  m.at = (at ? *at : Clock::instance().nowUtc()).toLocalTime();
  return m;
}

bool RelayInboxMessage::isVoice() const {
  // An audio reference is enough, whatever type the message states.
  return type == RelayMessageType::relayVoice || (audioRef && !audioRef->isEmpty());
}

QString RelayInboxMessage::displayBody(const QString& voiceLabel) const {
  if (text) {
    const QString t = text->trimmed();
    if (!t.isEmpty()) return t;
  }
  if (transcript) {
    const QString t = transcript->trimmed();
    if (!t.isEmpty()) return t;
  }
  return isVoice() ? voiceLabel : QString();
}

QString RelayInboxMessage::senderName(const std::function<QString(const QString&)>& nameOf) const {
  // Both ids can be empty, in which case nameOf is asked about the empty id.
  const QString id = withUserId.isEmpty() ? agentOwnerUserId : withUserId;
  return nameOf ? nameOf(id) : id;
}

QString RelayInboxMessage::groupKey() const {
  // The prefix keeps a lone message apart from a thread with the same id: message "7" without a
  // thread is filed under "msg:7", thread "7" under "7".
  return threadId.isEmpty() ? QStringLiteral("msg:") + messageId : threadId;
}

// Never gives RelayFailed; that outcome is made where a request throws. The status is trimmed and
// lowered first, so " Denied " counts as denied.
RelaySendResult RelayResult::fromJson(const QJsonObject& j) {
  const QString status = RelayWire::text(j, {u"status", u"Status"}).trimmed().toLower();
  if (status == u"needs_confirmation")
    return RelayNeedsConfirmation{RelayWire::text(j, {u"intentToken", u"IntentToken"}), RelayWire::text(j, {u"reason", u"Reason"})};
  if (status == u"denied") return RelayDenied{RelayWire::text(j, {u"reason", u"Reason"})};
  return RelayDelivered{RelayWire::text(j, {u"messageId", u"MessageId"}), RelayWire::text(j, {u"deliveredAt", u"DeliveredAt"})};
}

bool RelayThread::hasIncoming() const {
  return std::any_of(messages.begin(), messages.end(),
                     [](const RelayInboxMessage& m) { return m.direction == RelayInboxDirection::received; });
}

namespace {
void relaySortOldestFirst(QList<RelayInboxMessage>& list) {
  // Stable, so messages with the same time keep the order they came in.
  std::stable_sort(list.begin(), list.end(),
                   [](const RelayInboxMessage& a, const RelayInboxMessage& b) { return a.at < b.at; });
}
}  // namespace

// Files the messages by key first, then sorts within each thread and finally the threads. With A
// at 10:00, B at 10:05 and A at 10:10, thread A holds 10:00 and 10:10 and comes before B, since
// its latest message is newer.
QList<RelayThread> RelayThread::group(const QList<RelayInboxMessage>& messages) {
  // QHash iterates in no useful order, so the keys are also listed as first seen; that order
  // settles ties in the final sort.
  QList<QString> order;
  QHash<QString, QList<RelayInboxMessage>> byKey;
  for (const RelayInboxMessage& m : messages) {
    const QString key = m.groupKey();
    auto it = byKey.find(key);
    if (it == byKey.end()) {
      order.append(key);
      it = byKey.insert(key, {});
    }
    it->append(m);
  }
  QList<RelayThread> threads;
  threads.reserve(order.size());
  for (const QString& key : order) {
    RelayThread t;
    t.messages = byKey.take(key);
    relaySortOldestFirst(t.messages);
    const auto received = std::find_if(t.messages.begin(), t.messages.end(), [](const RelayInboxMessage& m) {
      return m.direction == RelayInboxDirection::received;
    });
    // The earliest received message names the other person; a thread of sent messages alone takes
    // the name from its first one. Calling front() is valid because a key exists only once a
    // message was filed under it.
    t.withUserId = received != t.messages.end() ? received->withUserId : t.messages.front().withUserId;
    // Either way this equals the group key, so a thread's id can be passed to messagesFor.
    t.id = t.messages.front().threadId.isEmpty() ? key : t.messages.front().threadId;
    threads.append(std::move(t));
  }
  // Needs each thread sorted already, because latest() simply takes the last message.
  std::stable_sort(threads.begin(), threads.end(),
                   [](const RelayThread& a, const RelayThread& b) { return a.latest().at > b.latest().at; });
  return threads;
}

QList<RelayInboxMessage> RelayThread::messagesFor(const QList<RelayInboxMessage>& messages, const QString& key) {
  QList<RelayInboxMessage> out;
  if (key.isEmpty()) return out;
  for (const RelayInboxMessage& m : messages)
    if (m.groupKey() == key) out.append(m);
  relaySortOldestFirst(out);
  return out;
}

ConnectionUserLike ConnectionUserLike::from(const ConnectionUser& user) {
  return {user.userId, user.displayName()};
}
