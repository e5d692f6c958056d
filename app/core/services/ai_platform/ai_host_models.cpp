/*
 * Turns the backend's JSON records into plain value types. AiHost::fromJson() reads its engines
 * through AiHostBackend, which in turn reads their abilities through AiHostCaps. Missing fields
 * take defaults, but a list field holding something else throws ApiException, so a malformed host
 * record fails instead of passing for a host with no engines or models.
 */
#include "core/services/ai_platform/ai_host_models.h"

#include "core/services/ai_platform/ai_json_read.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/json_number.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// Null, objects and arrays have no text form and give none, so textList() drops them: ["a", true,
// null] becomes "a", "true".
std::optional<QString> valueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) return JsonNumber::text(v, 17);
  return std::nullopt;
}

}  // namespace

QStringList AiHostRead::textList(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  const QJsonValue v = AiJsonRead::first(obj, keys);
  QStringList out;
  if (v.isUndefined()) return out;
  if (!v.isArray()) throw ApiException(std::nullopt, QStringLiteral("A host record holds a list that is not a list"));
  for (const QJsonValue& item : v.toArray())
    if (auto t = valueText(item)) out.append(*t);
  return out;
}

AiHostCaps AiHostCaps::fromJson(const QJsonObject& json) {
  return AiHostCaps{AiJsonRead::isTrue(json, {u"Stt", u"stt"}), AiJsonRead::isTrue(json, {u"Tts", u"tts"})};
}

AiHostBackend AiHostBackend::fromJson(const QJsonObject& json) {
  AiHostBackend b;
  b.id = AiJsonRead::text(json, {u"Id", u"id"});
  b.kind = AiJsonRead::text(json, {u"Kind", u"kind"}, QStringLiteral("engine"));
  b.status = AiJsonRead::text(json, {u"Status", u"status"});
  b.models = AiHostRead::textList(json, {u"Models", u"models"});
  const QJsonValue caps = AiJsonRead::first(json, {u"Caps", u"caps"});
  // Left unset when absent or not an object; isStt() and isTts() then go by the engine's id alone.
  if (caps.isObject()) b.caps = AiHostCaps::fromJson(caps.toObject());
  return b;
}

// Either sign is enough: an engine with the id "whisper" counts even when its caps say stt is
// false.
bool AiHostBackend::isStt() const { return (caps && caps->stt) || id == u"whisper"; }
bool AiHostBackend::isTts() const { return (caps && caps->tts) || id == u"edge-tts"; }

AiHost AiHost::fromJson(const QJsonObject& json) {
  AiHost h;
  h.deviceId = AiJsonRead::text(json, {u"DeviceId", u"deviceId"});
  h.name = AiJsonRead::text(json, {u"Name", u"name"});
  h.os = AiJsonRead::text(json, {u"Os", u"os"});
  const QJsonValue online = AiJsonRead::first(json, {u"Online", u"online"});
  // A missing or null field counts as online. Once present, anything but a JSON true, such as the
  // text "true", means offline.
  h.online = online.isUndefined() || AiJsonRead::isTrue(online);
  const QJsonValue backends = AiJsonRead::first(json, {u"Backends", u"backends"});
  if (!backends.isUndefined() && !backends.isArray())
    throw ApiException(std::nullopt, QStringLiteral("A host's engines are not a list"));
  // Entries that are not objects are skipped. An absent list gives an empty array here, hence no
  // engines.
  for (const QJsonValue& v : backends.toArray())
    if (v.isObject()) h.backends.append(AiHostBackend::fromJson(v.toObject()));
  h.loadedModels = AiHostRead::textList(json, {u"LoadedModels", u"loadedModels"});
  return h;
}

bool AiHost::isModelLoaded(const QString& model) const {
  for (const QString& loaded : loadedModels) {
    if (loaded == model) return true;
    // The colon keeps names apart: "qwen:7b" starts with "qwen:", so it matches the model "qwen",
    // while "qwen2.5" does not. Two different tags, "qwen:7b" and "qwen:14b", do not match either.
    if (loaded.startsWith(model + u':')) return true;
    if (model.startsWith(loaded + u':')) return true;
  }
  return false;
}

VoiceProfile VoiceProfile::fromJson(const QJsonObject& json) {
  VoiceProfile p;
  p.sttProvider = AiJsonRead::text(json, {u"sttProvider"}, QStringLiteral("managed"));
  p.sttHostDeviceId = AiJsonRead::text(json, {u"sttHostDeviceId"});
  p.ttsProvider = AiJsonRead::text(json, {u"ttsProvider"}, QStringLiteral("managed"));
  p.ttsHostDeviceId = AiJsonRead::text(json, {u"ttsHostDeviceId"});
  p.voice = AiJsonRead::text(json, {u"voice"});
  p.language = AiJsonRead::text(json, {u"language"}, QStringLiteral("auto"));
  return p;
}

// Any provider text other than exactly "managed" counts as a host of the user's.
bool VoiceProfile::usesBridge() const { return sttProvider != u"managed" || ttsProvider != u"managed"; }

HfTokenInfo HfTokenInfo::fromJson(const QJsonObject& json) {
  HfTokenInfo info;
  info.hasUserToken = AiJsonRead::isTrue(json, {u"hasUserToken"});
  info.userTokenMasked = AiJsonRead::text(json, {u"userTokenMasked"});
  info.source = AiJsonRead::text(json, {u"source"}, QStringLiteral("none"));
  info.token = AiJsonRead::text(json, {u"token"});
  return info;
}

// Tries the camel-case key first, the reverse of the host records.
HubDeviceTokenInfo HubDeviceTokenInfo::fromJson(const QJsonObject& json) {
  HubDeviceTokenInfo t;
  t.sessionId = AiJsonRead::text(json, {u"sessionId", u"SessionId"});
  t.deviceId = AiJsonRead::text(json, {u"deviceId", u"DeviceId"});
  t.deviceName = AiJsonRead::text(json, {u"deviceName", u"DeviceName"});
  // An absent or unreadable time leaves the expiry unset rather than failing the record.
  t.expiresAt = AiJsonRead::time(AiJsonRead::first(json, {u"expiresAt", u"ExpiresAt"}));
  return t;
}

HubDeviceTokenMint HubDeviceTokenMint::fromJson(const QJsonObject& json) {
  return HubDeviceTokenMint{AiJsonRead::text(json, {u"deviceToken", u"DeviceToken"})};
}
