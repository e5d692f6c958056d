#pragma once

// Process-wide state of ApiClient, shared by its two source files.

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct ApiClientState {
  std::unique_ptr<PinnedHttpClient> pinnedHttp;
  // Monotonic milliseconds of the app clock.
  std::optional<qint64> coldStartGraceUntilMs;
  std::optional<qint64> transportNoticeAtMs;
  std::optional<qint64> lastSessionExpiredNoticeAtMs;
  QSet<QString> budgetDriftReported;
  QHash<int, qint64> lastAuthReportMs;  // per status
  ApiClientPorts ports;
  std::function<bool()> foregroundCheck;  // empty: ask the GUI
};

ApiClientState& apiClientState();
