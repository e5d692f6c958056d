#pragma once

// Dates of log records: ISO-8601 text read with its fraction down to the
// microsecond (a text without a zone is local time, one with "Z" or an offset
// is an instant), and the local forms the log screens print.

#include <QDateTime>
#include <QString>

#include <optional>

struct LogTime {
  QDateTime at;       // to the millisecond; local for zone-less text, else UTC
  int microsPart = 0; // 0 … 999: the microseconds beyond `at`'s milliseconds

  qint64 epochMs() const { return at.toMSecsSinceEpoch(); }
  // Any other text (blank, a date alone, letters): nullopt.
  static std::optional<LogTime> parse(const QString& text);
};

namespace LogTimeText {
// "2026-05-01 08:30:05" in local time; empty without a date.
QString full(const std::optional<QDateTime>& time);
// "05-01 08:30" from the fields of `time` as it stands (callers pass local times).
QString brief(const QDateTime& time);
// "2026-05-01", the local day.
QString day(const QDateTime& time);
// "2026-05-01 08:30:05.250" in local time, three more digits when the
// microseconds are not zero.
QString withFraction(const LogTime& time);
// The backend's UTC form with milliseconds, six digits when the microseconds
// are not zero: "2026-05-01T06:30:00.000Z".
QString utcIso(const LogTime& time);
}  // namespace LogTimeText
