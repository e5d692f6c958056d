#include "features/dashboard/data/dashboard_device_families.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "l10n/app_localizations.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

QString lowerFirst(const QString& s) { return s.isEmpty() ? s : s.left(1).toLower() + s.mid(1); }

QList<DashboardDeviceKind> kindsOf(std::initializer_list<const char*> names) {
  QList<DashboardDeviceKind> kinds;
  for (const char* name : names) kinds.append(DashboardDeviceKind{QString::fromLatin1(name)});
  return kinds;
}

QJsonValue firstOf(const QJsonObject& reading, QStringView key) {
  const QString pascal = key.left(1).toString().toUpper() + key.mid(1).toString();
  const QString last = QStringLiteral("last") + pascal;
  const QString lastPascal = QStringLiteral("Last") + pascal;
  return DeviceJson::firstPresent(reading, {key, pascal, last, lastPascal});
}

bool readFlag(const QJsonObject& reading, QStringView key) {
  const QJsonValue v = firstOf(reading, key);
  return v == QJsonValue(true) || (v.isString() && v.toString().toLower() == u"true");
}

}  // namespace

QString DashboardDeviceKind::listKey() const { return lowerFirst(resource) + QLatin1Char('s'); }
QString DashboardDeviceKind::nameKey() const { return lowerFirst(resource) + QStringLiteral("Name"); }
QString DashboardDeviceKind::pascalNameKey() const { return resource + QStringLiteral("Name"); }

namespace DashboardFamilies {

const QList<DashboardDeviceKind>& detectorKinds() {
  static const auto kinds = kindsOf({"FlameDetector", "GasDetector", "SmokeDetector"});
  return kinds;
}

const QList<DashboardDeviceKind>& sensorKinds() {
  static const auto kinds =
      kindsOf({"Hub", "Irrigation", "WaterFlow", "WallSwitch", "ProbeThermometer", "SceneButton", "Dimmer",
               "AirQuality", "GardenTap", "DinRelay", "PresenceSensor", "SmartBulb", "EinkDisplay", "GpsTracker",
               "CarController", "PlantWatering", "AgriWeather", "SoilProbe", "MultiZoneIrrigation",
               "GreenhouseClimate", "WaterTankLevel", "FrostAlarm", "Fertigation", "LoraGateway", "SiloMonitor",
               "LivestockCollar"});
  return kinds;
}

const QList<DashboardDeviceKind>& coverKinds() {
  static const auto kinds = kindsOf({"Curtain", "GarageDoor", "Window", "DoorRail", "Blind"});
  return kinds;
}

QCoro::Task<QList<QJsonObject>> fetchByUser(DashboardDeviceKind kind, QString userId) {
  return ApiClient::getCoversByUser(std::move(userId), kind.resource, kind.listKey());
}

QString coverIconAsset(const QString& resource) {
  if (resource == u"GarageDoor") return QStringLiteral("assets/icons/garage.svg");
  if (resource == u"Window") return QStringLiteral("assets/icons/window.svg");
  if (resource == u"DoorRail") return QStringLiteral("assets/icons/doorrail.svg");
  if (resource == u"Blind") return QStringLiteral("assets/icons/blind.svg");
  return QStringLiteral("assets/icons/curtain.svg");
}

QString coverLabel(const QString& resource, const AppLocalizations& l10n) {
  if (resource == u"GarageDoor") return l10n.devicesCoverKindGarageDoor();
  if (resource == u"Window") return l10n.devicesCoverKindWindow();
  if (resource == u"DoorRail") return l10n.devicesCoverKindDoorRail();
  if (resource == u"Blind") return l10n.devicesCoverKindBlind();
  return l10n.devicesCoverKindCurtain();
}

bool isGarageDoor(const QString& resource) { return resource == u"GarageDoor"; }

std::optional<int> readPosition(const QJsonObject& reading) {
  const QJsonValue v = firstOf(reading, u"position");
  if (v.isUndefined()) return std::nullopt;
  double number = 0;
  if (v.isDouble()) {
    number = v.toDouble();
  } else {
    bool ok = false;
    number = v.toVariant().toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  if (!std::isfinite(number)) return std::nullopt;
  return std::clamp(static_cast<int>(std::round(number)), 0, 100);
}

bool readObstruction(const QJsonObject& reading) { return readFlag(reading, u"obstruction"); }

QString readState(const QJsonObject& reading) {
  const QJsonValue v = firstOf(reading, u"state");
  if (!v.isUndefined()) {
    const QString text = v.toVariant().toString().trimmed().toLower();
    if (!text.isEmpty()) return text;
  }
  if (readFlag(reading, u"moving")) return QStringLiteral("moving");
  const auto position = readPosition(reading);
  if (!position) return QStringLiteral("unknown");
  if (*position >= 100) return QStringLiteral("open");
  if (*position > 0) return QStringLiteral("stopped");
  return QStringLiteral("closed");
}

QString coverStateLabel(const AppLocalizations& l10n, const QString& state) {
  if (state == u"open") return l10n.devicesCoverStateOpen();
  if (state == u"closed") return l10n.devicesCoverStateClosed();
  if (state == u"opening") return l10n.devicesCoverStateOpening();
  if (state == u"closing") return l10n.devicesCoverStateClosing();
  if (state == u"stopped") return l10n.devicesCoverStateStopped();
  if (state == u"moving") return l10n.devicesCoverStateMoving();
  return l10n.devicesCoverStateUnknown();
}

}  // namespace DashboardFamilies
