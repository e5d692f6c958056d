#pragma once

// Token limits set on the backend ("/AiUsage/limits"): the user's own
// ("self") and one per user this computer's AI host serves. Failures of the
// REST client reach the caller.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "core/shared/utils/ordered_json.h"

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

// One row of the usage summary that the user's devices uploaded
// ("/AiUsage/aggregate"), or one the usage page builds from this device's
// ledger (without device).
struct AiAggregateRow {
  QString deviceId;
  QString deviceName;
  QString section = QStringLiteral("served");
  QString model;
  QString peerUserId;
  QString peerName;
  QString windowKind = QStringLiteral("month");
  QString bucketKey;
  QDateTime bucketStartUtc;
  qint64 sentTokens = 0;
  qint64 receivedTokens = 0;

  // Camel keys only. A count is a JSON number (truncated, held within 64
  // bits), anything else 0; an unreadable bucket start is now.
  static AiAggregateRow fromJson(const QJsonObject& json);
};

struct AiAggregateResult {
  QList<AiAggregateRow> rows;
  qint64 sentTokens = 0;
  qint64 receivedTokens = 0;
  // Answered from the client's offline copy: the figures are the last known.
  bool fromOfflineCopy = false;
};

struct AiAggregateQuery {
  std::optional<QDateTime> from;
  std::optional<QDateTime> to;
  QString search;
  QString section = QStringLiteral("consumed");
  QString windowKind = QStringLiteral("month");
};

class AiUsageApi {
public:
  static QCoro::Task<AiLimitsResult> getLimits();
  // Unset limits go as JSON null.
  static QCoro::Task<bool> setLimit(QString targetUserId, std::optional<qint64> monthly, std::optional<qint64> weekly,
                                    std::optional<qint64> fiveHour);
  // The id is one path segment; an empty one sends nothing and throws.
  static QCoro::Task<bool> clearLimit(QString targetUserId);

  // The upload body: deviceId, deviceName and rows, in that order.
  static OrderedJson aggregateBody(const QString& deviceId, const QString& deviceName, const QList<OrderedJson>& rows);
  // True without a request when there are no rows.
  static QCoro::Task<bool> syncAggregate(QString deviceId, QString deviceName, QList<OrderedJson> rows);
  static QCoro::Task<AiAggregateResult> getAggregate(AiAggregateQuery query);
  static QCoro::Task<bool> purgeAggregate(QString deviceId);
};
