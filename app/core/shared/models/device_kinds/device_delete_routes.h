#pragma once

// The DELETE endpoint of each device kind that can be deleted on its own.

#include <QString>

#include <optional>

struct DeviceDeleteRoute {
  // The query key that carries the device id.
  QString idParam;
  QString path;

  bool operator==(const DeviceDeleteRoute&) const = default;
};

// `kind` is trimmed and lower-cased, nothing more: "FlameDetector" matches,
// "flame_detector" does not. None for a kind without its own endpoint.
std::optional<DeviceDeleteRoute> deviceDeleteRouteFor(const QString& kind);
