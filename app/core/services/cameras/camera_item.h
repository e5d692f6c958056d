#pragma once

// One camera of the account, as the backend's camera registry keeps it: the
// product's own cameras, network cameras added by address, and webcams that
// one of the user's computers hosts. Read leniently from the registry's JSON
// (camel or Pascal keys, numbers as their text); reading never fails.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct CameraItem {
  QString id;
  QString name;
  QString type;  // "iot": the product's own camera; "ip": another network camera; "local": hosted by a computer
  std::optional<QString> localDeviceId;
  std::optional<QString> localLabel;
  std::optional<qint64> localIndex;
  std::optional<QString> localVendor;
  std::optional<QString> localModel;
  std::optional<QString> hostDeviceId;
  std::optional<QString> hostDeviceName;
  std::optional<QString> ip;
  std::optional<QString> username;
  std::optional<QString> streamType;
  std::optional<QString> wifiSSID;
  std::optional<QString> localIP;
  std::optional<QString> macAddress;
  std::optional<QString> frameworkVersion;
  bool isActive = false;
  bool isAlive = false;
  std::optional<QString> streamUrl;
  std::optional<QString> streamToken;
  std::optional<QString> deviceToken;
  std::optional<QString> certSha256;  // SHA-256 fingerprint of the camera's TLS certificate
  std::optional<QDateTime> createdDate;
  std::optional<QDateTime> modifiedDate;

  static CameraItem fromMap(const QJsonObject& map);
  // A webcam of this computer before it is published: id "local_" + the
  // media device id, kind "local", neither active nor alive.
  static CameraItem local(const QString& deviceId, const QString& label, qint64 index, const QString& displayName,
                          std::optional<QString> vendor = std::nullopt, std::optional<QString> model = std::nullopt);

  bool isHardware() const { return type == u"iot"; }
  bool isIp() const { return type == u"ip"; }
  bool isLocal() const { return type == u"local"; }
  bool isNetwork() const { return !isLocal(); }

  bool operator==(const CameraItem&) const = default;
};
