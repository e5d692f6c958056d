#pragma once

// Session and refresh events of the REST client, as auth breadcrumbs.

#include <QString>

#include <optional>

namespace ApiAuthEvents {
// The run's correlation id: "run-<epoch ms>-<10 hex digits>", fixed for the process.
QString runId();
void accessTokenExpired(const QString& trigger);
void beginRefreshCycle();
void endRefreshCycle();
void refreshStarted();
void refreshSucceeded(bool rotated, const QString& userId);
void refreshRotation(int newTokenLength, const QString& userId);
void refreshFailed(bool definitive, const QString& reason, std::optional<int> status);
void refreshTokenExpired(const QString& userId);
void resetForTests();
}  // namespace ApiAuthEvents
