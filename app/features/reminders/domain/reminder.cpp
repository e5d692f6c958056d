/*
 * Translates between the backend's JSON and the page's reminders in both directions. Reading is
 * lenient: fromMap rejects no entry but fills in defaults, and it keeps the time as text for parse
 * to judge later. Writing takes a moment through utcText into the body, so the page works in local
 * time while the request carries UTC.
 */
#include "features/reminders/domain/reminder.h"

#include "core/shared/utils/clock_text.h"

#include <QJsonValue>
#include <QTimeZone>

namespace {

// A Pascal key holding null counts as absent, so {"Note": null, "note": "x"} reads x. With neither
// key present the result is undefined.
QJsonValue reminderField(const QJsonObject& map, const char* pascal, const char* camel) {
  const QJsonValue v = map.value(QLatin1String(pascal));
  if (!v.isUndefined() && !v.isNull()) return v;
  return map.value(QLatin1String(camel));
}

// A number becomes text, so an id sent as 42 is kept as "42". The fallback covers missing, null
// and other kinds of value, but an empty string is a value and stays empty.
QString reminderText(const QJsonObject& map, const char* pascal, const char* camel, const QString& fallback = {}) {
  const QJsonValue v = reminderField(map, pascal, camel);
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return fallback;
}

}  // namespace

Reminder Reminder::fromMap(const QJsonObject& map) {
  Reminder r;
  r.id = reminderText(map, "Id", "id");
  r.userId = reminderText(map, "UserId", "userId");
  r.title = reminderText(map, "Title", "title", QStringLiteral("Reminder"));
  r.note = reminderText(map, "Note", "note");
  r.atUtc = reminderText(map, "AtUtc", "atUtc");
  r.type = reminderText(map, "Type", "type", QStringLiteral("reminder"));
  // Only a JSON true counts; 1 or "true" reads as not processed.
  r.processed = reminderField(map, "Processed", "processed") == QJsonValue(true);
  r.createdDate = reminderText(map, "CreatedDate", "createdDate");
  return r;
}

namespace ReminderTime {

std::optional<QDateTime> parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QDateTime t = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(trimmed, Qt::ISODate);
  if (!t.isValid()) {
    // A date alone is midnight of that day, local time.
    const QDate day = QDate::fromString(trimmed, Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    t = day.startOfDay();
  }
  // On a machine at UTC+2, "2027-01-01T03:14:00Z" comes out as 05:14.
  return t.toLocalTime();
}

QString format(const QDateTime& moment) { return ClockText::monthDayTime(moment, true); }

// The conversion has to come first: the Z is appended as plain text and would mislabel a local
// time.
QString utcText(const QDateTime& moment) {
  return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

}  // namespace ReminderTime

namespace ReminderBody {

OrderedJson make(const QString& userId, const QString& title, const QString& note, const QDateTime& moment,
                 bool processed) {
  const QString t = title.trimmed();
  const QString n = note.trimmed();
  OrderedJson body = OrderedJson::object();
  body["UserId"] = userId.toStdString();
  body["Title"] = (t.isEmpty() ? QStringLiteral("Reminder") : t).toStdString();
  body["Note"] = n.isEmpty() ? OrderedJson(nullptr) : OrderedJson(n.toStdString());
  body["AtUtc"] = ReminderTime::utcText(moment).toStdString();
  body["Type"] = "reminder";
  body["Processed"] = processed;
  return body;
}

}  // namespace ReminderBody
