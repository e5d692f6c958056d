#pragma once

// A named set of the user's devices (a room, in practice) that the backend
// keeps and can switch as a whole.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct DeviceGroup {
  QString id;
  QString name;
  QString icon;
  QString color;
  QStringList deviceIds;  // in the server's order
  bool canControl = true;

  // Values are taken as they are: a present id, name, icon or colour that is
  // not a string, a device list holding anything but strings, or a canControl
  // that is not a boolean gives nullopt. Absent and null fields default.
  static std::optional<DeviceGroup> fromJson(const QJsonObject& obj);
  // The writable fields only; the id and canControl belong to the server.
  QJsonObject toJson() const;

  bool operator==(const DeviceGroup&) const = default;
};
