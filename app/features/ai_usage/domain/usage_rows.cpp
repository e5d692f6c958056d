/*
 * Folds raw ledger records into table rows in one pass. A record that passes the section, day and
 * search filters is put into its time bucket, and records that share model, peer and bucket are
 * added into one row. Rows stand in the order in which their first record was met, and the totals
 * count the same records as the rows. Bucket starts are handled as UTC milliseconds.
 */
#include "features/ai_usage/domain/usage_rows.h"

#include "features/ai_usage/data/ai_usage_store.h"

#include <QHash>
#include <QTimeZone>

#include <limits>

namespace ai_usage {

namespace {

// ledgerRows calls this for week and month; five-hour records take its millisecond path instead.
// The return after the switch covers a value outside the enum.
QDateTime ledgerBucketOf(UsageWindow window, const QDateTime& start) {
  switch (window) {
    case UsageWindow::fiveHour: return UsageBuckets::fiveHourStart(start);
    case UsageWindow::week: return UsageBuckets::weekStart(start);
    case UsageWindow::month: return UsageBuckets::monthStart(start);
  }
  return start;
}

}  // namespace

QString usageWindowKind(UsageWindow window) {
  switch (window) {
    case UsageWindow::month: return QStringLiteral("month");
    case UsageWindow::week: return QStringLiteral("week");
    case UsageWindow::fiveHour: return QStringLiteral("hour5");
  }
  return QStringLiteral("month");
}


UsageRows ledgerRows(const QList<AiUsageRecord>& records, const UsageFilter& filter) {
  UsageRows out;
  QHash<QString, qsizetype> index;
  const qint64 fromMs = filter.from ? filter.from->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  const qint64 toMs = filter.to ? filter.to->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
  const QString kind = usageWindowKind(filter.window);
  // The week or month the last record fell in, [spanStart, spanEnd): the
  // ledger is in time order, so most records fall in the one before them.
  qint64 spanStart = 0;
  // Start and end are equal, so the first record fits no span and has its bucket worked out.
  qint64 spanEnd = 0;
  for (const AiUsageRecord& r : records) {
    if (r.section != filter.section) continue;
    qint64 startMs = 0;
    if (filter.window == UsageWindow::fiveHour) {
      startMs = UsageBuckets::fiveHourStartMs(r.bucketStartMs);
    } else if (r.bucketStartMs >= spanStart && r.bucketStartMs < spanEnd) {
      startMs = spanStart;
    } else {
      const QDateTime start =
          ledgerBucketOf(filter.window, QDateTime::fromMSecsSinceEpoch(r.bucketStartMs, QTimeZone::utc()));
      startMs = spanStart = start.toMSecsSinceEpoch();
      spanEnd = (filter.window == UsageWindow::week ? start.addDays(7) : start.addMonths(1)).toMSecsSinceEpoch();
    }
    // The bucket's start is compared, not the record's own time: with a from on the 10th, a month
    // bucket that starts on the 1st is left out whole, its late records included.
    if (startMs < fromMs) continue;
    if (filter.to && startMs >= toMs) continue;
    if (!filter.query.isEmpty() && !r.model.contains(filter.query, Qt::CaseInsensitive) &&
        !r.peerName.contains(filter.query, Qt::CaseInsensitive) &&
        !r.peerUserId.contains(filter.query, Qt::CaseInsensitive))
      continue;
    const QString key = r.model + u'|' + r.peerUserId + u'|' + QString::number(startMs);
    const auto found = index.constFind(key);
    if (found == index.constEnd()) {
      AiAggregateRow row;
      row.section = r.section;
      row.model = r.model;
      row.peerUserId = r.peerUserId;
      row.peerName = r.peerName;
      row.windowKind = kind;
      row.bucketStartUtc = QDateTime::fromMSecsSinceEpoch(startMs, QTimeZone::utc());
      row.bucketKey = UsageBuckets::keyFor(filter.window, row.bucketStartUtc);
      row.sentTokens = r.sentTokens;
      row.receivedTokens = r.receivedTokens;
      // The index keeps positions in out.rows rather than pointers, because a later append may
      // move the rows in memory.
      index.insert(key, out.rows.size());
      out.rows.append(row);
    } else {
      AiAggregateRow& row = out.rows[*found];
      row.sentTokens = UsageMath::saturatingAdd(row.sentTokens, r.sentTokens);
      row.receivedTokens = UsageMath::saturatingAdd(row.receivedTokens, r.receivedTokens);
      // The first non-empty name met for this row stays; later names do not replace it.
      if (row.peerName.isEmpty()) row.peerName = r.peerName;
    }
    out.sent = UsageMath::saturatingAdd(out.sent, r.sentTokens);
    out.received = UsageMath::saturatingAdd(out.received, r.receivedTokens);
  }
  return out;
}

}  // namespace ai_usage
