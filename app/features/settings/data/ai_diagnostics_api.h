#pragma once

// The AI diagnostics report the backend keeps for this user. Failures reach
// the caller; an answer that says it failed is handed back as it came.

#include "core/shared/services/api/api_client.h"

#include <qcoro/qcorotask.h>

namespace AiDiagnosticsApi {
QCoro::Task<ApiResponse> report();
}  // namespace AiDiagnosticsApi
