/*
 * Maps instants to the start of their UTC usage bucket, names buckets by key, and obtains token
 * counts from an engine's answer or a text's length. Bucket starts are computed from the instant
 * alone, so the same bucket gives the same start and key.
 */
#include "features/ai_usage/domain/usage_buckets.h"

#include <QDate>
#include <QJsonObject>
#include <QTime>
#include <QTimeZone>

namespace {

constexpr qint64 kFiveHoursMs = 5LL * 3600 * 1000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

QDateTime utcMidnight(const QDate& d) { return QDateTime(d, QTime(0, 0), QTimeZone::utc()); }

// C++ division rounds toward zero; this rounds down, so -1 ms falls on the day before the epoch,
// not on the epoch's own day.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

qint64 countOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isDouble() ? UsageMath::saturatingInt(v.toDouble()) : 0;
}

}  // namespace

qint64 UsageBuckets::fiveHourStartMs(qint64 ms) {
  const qint64 day = floorDiv(ms, kDayMs) * kDayMs;
  // Buckets restart at midnight, at hours 0, 5, 10, 15 and 20, so the last has four hours: 17:30
  // maps to 15:00 and 23:00 to 20:00.
  return day + ((ms - day) / kFiveHoursMs) * kFiveHoursMs;
}

QDateTime UsageBuckets::fiveHourStart(const QDateTime& t) {
  return QDateTime::fromMSecsSinceEpoch(fiveHourStartMs(t.toMSecsSinceEpoch()), QTimeZone::utc());
}

QDateTime UsageBuckets::weekStart(const QDateTime& t) {
  const QDate d = t.toUTC().date();
  // Qt numbers Monday as 1, so a Wednesday goes back two days.
  return utcMidnight(d.addDays(-(d.dayOfWeek() - 1)));
}

QDateTime UsageBuckets::monthStart(const QDateTime& t) {
  const QDate d = t.toUTC().date();
  return utcMidnight(QDate(d.year(), d.month(), 1));
}

QString UsageBuckets::p2(int n) { return n <= 9 ? QStringLiteral("0") + QString::number(n) : QString::number(n); }

QString UsageBuckets::keyFor(UsageWindow window, const QDateTime& t) {
  const QDateTime u = t.toUTC();
  const QDate d = u.date();
  const QString month = QString::number(d.year()) + u'-' + p2(d.month());
  if (window == UsageWindow::month) return month;
  const QString day = month + u'-' + p2(d.day());
  if (window == UsageWindow::week) return day;
  return day + u'T' + p2(u.time().hour());
}

qint64 estimateTokens(const QString& text) {
  const qint64 length = text.trimmed().size();
  if (length == 0) return 0;
  // Adding 3 rounds the quarter up: 4 units give 1 token, 5 give 2.
  return std::max<qint64>(1, (length + 3) / 4);
}

std::pair<qint64, qint64> parseUsageTokens(const QJsonValue& answer) {
  if (!answer.isObject()) return {0, 0};
  const QJsonObject o = answer.toObject();
  const QJsonValue usage = o.value(QLatin1String("usage"));
  if (usage.isObject()) {
    const QJsonObject u = usage.toObject();
    const qint64 prompt = countOf(u, "prompt_tokens");
    const qint64 completion = countOf(u, "completion_tokens");
    // A usage object with no positive count does not end the search; the members on the answer
    // itself are read next.
    if (prompt > 0 || completion > 0) return {prompt, completion};
  }
  return {countOf(o, "prompt_eval_count"), countOf(o, "eval_count")};
}
