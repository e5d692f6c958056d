#pragma once

// Five-hour, week and month buckets of AI token usage (all in UTC), the
// token estimate for a text without engine counts, and the counts an engine
// reports in its answer.

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <limits>
#include <utility>

enum class UsageWindow { month, week, fiveHour };

class UsageBuckets {
public:
  static QDateTime fiveHourStart(const QDateTime& t);
  static QDateTime weekStart(const QDateTime& t);
  static QDateTime monthStart(const QDateTime& t);
  // "YYYY-MM", "YYYY-MM-DD" or "YYYY-MM-DDTHH" of `t` as given (callers pass a bucket start).
  static QString keyFor(UsageWindow window, const QDateTime& t);

  static qint64 fiveHourStartMs(qint64 msSinceEpoch);

private:
  static QString p2(int n);
};

// Zero for a blank text, otherwise at least 1: a quarter of the trimmed
// length in UTF-16 units, rounded up.
qint64 estimateTokens(const QString& text);

// (prompt, completion) of an OpenAI-style "usage" object, else of the
// "prompt_eval_count" and "eval_count" members; (0, 0) when none is given.
std::pair<qint64, qint64> parseUsageTokens(const QJsonValue& answer);

namespace UsageMath {
// A JSON number as a count: truncated toward zero, NaN 0, and anything
// beyond the 64-bit range held at its end.
inline qint64 saturatingInt(double v) {
  if (v != v) return 0;
  constexpr double limit = 9223372036854774784.0;  // the largest double below 2^63
  if (v >= limit) return std::numeric_limits<qint64>::max();
  if (v <= -limit) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(v);
}

inline qint64 saturatingAdd(qint64 a, qint64 b) {
  qint64 out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return out;
}
}  // namespace UsageMath
