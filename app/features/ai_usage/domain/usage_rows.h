#pragma once

// This device's ledger summed into the rows the usage page shows: one row
// per model, peer and bucket of the chosen window kind, within the chosen
// days and search, with the totals.

#include "features/ai_usage/data/ai_usage_api.h"
#include "features/ai_usage/domain/usage_buckets.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct AiUsageRecord;

namespace ai_usage {

struct UsageRows {
  QList<AiAggregateRow> rows;
  qint64 sent = 0;
  qint64 received = 0;
};

struct UsageFilter {
  QString section = QStringLiteral("consumed");
  UsageWindow window = UsageWindow::month;
  std::optional<QDateTime> from;  // inclusive
  std::optional<QDateTime> to;    // exclusive: the day after the last chosen day
  QString query;

  bool operator==(const UsageFilter&) const = default;
};

// "month", "week" or "hour5".
QString usageWindowKind(UsageWindow window);
UsageRows ledgerRows(const QList<AiUsageRecord>& records, const UsageFilter& filter);

}  // namespace ai_usage
