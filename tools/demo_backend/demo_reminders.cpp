// The demo account's reminders, a small store the client writes to.

#include "demo_reminders.h"

#include "demo_users.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace {

FakeReply remindersDemoOk(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QString remindersDemoAt(qint64 secsFromNow) {
  QDateTime t = QDateTime::currentDateTimeUtc().addSecs(secsFromNow);
  // Drops the seconds, so 10:15:42 becomes 10:15:00 and the reminders fall on whole minutes.
  t.setTime(QTime(t.time().hour(), t.time().minute()));
  return t.toString(Qt::ISODate);
}

struct RemindersDemoStore {
  QJsonArray items;
  // The seeded entries end at "rem-5", so the first one added becomes "rem-6". The number only
  // goes up, and a deleted id is not given out again.
  int next = 6;
};

// An empty note is sent as null, not as an empty string. The creation date is set to a week ago
// for every seeded entry.
QJsonObject remindersDemoEntry(const QString& id, const QString& title, const QString& note, const QString& at,
                               bool processed) {
  return {{"Id", id},       {"UserId", DemoUsers::firstId}, {"Title", title},        {"Note", note.isEmpty() ? QJsonValue() : note},
          {"AtUtc", at},    {"Type", "reminder"},    {"Processed", processed}, {"CreatedDate", remindersDemoAt(-7 * 86400)}};
}

}  // namespace

void addDemoReminders(FakeBackend& backend) {
  // Shared by all the handlers below, which keep it alive after this function returns.
  auto store = std::make_shared<RemindersDemoStore>();
  store->items = {
      remindersDemoEntry("rem-1", "Water the plants", "The balcony ones too", remindersDemoAt(2 * 3600), false),
      remindersDemoEntry("rem-2", "Call the plumber", "", remindersDemoAt(26 * 3600), false),
      remindersDemoEntry("rem-3", "Renew the car insurance", "Compare two offers first", remindersDemoAt(9 * 86400),
                         false),
      remindersDemoEntry("rem-4", "Take the bins out", "", remindersDemoAt(-20 * 3600), true),
      remindersDemoEntry("rem-5", "Book the dentist", "Morning slot", remindersDemoAt(-3 * 86400), false),
  };
  backend.on("GET", "/Reminder/list", [store](const RecordedRequest&) {
    return remindersDemoOk(QJsonObject{{"value", store->items}});
  });
  backend.on("POST", "/Reminder", [store](const RecordedRequest& r) {
    // The client's fields are stored as sent, but Id and CreatedDate are set here and overwrite
    // any it supplied. A body that is not a JSON object parses to an empty one, giving an entry
    // with just those two fields.
    QJsonObject entry = QJsonDocument::fromJson(r.body).object();
    entry.insert("Id", QStringLiteral("rem-%1").arg(store->next++));
    entry.insert("CreatedDate", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    store->items.append(entry);
    return remindersDemoOk(entry);
  });
  // Gives the position of the reminder named in the path, or -1, which both callers must check
  // before they index the list.
  const auto findIndex = [store](const RecordedRequest& r) -> qsizetype {
    // Takes everything after the prefix, so "/Reminder/rem-3" gives "rem-3".
    const QString id = QUrl::fromPercentEncoding(r.path.mid(QStringLiteral("/Reminder/").size()).toUtf8());
    for (qsizetype i = 0; i < store->items.size(); ++i)
      if (store->items[i].toObject().value("Id").toString() == id) return i;
    return -1;
  };
  backend.on("PUT", "/Reminder/*", [store, findIndex](const RecordedRequest& r) {
    const qsizetype i = findIndex(r);
    if (i < 0) return FakeReply::json(QJsonObject{{"success", false}, {"message", "Reminder not found"}}, 404);
    // The body replaces the whole entry and is not merged into it: a "Note" left out of the
    // request is gone afterwards. Only Id and CreatedDate are carried over from the old entry, so
    // an edit can change neither.
    QJsonObject entry = QJsonDocument::fromJson(r.body).object();
    const QJsonObject old = store->items[i].toObject();
    entry.insert("Id", old.value("Id"));
    entry.insert("CreatedDate", old.value("CreatedDate"));
    store->items[i] = entry;
    return remindersDemoOk(entry);
  });
  backend.on("DELETE", "/Reminder/*", [store, findIndex](const RecordedRequest& r) {
    const qsizetype i = findIndex(r);
    // Deleting the same reminder twice therefore answers 404 the second time.
    if (i < 0) return FakeReply::json(QJsonObject{{"success", false}, {"message", "Reminder not found"}}, 404);
    store->items.removeAt(i);
    return remindersDemoOk(QJsonValue(true));
  });
}
