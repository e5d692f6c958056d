/*
 * Converts a camera's AI settings to and from JSON and carries them over the one endpoint
 * /api/cameras/<id>/ai-config, with the user id as a query parameter. A read peels off an optional
 * "value" wrapper and lets fromMap build the struct; a write sends what toJson produces. The
 * CameraAiJson helpers settle how loosely a member is read, and the model assignment code uses
 * them too, so a change to them alters both. Nothing is kept between calls.
 */
#include "core/services/cameras/camera_ai_config_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace CameraAiJson {

std::optional<QString> text(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Below 9.0e15 a double holds each whole number exactly (the limit is 2^53, about 9.007e15),
      // so the cast to qint64 loses nothing: 42.0 becomes "42".
      if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15) return QString::number(qint64(d));
      // Seventeen significant digits are enough to read the same double back; 0.1 therefore comes
      // out as "0.10000000000000001".
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
      return std::nullopt;
  }
}

QJsonValue first(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys) {
    const QJsonValue v = map.value(key);
    // A null is passed over like a missing key, so {"enabled": null, "Enabled": true} yields true.
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  // Since nulls never get out of here, callers can test for absence with isUndefined() alone.
  return QJsonValue(QJsonValue::Undefined);
}

QJsonValue camelOrPascal(const QJsonObject& map, QStringView key) {
  // The view handed to first() points into this local string, which must outlive that call.
  const QString pascal = JsonRead::pascal(key);
  return first(map, {key, QStringView(pascal)});
}

void wrongKind(const QString& member) {
  throw ApiException(std::nullopt, QStringLiteral("Unexpected response shape: \"%1\"").arg(member));
}

}  // namespace CameraAiJson

namespace {

// A whole number: an integer as it is, another number cut toward zero, a
// text read as a decimal integer; else the fallback.
int cameraAiConfigInteger(const QJsonValue& value, int fallback) {
  if (value.isDouble()) {
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d)) return fallback;
    // Clamped before the cast, because converting a double outside int's range is undefined: 3e9
    // gives 2147483647, and -2.7 was already cut to -2.
    return int(std::clamp<double>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  const std::optional<QString> text = CameraAiJson::text(value);
  if (!text) return fallback;
  bool ok = false;
  // Text is stricter than a number: " 60 " gives 60, but "12.5", "true" and a value too big for
  // int all give the fallback.
  const int read = text->trimmed().toInt(&ok, 10);
  return ok ? read : fallback;
}

// Parameters are taken by value so that the coroutine frame owns them while the request is
// awaited.
QCoro::Task<ApiResponse> cameraAiConfigRequest(QString method, QString userId, QString cameraId,
                                               std::optional<OrderedJson> body) {
  ApiRequestOptions options;
  options.method = std::move(method);
  options.query = {{QStringLiteral("userId"), userId}};
  if (body) options.body = ApiBody(*body);
  QString path = QStringLiteral("/api/cameras/") + ApiPath::idSegment(cameraId) + QStringLiteral("/ai-config");
  co_return co_await ApiClient::request(std::move(path), std::move(options));
}

}  // namespace

OrderedJson CameraAiConfigChannels::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["push"] = push;
  out["email"] = email;
  out["sms"] = sms;
  return out;
}

CameraAiConfigChannels CameraAiConfigChannels::fromMap(const QJsonObject& map) {
  const auto on = [&map](QStringView key) {
    const QJsonValue v = CameraAiJson::camelOrPascal(map, key);
    return v.isBool() && v.toBool();
  };
  return CameraAiConfigChannels{on(u"push"), on(u"email"), on(u"sms")};
}

OrderedJson CameraAiConfig::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["enabled"] = enabled;
  // The field is public and may hold anything, so the range is enforced on the way out as well: 0
  // is sent as 1, 250 as 100.
  out["confidenceThreshold"] = std::clamp(confidenceThreshold, 1, 100);
  OrderedJson recipients = OrderedJson::array();
  for (const QString& id : notificationRecipients) recipients.push_back(id.toStdString());
  out["notificationRecipients"] = recipients;
  out["notificationCooldownSeconds"] = notificationCooldownSeconds;
  out["notificationChannels"] = notificationChannels.toJson();
  return out;
}

CameraAiConfig CameraAiConfig::fromMap(const QJsonObject& map) {
  using namespace CameraAiJson;
  CameraAiConfig c;
  const QJsonValue enabled = camelOrPascal(map, u"enabled");
  c.enabled = enabled.isBool() && enabled.toBool();
  c.confidenceThreshold = std::clamp(cameraAiConfigInteger(camelOrPascal(map, u"confidenceThreshold"), 50), 1, 100);
  // Four spellings are accepted, the first one present and not null winning; the lists are not
  // merged.
  const QJsonValue recipients = first(map, {u"notificationRecipients", u"NotificationRecipients",
                                            u"notificationRecipientIds", u"NotificationRecipientIds"});
  if (!recipients.isUndefined()) {
    if (!recipients.isArray()) wrongKind(QStringLiteral("notificationRecipients"));
    for (const QJsonValue& item : recipients.toArray()) {
      // An id sent as the number 17 is kept as "17"; a null item turns into empty text and is
      // dropped.
      const QString id = text(item).value_or(QString());
      if (!id.isEmpty()) c.notificationRecipients << id;
    }
  }
  c.notificationCooldownSeconds = cameraAiConfigInteger(camelOrPascal(map, u"notificationCooldownSeconds"), 300);
  const QJsonValue channels = camelOrPascal(map, u"notificationChannels");
  // Without this member all channels stay off, unlike defaults(), which turns push on.
  if (!channels.isUndefined()) {
    if (!channels.isObject()) wrongKind(QStringLiteral("notificationChannels"));
    c.notificationChannels = CameraAiConfigChannels::fromMap(channels.toObject());
  }
  if (const std::optional<QString> modified = text(camelOrPascal(map, u"modifiedDate"))) {
    const QDateTime at = QDateTime::fromString(*modified, Qt::ISODateWithMs);
    // A date that can't be parsed leaves modifiedDate empty instead of failing the whole read.
    if (at.isValid()) c.modifiedDate = at;
  }
  return c;
}

CameraAiConfig CameraAiConfig::defaults() {
  // The member initialisers supply the rest: detection off, threshold 50, 300 seconds.
  CameraAiConfig c;
  c.notificationChannels.push = true;
  return c;
}

CameraAiConfig CameraAiConfig::fromMinutes(int confidencePercent, int cooldownMinutes, bool enabled,
                                           CameraAiConfigChannels channels, QStringList recipients) {
  CameraAiConfig c;
  c.enabled = enabled;
  c.confidenceThreshold = std::clamp(confidencePercent, 1, 100);
  // Widened to 64 bits so the product can't overflow before it is capped: 40000000 minutes make
  // 2400000000 seconds, stored as 2147483647. An input of 0 becomes 5 minutes, so 300.
  const qint64 minutes = cooldownMinutes < 1 ? 5 : cooldownMinutes;
  c.notificationCooldownSeconds = int(std::min<qint64>(minutes * 60, std::numeric_limits<int>::max()));
  c.notificationChannels = channels;
  c.notificationRecipients = std::move(recipients);
  return c;
}

QCoro::Task<CameraAiConfig> CameraAiConfigService::get(QString userId, QString cameraId) {
  QString method = QStringLiteral("GET");
  std::optional<OrderedJson> noBody;
  const ApiResponse response =
      co_await cameraAiConfigRequest(std::move(method), std::move(userId), std::move(cameraId), std::move(noBody));
  if (!response.data) co_return CameraAiConfig::defaults();
  const QJsonValue wrapped = response.data->value(u"value");
  // The settings may sit under "value" or at the top level; a "value" that is not an object is
  // ignored.
  const QJsonObject data = wrapped.isObject() ? wrapped.toObject() : *response.data;
  co_return CameraAiConfig::fromMap(data);
}

QCoro::Task<bool> CameraAiConfigService::put(QString userId, QString cameraId, CameraAiConfig config) {
  QString method = QStringLiteral("PUT");
  std::optional<OrderedJson> body = config.toJson();
  const ApiResponse response =
      co_await cameraAiConfigRequest(std::move(method), std::move(userId), std::move(cameraId), std::move(body));
  (void)response;
  // Reached whenever the request ends without throwing, so a failure shows only as an exception,
  // never as false.
  co_return true;
}
