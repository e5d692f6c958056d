#pragma once

// The configuration page's rows: every family of the user's devices read by
// one rule table into one record, and the families merged in the page's
// order with ids de-duplicated where the order says so.

#include "core/shared/models/device_kinds/sensor_kind.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct ConfigDevice {
  QString id;  // may be empty for power strips, temperature sensors and hubs
  QString type;
  QString name;  // never empty: a fallback is built
  QString localIP;
  std::optional<int> socketCount;  // power strips only
  bool isActive = false;  // decides whether a strip or a sensor is listed
  bool isAlive = false;   // online or offline, as every other page reads it
  QString userId;  // may be empty

  // A power strip's record.
  static ConfigDevice fromMap(const QJsonObject& map);
  bool operator==(const ConfigDevice&) const = default;
};

// A detector or cover family, requested one after another.
struct ConfigDetectorFamily {
  QString restType;
  QString listKey;
  QString nameKey;
  QString fallbackLabel;
};

// The raw lists of one load, each as the backend answered it.
struct ConfigFamilies {
  QList<QJsonObject> strips;
  QList<QJsonObject> temperatures;
  QList<QJsonObject> hubs;
  QList<QList<QJsonObject>> detectors;  // in detectorFamilies() order; a failed one is empty
  QList<QList<QJsonObject>> kinds;      // in sensorKinds() order; a failed one is empty
  struct UserHub {
    QString id;
    QString name;
    bool online = false;
  };
  QList<UserHub> userHubs;
  QList<QJsonObject> voiceHubs;
  QList<QJsonObject> cameras;
};

namespace ConfigurationDevices {

const std::vector<ConfigDetectorFamily>& detectorFamilies();
// The sensor and actuator kinds, in the registry's order, without the hub.
const std::vector<SensorKind>& sensorKinds();
// The whole id below 7 characters, else its last 6.
QString shortId(const QString& id);

ConfigDevice temperatureFrom(const QJsonObject& map);
ConfigDevice hubFrom(const QJsonObject& map);
ConfigDevice detectorFrom(const QJsonObject& map, const ConfigDetectorFamily& family);
ConfigDevice kindFrom(const QJsonObject& map, SensorKind kind);
ConfigDevice voiceHubFrom(const QJsonObject& map, const QString& signedInUserId);
ConfigDevice cameraFrom(const QJsonObject& map, const QString& signedInUserId);

// Power strips, temperature sensors, hubs, detectors and covers with the new
// sensor and actuator devices behind them, hubs of the user's device list
// not listed yet, voice hubs, cameras.
QList<ConfigDevice> merge(const ConfigFamilies& families, const QString& signedInUserId);

}  // namespace ConfigurationDevices
