#pragma once

// What a device can do beyond its sockets: listen, speak, see.

#include "core/shared/utils/ordered_json.h"

#include <QJsonValue>
#include <QString>

#include <optional>

struct DeviceCapabilities {
  bool hasMic = false;
  bool hasSpeaker = false;
  bool hasCamera = false;

  bool isEmpty() const { return !hasMic && !hasSpeaker && !hasCamera; }

  // Absent unless `value` is a JSON object.
  static std::optional<DeviceCapabilities> fromMap(const QJsonValue& value);
  OrderedJson toMap() const;
  // What a device of this type can do when the backend does not say.
  static DeviceCapabilities forType(const QString& deviceType);

  bool operator==(const DeviceCapabilities&) const = default;
};
