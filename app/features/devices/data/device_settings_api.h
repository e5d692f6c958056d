#pragma once

// The devices' own records and settings on the backend: the user's power
// strips, a new device's registration, and the deep-sleep and
// automatic-update settings. Failures reach the caller.

#include "core/shared/services/api/device_registration.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace DeviceSettingsApi {

QCoro::Task<QList<QJsonObject>> strips(QString userId);
QCoro::Task<RegisteredDevice> registerDevice(DeviceRegistrationRequest request);
QCoro::Task<> setDeepSleep(QString deviceId, QString resource, bool enabled, int offlineThresholdMinutes,
                           int sleepIntervalMinutes, QString userId);
// A temperature sensor's, or another kind's (`resource`), automatic update.
QCoro::Task<> setTemperatureAutoUpdate(QString deviceId, bool enabled, int hour, QString userId);
QCoro::Task<> setAutoUpdate(QString resource, QString deviceId, bool enabled, int hour, QString userId);

}  // namespace DeviceSettingsApi
