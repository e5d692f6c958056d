#include "features/agent_relay/services/agent_relay_inbox.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonValue>

#include <array>
#include <utility>

namespace {

std::optional<QString> optionalText(const QJsonObject& o, QStringView key) {
  const QString text = JsonRead::firstNonEmpty(o, {key});
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

RelayMessageType RelayInboxMessage::typeFromWire(const QString& wire) {
  static constexpr std::array<std::pair<const char*, RelayMessageType>, 4> types = {{
      {"relay-text", RelayMessageType::relayText},
      {"relay-voice", RelayMessageType::relayVoice},
      {"notify", RelayMessageType::notify},
      {"post-thread", RelayMessageType::postThread},
  }};
  const QString text = wire.trimmed().toLower();
  for (const auto& [name, type] : types)
    if (text == QLatin1String(name)) return type;
  return RelayMessageType::relayText;
}

RelayInboxMessage RelayInboxMessage::fromJson(const QJsonObject& j) {
  RelayInboxMessage m;
  m.messageId = JsonRead::firstNonEmpty(j, {u"messageId", u"id"});
  m.threadId = JsonRead::firstNonEmpty(j, {u"threadId", u"thread"});
  m.type = typeFromWire(JsonRead::firstNonEmpty(j, {u"type"}));
  m.agentOwnerUserId = JsonRead::firstNonEmpty(j, {u"agentOwnerUserId", u"ownerUserId", u"fromUserId"});
  m.agentUserId = optionalText(j, u"agentUserId");
  m.text = optionalText(j, u"text");
  m.transcript = optionalText(j, u"transcript");
  m.audioRef = optionalText(j, u"audioRef");
  m.attribution = optionalText(j, u"attribution");
  // The key decides once present, even when null.
  if (const QJsonValue v = JsonRead::field(j, u"viaAgent"); !v.isUndefined()) {
    m.viaAgent = (v.isBool() && v.toBool()) || (v.isString() && v.toString() == u"true");
  }
  const QString at = JsonRead::firstNonEmpty(j, {u"receivedAt", u"sentAt", u"at"});
  m.at = UtcTime::parse(at).value_or(Clock::instance().nowUtc());
  return m;
}
