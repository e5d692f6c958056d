#pragma once

// The detector models the backend offers and the training runs it starts.
// Failures reach the caller.

#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace AiTrainingApi {
// The answer's data of "/ai-models/catalog"; empty when it has none.
QCoro::Task<QJsonObject> catalog();
// Starts a run for `userId` from `body`; the answer's data ("runId" among it).
QCoro::Task<QJsonObject> startRun(QString userId, OrderedJson body);
}  // namespace AiTrainingApi
