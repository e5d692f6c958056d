#include "features/devices/data/device_settings_api.h"

#include "core/shared/services/api/api_client.h"

#include <utility>

namespace DeviceSettingsApi {

QCoro::Task<QList<QJsonObject>> strips(QString userId) { return ApiClient::getExtensionsByUser(std::move(userId)); }

QCoro::Task<RegisteredDevice> registerDevice(DeviceRegistrationRequest request) {
  return ApiClient::registerDevice(std::move(request));
}

QCoro::Task<> setDeepSleep(QString deviceId, QString resource, bool enabled, int offlineThresholdMinutes,
                           int sleepIntervalMinutes, QString userId) {
  return ApiClient::updateDeviceDeepSleep(std::move(deviceId), std::move(resource), enabled, offlineThresholdMinutes,
                                          sleepIntervalMinutes, std::move(userId));
}

QCoro::Task<> setTemperatureAutoUpdate(QString deviceId, bool enabled, int hour, QString userId) {
  return ApiClient::updateTemperatureAutoUpdate(std::move(deviceId), enabled, hour, std::move(userId));
}

QCoro::Task<> setAutoUpdate(QString resource, QString deviceId, bool enabled, int hour, QString userId) {
  return ApiClient::updateDeviceAutoUpdate(std::move(resource), std::move(deviceId), enabled, hour, std::move(userId));
}

}  // namespace DeviceSettingsApi
