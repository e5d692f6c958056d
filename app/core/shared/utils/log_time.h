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

// The times the screens show are in the reader's form (their order of day
// and month, their clock and digits); the one sent to the backend is ISO.
namespace LogTimeText {
// The local date and time to the second ("5/1/26 8:30:05 AM"); empty
// without a date.
QString full(const std::optional<QDateTime>& time);
// Day, short month and time ("May 1 8:30 AM") from the fields of `time` as
// it stands (callers pass local times).
QString brief(const QDateTime& time);
// The local day ("May 1, 2026").
QString day(const QDateTime& time);
// As `full`, with the seconds' fraction in the language's decimal sign, three
// more digits when the microseconds are not zero ("8:30:05.250 AM").
QString withFraction(const LogTime& time);
// The backend's UTC form with milliseconds, six digits when the microseconds
// are not zero: "2026-05-01T06:30:00.000Z".
QString utcIso(const LogTime& time);
}  // namespace LogTimeText
