#include "core/services/ai_chat/chat_message.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"


namespace {

std::optional<QString> nonEmptyText(std::optional<QString> text) {
  if (text && text->isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

QDateTime ChatMessage::createdDateFromMap(const QJsonObject& map) {
  const QJsonValue v = JsonRead::field(map, u"createdDate");
  if (const auto parsed = UtcTime::parse(v)) return *parsed;
  return Clock::instance().nowUtc();
}

std::optional<QString> ChatMessage::providerNameFromMap(const QJsonObject& map) {
  return nonEmptyText(JsonRead::firstPresent(map, {u"resolvedProviderName", u"ResolvedProviderName", u"providerName",
                                                   u"ProviderName", u"resolvedProvider", u"ResolvedProvider"}));
}

ChatMessage ChatMessage::fromMap(const QJsonObject& map) {
  ChatMessage m;
  m.role = JsonRead::firstPresent(map, {u"role", u"Role"}).value_or(QString()).toLower();
  m.text = JsonRead::firstPresent(map, {u"sendMessage", u"SendMessage", u"receivedMessage", u"ReceivedMessage",
                                        u"message", u"Message"})
               .value_or(QString());
  m.createdDate = createdDateFromMap(map);
  m.voiceBase64 = nonEmptyText(JsonRead::firstPresent(map, {u"receivedVoiceBase64", u"ReceivedVoiceBase64"}));
  if (!m.voiceBase64)
    m.voiceBase64 = nonEmptyText(JsonRead::firstPresent(map, {u"sendVoiceBase64", u"SendVoiceBase64"}));
  if (m.role == u"assistant") m.providerName = providerNameFromMap(map);
  return m;
}
