#include "core/shared/models/device_kinds/device_delete_routes.h"

#include "core/shared/models/device_type.h"

std::optional<DeviceDeleteRoute> deviceDeleteRouteFor(const QString& kind) {
  const std::optional<DeviceType> type = DeviceTypes::fromLowerWord(kind.trimmed().toLower());
  if (!type) return std::nullopt;
  return DeviceTypes::deleteRoute(*type);
}
