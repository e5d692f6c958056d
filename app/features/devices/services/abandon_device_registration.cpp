#include "features/devices/services/abandon_device_registration.h"

#include "core/shared/models/device_kinds/device_delete_routes.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/pending_device_registration_store.h"

#include <exception>
#include <optional>
#include <utility>

QCoro::Task<bool> abandonDeviceRegistration(QString deviceId, QString deviceKind) {
  const std::optional<DeviceDeleteRoute> route = deviceDeleteRouteFor(deviceKind);
  if (deviceId.isEmpty() || !route) co_return false;
  bool deleted = false;
  try {
    ApiRequestOptions options;
    options.method = QStringLiteral("DELETE");
    options.query = {{route->idParam, deviceId}};
    const ApiResponse response = co_await ApiClient::request(route->path, std::move(options));
    deleted = response.success;
  } catch (const std::exception&) {
    deleted = false;
  }
  if (deleted) co_await PendingDeviceRegistrationStore::clear();
  co_return deleted;
}
