#include "core/services/mqtt/mqtt_routing.h"

#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <QList>
#include <cmath>
#include <utility>

namespace {

struct KindKey {
  QString prefix;
  QString kind;
};

// The detectors, the sensor kinds, then the hub; the first match wins.
const QList<KindKey>& detectorKinds() {
  static const QList<KindKey> keys = [] {
    QList<KindKey> out;
    for (const DetectorKind k : DetectorKindX::all()) out.append({DetectorKindX::name(k), DetectorKindX::name(k)});
    for (const bool alerting : {true, false})
      for (const SensorKind k : SensorKindX::all())
        if (SensorKindX::raisesAlerts(k) == alerting)
          for (const QString& prefix : SensorKindX::topicPrefixes(k)) out.append({prefix, SensorKindX::name(k)});
    return out;
  }();
  return keys;
}

const QList<KindKey>& coverKinds() {
  static const QList<KindKey> keys = [] {
    QList<KindKey> out;
    for (const CoverKind k : CoverKindX::all())
      for (const QString& prefix : CoverKindX::topicPrefixes(k)) out.append({prefix, CoverKindX::name(k)});
    return out;
  }();
  return keys;
}

QString kindFor(const QList<KindKey>& table, const QString& subTopic) {
  for (const KindKey& k : table)
    if (subTopic.startsWith(k.prefix)) return k.kind;
  return {};
}

// Only these kinds are passed on with a liveness message.
bool isAliveDetectorKind(const QString& kind) { return DetectorKindX::byName(kind).has_value(); }
bool isAliveCoverKind(const QString& kind) { return CoverKindX::byName(kind).has_value(); }

QJsonValue decodeJson(const QString& text, bool* ok) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  *ok = error.error == QJsonParseError::NoError;
  if (!*ok) return {};
  return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// The payload as a map: an object, or the first item of a list (itself
// decoded once more when it is JSON text); anything else is empty.
QJsonObject payloadData(const QString& text) {
  if (!text.startsWith(u'{') && !text.startsWith(u'[')) return {};
  bool ok = false;
  QJsonValue value = decodeJson(text, &ok);
  if (!ok) return {};
  if (value.isArray() && !value.toArray().isEmpty()) {
    value = value.toArray().first();
    if (value.isString()) {
      const QJsonValue inner = decodeJson(value.toString(), &ok);
      if (ok) value = inner;
    }
  }
  return value.isObject() ? value.toObject() : QJsonObject{};
}

bool isPresent(const QJsonValue& v) { return !v.isNull() && !v.isUndefined(); }

QJsonValue firstPresent(const QJsonObject& data, std::initializer_list<const char16_t*> keys) {
  for (const char16_t* key : keys) {
    const QJsonValue v = data.value(QStringView(key));
    if (isPresent(v)) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

bool flag(const QJsonObject& data, const char16_t* key, const char16_t* alternative) {
  const QJsonValue v = firstPresent(data, {key, alternative});
  if (v.isBool()) return v.toBool();
  return v.isString() && (v.toString() == u"true" || v.toString() == u"True");
}

QString text(const QJsonValue& v) {
  if (const std::optional<QString> scalar = JsonRead::optString(v)) return *scalar;
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  return {};
}

QString str(const QJsonObject& data, std::initializer_list<const char16_t*> keys) { return text(firstPresent(data, keys)); }

std::optional<double> number(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // "nan" and "inf" parse, but no sensor reads them.
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

template <typename F, typename... Args>
void callEach(const QList<MqttDeviceHandlers>& sets, F MqttDeviceHandlers::*member, const Args&... args) {
  for (const MqttDeviceHandlers& set : sets)
    if (set.*member) (set.*member)(args...);
}

void fanOutAlive(const MqttDeviceKindMemory& kinds, const QList<MqttDeviceHandlers>& sets, const QString& deviceId,
                 bool alive) {
  const QString known = kinds.value(deviceId);
  const QString detector = isAliveDetectorKind(known) ? known : QString();
  const QString cover = isAliveCoverKind(known) ? known : QString();
  for (const MqttDeviceHandlers& set : sets) {
    if (set.onAlive) set.onAlive(deviceId, alive);
    if (set.onTemperatureAlive) set.onTemperatureAlive(deviceId, alive);
    if (set.onVoiceHubAlive) set.onVoiceHubAlive(deviceId, alive);
    if (set.onDetectorAlive) set.onDetectorAlive(detector, deviceId, alive);
    if (set.onCoverAlive) set.onCoverAlive(cover, deviceId, alive);
  }
}

bool routeKindReading(MqttDeviceKindMemory& kinds, const QList<MqttDeviceHandlers>& sets,
                      MqttDeviceHandlers::KindReadingFn MqttDeviceHandlers::*member, const QString& kind,
                      const QString& deviceId, const QJsonObject& data) {
  if (data.isEmpty()) return false;
  kinds.insert(deviceId, kind);
  callEach(sets, member, kind, deviceId, data);
  return true;
}

}  // namespace

bool routeMqttDeviceMessage(MqttDeviceKindMemory& kinds, const QList<MqttDeviceHandlers>& sets, const QString& payload,
                            const QString& topic, const QString& userId) {
  if (userId.isEmpty()) return false;
  const QStringList segments = topic.split(u'/');
  if (segments.size() < 6 || segments[0] != u"halvix" || segments[1] != u"u" || segments[2] != userId ||
      segments[3] != u"device" || segments[4].isEmpty())
    return false;
  const QString deviceId = segments[4];
  const QString subTopic = segments.mid(5).join(u'/').toLower();
  if (subTopic.isEmpty()) return false;

  const QString body = payload.trimmed();
  const QJsonObject data = payloadData(body);

  if (subTopic == u"status") {
    const QJsonValue status = data.value(u"status");
    const bool alive = body == u"online" || (status.isString() && status.toString() == u"online") ||
                       (status.isBool() && status.toBool()) || data.value(u"Status") == QJsonValue(true);
    fanOutAlive(kinds, sets, deviceId, alive);
    return true;
  }
  if (subTopic == u"alive") {
    fanOutAlive(kinds, sets, deviceId, flag(data, u"status", u"Status"));
    return true;
  }
  if (subTopic == u"socketstate") {
    const QString socketId = str(data, {u"socketId", u"SocketId", u"id"});
    if (socketId.isEmpty()) return false;
    callEach(sets, &MqttDeviceHandlers::onSocket, deviceId, socketId, flag(data, u"status", u"Status"));
    return true;
  }
  if (subTopic.startsWith(u"temperature") || subTopic == u"hub") {
    const std::optional<double> celsius = number(firstPresent(data, {u"temperatureC", u"temperature"}));
    const std::optional<double> humidity = number(firstPresent(data, {u"humidityPercent", u"humidity"}));
    if (!celsius && !humidity) return false;
    callEach(sets, &MqttDeviceHandlers::onTemperature, deviceId, celsius, humidity);
    return true;
  }
  if (const QString kind = kindFor(detectorKinds(), subTopic); !kind.isEmpty())
    return routeKindReading(kinds, sets, &MqttDeviceHandlers::onDetectorReading, kind, deviceId, data);
  if (const QString kind = kindFor(coverKinds(), subTopic); !kind.isEmpty())
    return routeKindReading(kinds, sets, &MqttDeviceHandlers::onCoverReading, kind, deviceId, data);
  if (subTopic.startsWith(u"voice")) {
    if (data.isEmpty()) return false;
    callEach(sets, &MqttDeviceHandlers::onVoiceHub, deviceId, data);
    return true;
  }
  if (subTopic.startsWith(u"camera")) return !text(firstPresent(data, {u"frameData", u"FrameData"})).isEmpty();
  return subTopic == u"irlearned" || subTopic == u"irack" || subTopic == u"usage" || subTopic == u"ack";
}
