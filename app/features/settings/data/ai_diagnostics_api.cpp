/*
 * Fetches the diagnostics report with one GET and returns the response unchanged.
 */
#include "features/settings/data/ai_diagnostics_api.h"

QCoro::Task<ApiResponse> AiDiagnosticsApi::report() {
  ApiRequestOptions options;
  options.method = QStringLiteral("GET");
  co_return co_await ApiClient::request(QStringLiteral("/diagnostics/all"), options);
}
