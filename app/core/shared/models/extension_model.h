#pragma once

// The one record of a user's device, whatever its kind. Read leniently from
// the spellings different endpoints use; written in one camel-case form that
// reads back to the same record.

#include "core/shared/models/device_capabilities.h"
#include "core/shared/models/socket_model.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct ExtensionModel {
  QString deviceId;
  QString deviceName;
  bool isActive = false;
  bool isAlive = false;
  std::optional<QString> localIP;
  std::optional<QString> hubLocalIp;
  std::optional<QString> fingerprint;
  QList<SocketModel> sockets;
  bool autoUpdateEnabled = true;
  int autoUpdateHour = 2;
  std::optional<int> timeZoneOffsetMinutes;
  std::optional<DeviceCapabilities> capabilities;

  static constexpr int defaultAutoUpdateHour = 2;

  // Never fails on content: a missing or odd value gives its default.
  static ExtensionModel fromMap(const QJsonObject& map);
  // Keys in field order; the optional ones only when present.
  OrderedJson toMap() const;

  bool operator==(const ExtensionModel&) const = default;

private:
  static std::optional<int> coerceHour(const QJsonValue& value);
};
