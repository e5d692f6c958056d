#pragma once

// The dashboard's reads of the user's devices and logs from the backend.
// Failures reach the caller.

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace DashboardApi {
QCoro::Task<QList<QJsonObject>> extensions(QString userId);
QCoro::Task<QList<QJsonObject>> temperatures(QString userId);
QCoro::Task<QList<QJsonObject>> voiceHubs(QString userId);
// The answer's data of "/IR/devices"; empty when it has none.
QCoro::Task<QJsonObject> irDevices();
// The temperature log for `query`; none when the answer has no data.
QCoro::Task<std::optional<QJsonObject>> temperatureLog(ApiQuery query);
}  // namespace DashboardApi
