#pragma once

// A POST with a JSON body whose keys go out in the order written, through
// the REST client with its default switches (or without the bearer token).

#include "core/shared/services/api/api_response.h"
#include "core/shared/utils/ordered_json.h"

#include <QString>

#include <qcoro/qcorotask.h>

QCoro::Task<ApiResponse> apiPostJson(QString path, OrderedJson body, bool authenticated = true);
