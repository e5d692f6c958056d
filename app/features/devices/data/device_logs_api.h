#pragma once

// The device log screens' requests: a range of one kind's log, the hub log,
// and the device lists the screens offer to filter by. A range is never kept
// offline (each is new); failures reach the caller.

#include "core/shared/services/api/api_client.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace DeviceLogsApi {

// GET `path` with "from" and "to" in UTC and the device under `idKey`.
QCoro::Task<ApiResponse> range(QString path, QString idKey, QDateTime from, QDateTime to,
                               std::optional<QString> deviceId);
// "/Hub/logs", of one device when given.
QCoro::Task<ApiResponse> hubLogs(std::optional<QString> deviceId);
QCoro::Task<ApiResponse> hubLogsBetween(QDateTime from, QDateTime to);
QCoro::Task<QList<QJsonObject>> temperatures(QString userId);
QCoro::Task<QList<QJsonObject>> voiceHubs(QString userId);
QCoro::Task<QList<QJsonObject>> voiceHubLogs(QDateTime from, QDateTime to, std::optional<QString> voiceHubId);

}  // namespace DeviceLogsApi
