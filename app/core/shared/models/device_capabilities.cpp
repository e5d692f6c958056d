/*
 * Reads and writes a device's abilities as JSON, and supplies defaults by device type.
 */
#include "core/shared/models/device_capabilities.h"

#include "core/shared/models/device_json.h"

#include <QJsonObject>

std::optional<DeviceCapabilities> DeviceCapabilities::fromMap(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject m = value.toObject();
  DeviceCapabilities c;
  // The first key that exists decides, even when null: {"hasMic": null, "mic": true} gives false.
  // An object with none of the keys gives all false, not none.
  c.hasMic = coerceBool(DeviceJson::firstKey(m, {u"hasMic", u"HasMic", u"mic", u"Mic", u"microphone", u"Microphone"}));
  c.hasSpeaker =
      coerceBool(DeviceJson::firstKey(m, {u"hasSpeaker", u"HasSpeaker", u"speaker", u"Speaker", u"audioOut", u"AudioOut"}));
  c.hasCamera = coerceBool(DeviceJson::firstKey(m, {u"hasCamera", u"HasCamera", u"camera", u"Camera"}));
  return c;
}

OrderedJson DeviceCapabilities::toMap() const {
  OrderedJson j = OrderedJson::object();
  j["hasMic"] = hasMic;
  j["hasSpeaker"] = hasSpeaker;
  j["hasCamera"] = hasCamera;
  return j;
}

DeviceCapabilities DeviceCapabilities::forType(const QString& deviceType) {
  // Case and outer blanks don't matter: " Hub " counts as a hub. Unknown types get no abilities.
  const QString t = deviceType.trimmed().toLower();
  if (t == u"voicehub" || t == u"voice_hub" || t == u"hub" || t == u"maincontroller") return {true, true, false};
  if (t == u"camera" || t == u"cameras") return {false, false, true};
  return {};
}
