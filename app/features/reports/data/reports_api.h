#pragma once

// What the reports read from the backend: the logs of a range and the
// user's extensions. Failures reach the caller.

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace ReportsApi {
// A GET of one of the report's logs; each range is asked for anew, never
// from an offline copy.
QCoro::Task<ApiResponse> get(QString path, ApiQuery query);
QCoro::Task<QList<QJsonObject>> extensions(QString userId);
}  // namespace ReportsApi
