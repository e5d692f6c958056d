#pragma once

// The sharing page's picture of devices and people: every device the user
// has or may use, read from each family's own answer, and the people the
// user shares with, with what each may use.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct DeviceSocket {
  QString id;
  QString name;  // may be empty

  static DeviceSocket fromMap(const QJsonObject& o);
  bool operator==(const DeviceSocket&) const = default;
};

struct DeviceItem {
  QString deviceId;
  QString deviceName;
  QString ownerUserId;  // empty: the signed-in user's own
  QString type;
  std::optional<QString> controllerId;  // an infrared device's hub
  std::optional<QString> cameraType;    // "local", "iot", "ip" or as sent
  QList<DeviceSocket> sockets;          // a power strip's

  DeviceItem copyWithOwner(const QString& owner) const;
  DeviceItem copyWithSockets(const QList<DeviceSocket>& list) const;
  // The ids of the sockets that have one, in order.
  QStringList socketIds() const;

  static DeviceItem extensionFromMap(const QJsonObject& o);
  static DeviceItem temperatureFromMap(const QJsonObject& o);
  static DeviceItem cameraFromMap(const QJsonObject& o);
  static DeviceItem irFromMap(const QJsonObject& o);
  static DeviceItem hubFromMap(const QJsonObject& o);
  static DeviceItem detectorFromMap(const QJsonObject& o, const QString& type, const QString& nameKey);
  // "local", "iot", "ip" ("network" too) or the type as sent in lower case;
  // a device token without a type means an IoT camera.
  static std::optional<QString> readCameraType(const QJsonObject& o);

  // The cache's form: every key present, the optional ones null.
  QJsonObject toCache() const;
  static DeviceItem fromCache(const QJsonObject& o);
};

struct SharedPersonGroup {
  QString groupName;
  QStringList deviceIds;
};

struct SharedDeviceAccess {
  QString accessLevel = QStringLiteral("control");
  QDateTime expiresAtUtc;  // local time; invalid when none
};

struct SharedPerson {
  QString sharedUserId;
  QString sharedEmail;
  QStringList deviceIds;
  QList<SharedPersonGroup> groups;
  QMap<QString, SharedDeviceAccess> access;

  SharedPerson copyWith(const QStringList& ids) const;
  static SharedPerson fromMap(const QJsonObject& o);
  // The access map is not kept.
  QJsonObject toCache() const;
};

struct HubGroup {
  DeviceItem hub;
  QList<DeviceItem> devices;  // its infrared devices
};

struct DeviceGroupings {
  QList<HubGroup> hubs;
  QList<DeviceItem> extensions, temperatures, cameras, irDevices, safetyDetectors, covers;

  static DeviceGroupings fromDevices(const QList<DeviceItem>& devices);
};

namespace SharingIds {
// Without braces and blanks, in lower case: the same user however the
// backend writes the id.
QString normalizeUserId(const QString& id);
}  // namespace SharingIds
