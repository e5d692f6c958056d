#pragma once

// The DELETE endpoint of a device type (see DeviceTypes).

#include <QString>

#include <optional>

struct DeviceDeleteRoute {
  // The query key that carries the device id.
  QString idParam;
  QString path;

  bool operator==(const DeviceDeleteRoute&) const = default;
};

// `kind` is a DeviceType name, trimmed and lower-cased, nothing more:
// "FlameDetector" matches, "flame_detector" does not.
std::optional<DeviceDeleteRoute> deviceDeleteRouteFor(const QString& kind);
