#pragma once

// The user's location history ("/UserLocation/history").

#include "core/shared/models/user_location.h"

#include <QDateTime>
#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

struct UserLocationHistoryResult {
  QList<UserLocation> points;  // oldest first
  int count = 0;
};

class UserLocationRepository {
public:
  // Failures of the request reach the caller.
  static QCoro::Task<UserLocationHistoryResult> history(std::optional<QDateTime> from = std::nullopt,
                                                        std::optional<QDateTime> to = std::nullopt);
  // The result of one answer's data.
  static UserLocationHistoryResult parseHistory(const QJsonObject& data);
};
