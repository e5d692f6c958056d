#pragma once

// Token limits set on the backend ("/AiUsage/limits"): the user's own
// ("self") and one per user this computer's AI host serves. Failures of the
// REST client reach the caller.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct AiTokenLimit {
  QString targetUserId = QStringLiteral("self");
  std::optional<QString> targetName;
  // Each present only with a value of at least 1.
  std::optional<qint64> monthlyTokenLimit;
  std::optional<qint64> weeklyTokenLimit;
  std::optional<qint64> fiveHourTokenLimit;

  // A window is limited by a JSON number of at least 1 (truncated); a text,
  // 0 or a negative number leaves it open.
  static AiTokenLimit fromJson(const QJsonObject& json, const std::optional<QString>& fallbackTarget = std::nullopt);
  bool hasAnyWindow() const { return monthlyTokenLimit || weeklyTokenLimit || fiveHourTokenLimit; }
  bool operator==(const AiTokenLimit&) const = default;
};

struct AiLimitsResult {
  AiTokenLimit selfLimit;
  // Only entries that name their user: one without a target id is not the own limit.
  QList<AiTokenLimit> userLimits;
};

class AiUsageApi {
public:
  static QCoro::Task<AiLimitsResult> getLimits();
  // Unset limits go as JSON null.
  static QCoro::Task<bool> setLimit(QString targetUserId, std::optional<qint64> monthly, std::optional<qint64> weekly,
                                    std::optional<qint64> fiveHour);
  // The id is one path segment; an empty one sends nothing and throws.
  static QCoro::Task<bool> clearLimit(QString targetUserId);
};
