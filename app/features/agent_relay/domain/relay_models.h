#pragma once

// The values of the agent relay: what each side allows (grants), a relayed
// message as the inbox keeps it, the outcome of a relay request, the draft
// of one, and the threads messages are grouped into. Every reader is
// lenient: a missing or malformed field gives its default, never a throw.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

struct ConnectionUser;

enum class RelayDirection { outbound, inbound };
enum class RelayCapability { relayText, relayVoice, notify, postThread, all };
enum class RelayAutonomy { askFirst, autoLowRisk };
enum class RelayMessageType { relayText, relayVoice, notify, postThread };
enum class RelayInboxDirection { received, sent };

namespace RelayWire {
// The direction goes out under its value name.
QString direction(RelayDirection direction);
QString capability(RelayCapability capability);
QString autonomy(RelayAutonomy autonomy);
QString messageType(RelayMessageType type);

RelayDirection directionFromWire(const QString& wire);
RelayAutonomy autonomyFromWire(const QString& wire);
RelayMessageType messageTypeFromWire(const QString& wire);
std::optional<RelayCapability> capabilityFromWire(const QString& wire);
// Known capabilities of a JSON list, each once, in the order first seen.
QList<RelayCapability> capabilityListFromJson(const QJsonValue& value);

// The four capabilities besides "everything", in declaration order.
QList<RelayCapability> concreteCapabilities();
QList<RelayMessageType> allMessageTypes();
RelayCapability capabilityFor(RelayMessageType type);

// The readers every record here shares. Text: the first key present, not
// null and not blank in its text form. Flag: the first key present decides,
// null included; only JSON true or the text "true" is true.
QString text(const QJsonObject& json, std::initializer_list<QStringView> keys);
std::optional<QString> optionalText(const QJsonObject& json, std::initializer_list<QStringView> keys);
bool flag(const QJsonObject& json, std::initializer_list<QStringView> keys, bool fallback = false);
// ISO-8601; a time without zone is local time. None when it does not parse.
std::optional<QDateTime> parseTime(const QString& text);
}  // namespace RelayWire

struct RelayGrant {
  QString id;
  RelayDirection direction = RelayDirection::outbound;
  QString targetUserId;
  QList<RelayCapability> capabilities;
  RelayAutonomy autonomy = RelayAutonomy::askFirst;
  std::optional<QString> expiresUtc;
  bool revoked = false;
  QString createdUtc;

  static RelayGrant fromJson(const QJsonObject& json);
  // Past its expiry, on the app clock; an expiry that does not parse never ends.
  bool isExpired() const;
  bool isActive() const { return !revoked && !isExpired(); }
  bool allows(RelayCapability capability) const;
  RelayGrant withRevoked(bool value) const {
    RelayGrant copy = *this;
    copy.revoked = value;
    return copy;
  }
};

struct RelayInboxMessage {
  QString messageId;
  RelayInboxDirection direction = RelayInboxDirection::received;
  RelayMessageType type = RelayMessageType::relayText;
  QString threadId;
  QString withUserId;  // the other person of the conversation
  QString agentOwnerUserId;
  std::optional<QString> text, transcript, audioRef;
  bool viaAgent = true;
  QDateTime at;  // local time

  static RelayInboxMessage fromJson(const QJsonObject& json, RelayInboxDirection direction);
  bool isVoice() const;
  // The trimmed text, else the trimmed transcript, else `voiceLabel` for a
  // voice message, else empty.
  QString displayBody(const QString& voiceLabel) const;
  // The name of the sender (or of the agent's owner when no sender is known).
  QString senderName(const std::function<QString(const QString&)>& nameOf) const;
  // The thread this message is filed under: its thread id, or "msg:" and its id.
  QString groupKey() const;
};

struct RelayDelivered {
  QString messageId;
  QString deliveredAt;
};
struct RelayNeedsConfirmation {
  QString intentToken;
  QString reason;
};
struct RelayDenied {
  QString reason;
};
struct RelayFailed {
  QString message;
};
using RelaySendResult = std::variant<RelayDelivered, RelayNeedsConfirmation, RelayDenied, RelayFailed>;

namespace RelayResult {
// "needs_confirmation" and "denied" (any case); everything else is delivered.
RelaySendResult fromJson(const QJsonObject& json);
}  // namespace RelayResult

struct RelayDraft {
  QString toUserId;
  RelayMessageType type = RelayMessageType::relayText;
  QString text;  // exactly as typed
};

struct RelayThread {
  QString id;
  QString withUserId;
  QList<RelayInboxMessage> messages;  // oldest first

  const RelayInboxMessage& latest() const { return messages.back(); }
  bool hasIncoming() const;

  // Messages filed by thread (see groupKey), each oldest first; threads
  // newest first by their latest message.
  static QList<RelayThread> group(const QList<RelayInboxMessage>& messages);
  // The messages of the thread `key` names, by the same key as group.
  static QList<RelayInboxMessage> messagesFor(const QList<RelayInboxMessage>& messages, const QString& key);
};

struct ConnectionUserLike {
  QString userId;
  QString displayName;
  static ConnectionUserLike from(const ConnectionUser& user);
};
