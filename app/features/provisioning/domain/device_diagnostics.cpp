/*
 * Turns the report's loose JSON into typed devices and location groups. Both fromJson() functions
 * pass their display values through textOf(), which gives null for absent or null input, and each
 * field then picks its own default.
 */
#include "features/provisioning/domain/device_diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLatin1String>

#include <cmath>

namespace DiagnosticsJson {

std::optional<QString> textOf(const QJsonValue& value) {
  switch (value.type()) {
  case QJsonValue::String:
    return value.toString();
  case QJsonValue::Bool:
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double: {
    const double d = value.toDouble();
    // Whole numbers print without exponent or fraction, so 3.0 gives "3". The limit lies just
    // under 2^53, up to which a double holds every integer exactly, and keeps the cast within
    // qint64.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
      return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 17);
  }
  case QJsonValue::Array:
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  case QJsonValue::Object:
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    break;
  }
  return std::nullopt;
}

}  // namespace DiagnosticsJson

namespace {

using DiagnosticsJson::textOf;

QList<QJsonObject> objectsIn(const QJsonValue& value) {
  QList<QJsonObject> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& v : value.toArray())
    if (v.isObject()) out.append(v.toObject());
  return out;
}

}  // namespace

DiagnosticsDevice DiagnosticsDevice::fromJson(const QJsonObject& obj) {
  DiagnosticsDevice d;
  d.hwId = textOf(obj.value(QLatin1String("hwId"))).value_or(QString());
  d.type = textOf(obj.value(QLatin1String("deviceType")));
  d.name = textOf(obj.value(QLatin1String("deviceName")));
  // Only an absent or null name takes the type; an empty string counts as a name and stays.
  if (!d.name) d.name = d.type;
  // Compared as a JSON value, so 1 or the string "true" leaves the device offline.
  d.online = obj.value(QLatin1String("online")) == QJsonValue(true);
  const QJsonValue severity = obj.value(QLatin1String("severity"));
  // Any other severity, including an unknown word, stays ok.
  if (severity == QJsonValue(QLatin1String("error"))) d.severity = DiagnosticsSeverity::error;
  else if (severity == QJsonValue(QLatin1String("warning"))) d.severity = DiagnosticsSeverity::warning;
  const QJsonValue issues = obj.value(QLatin1String("issues"));
  // A null entry is kept as the word "null", so the list has as many issues as the report.
  if (issues.isArray())
    for (const QJsonValue& issue : issues.toArray()) d.issues.append(textOf(issue).value_or(QStringLiteral("null")));
  d.recommendation = textOf(obj.value(QLatin1String("recommendation"))).value_or(QString());
  d.autoHealEnabled = obj.value(QLatin1String("autoHealEnabled")) == QJsonValue(true);
  return d;
}

DiagnosticsLocation DiagnosticsLocation::fromJson(const QJsonObject& obj) {
  DiagnosticsLocation g;
  g.location = textOf(obj.value(QLatin1String("location")));
  g.online = textOf(obj.value(QLatin1String("online"))).value_or(QStringLiteral("0"));
  g.total = textOf(obj.value(QLatin1String("total"))).value_or(QStringLiteral("?"));
  const QJsonValue offline = obj.value(QLatin1String("offline"));
  // Needs a JSON number: 2 sets the flag, while 0 or the string "2" does not.
  g.hasOffline = offline.isDouble() && offline.toDouble() > 0;
  // Devices stay raw JSON here, which lets the controller change one key in place and parse the
  // device again when needed.
  g.devices = objectsIn(obj.value(QLatin1String("devices")));
  return g;
}
