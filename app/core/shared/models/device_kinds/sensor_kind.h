#pragma once

// The sensor and actuator kinds of the home and the farm. Each kind is one
// backend resource; every key a screen needs to list, name and address a
// device of the kind is derived from that resource name.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>
#include <utility>

class AppLocalizations;

// The order is the one every list of kinds follows.
enum class SensorKind {
  hub,
  irrigation,
  waterFlow,
  wallSwitch,
  probeThermometer,
  sceneButton,
  dimmer,
  airQuality,
  gardenTap,
  dinRelay,
  presenceSensor,
  smartBulb,
  einkDisplay,
  gpsTracker,
  carController,
  plantWatering,
  agriWeather,
  soilProbe,
  multiZoneIrrigation,
  greenhouseClimate,
  waterTankLevel,
  frostAlarm,
  fertigation,
  loraGateway,
  siloMonitor,
  livestockCollar,
};

// What an alert rule on a sensor may test, in English.
struct SensorRuleTexts {
  QString alarm;
  QString detected;
  // Numbers compared with a threshold: key and label.
  QList<std::pair<QString, QString>> numbers;
};

namespace SensorKindX {

// Every kind, in enumeration order.
const std::array<SensorKind, 26>& all();

// The value's name ("waterFlow"): how screens pass a kind to each other.
QString name(SensorKind kind);
// The value whose name is exactly `name`.
std::optional<SensorKind> byName(QStringView name);

// The resource name ("WallSwitch"): the first segment of the kind's REST paths.
QString controller(SensorKind kind);
// "wallSwitchId": the key of one device's id in queries and route arguments.
QString idParam(SensorKind kind);
// "wallSwitchs": only "s" is appended, no plural rule applies.
QString listKey(SensorKind kind);
// "wallSwitchName": the key of a device's display name in its record.
QString nameKey(SensorKind kind);

QString label(SensorKind kind, const AppLocalizations& l10n);
// "Water Flow Meter": the name an unnamed device gets, and the English text
// that label() translates.
QString englishLabel(SensorKind kind);

// How the kind's live topics begin, lower case ("waterflow"); some kinds
// have a second spelling.
QStringList topicPrefixes(SensorKind kind);

// Whether the kind reports readings an alert rule can test: all but the hub.
bool raisesAlerts(SensorKind kind);
// The English texts of what a rule on the kind may test; none for a kind
// that raises no alerts.
std::optional<SensorRuleTexts> ruleTexts(SensorKind kind);

}  // namespace SensorKindX
