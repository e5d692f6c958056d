#pragma once

// One reminder as the page keeps it, read from the backend's entry (each
// field in Pascal case first, then camel case), and the body a save sends.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/shared/utils/ordered_json.h"

struct Reminder {
  QString id;
  QString userId;
  QString title = QStringLiteral("Reminder");
  QString note;
  QString atUtc;  // as the server wrote it
  QString type = QStringLiteral("reminder");
  bool processed = false;
  QString createdDate;

  static Reminder fromMap(const QJsonObject& map);
};

namespace ReminderTime {
// An ISO-8601 moment in local time: a zone or "Z" in the text is honoured,
// a text without one is local time already. Nothing for an unreadable text.
std::optional<QDateTime> parse(const QString& text);
// The local day and time as the reader writes them ("Jan 1, 2027, 5:14 AM").
QString format(const QDateTime& moment);
// The moment in UTC with a trailing "Z", to the second.
QString utcText(const QDateTime& moment);
}  // namespace ReminderTime

namespace ReminderBody {
// UserId, Title, Note, AtUtc, Type, Processed in that order. A blank title
// is sent as "Reminder", a blank note as null.
OrderedJson make(const QString& userId, const QString& title, const QString& note, const QDateTime& moment,
                 bool processed);
}  // namespace ReminderBody
