/*
 * Keeps a list of scheduled messages in memory and answers the four HTTP verbs on one path from
 * it. The handlers share the list through a shared pointer each of them copies, so a schedule made
 * by one request is seen by the next and the list lives as long as the handlers do. Replies carry
 * a success flag, with the data on success or a message and an error status on refusal.
 */
#include "demo_message_schedules.h"

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <memory>

namespace {

// With no argument the reply still has a "data" key, holding null, as after a delete.
FakeReply schedulesOk(const QJsonValue& data = QJsonValue::Null) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

FakeReply schedulesRefused(const QString& message) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, 400);
}

}  // namespace

void addMessageSchedulesDemo(FakeBackend& backend) {
  auto store = std::make_shared<QList<QJsonObject>>();
  // Starts at 2 because the first schedule below already uses the id demo-schedule-1.
  auto nextId = std::make_shared<int>(2);
  const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
  store->append(QJsonObject{{"id", "demo-schedule-1"},
                            {"recipientUserId", "demo-friend"},
                            {"text", "Happy birthday! 🎂 See you at the cabin."},
                            {"whenUtc", QDateTime(tomorrow.date(), QTime(7, 30), Qt::UTC).toString(Qt::ISODateWithMs)}});

  backend.on("GET", "/messages/schedule", [store](const RecordedRequest&) {
    QJsonArray items;
    for (const QJsonObject& s : std::as_const(*store)) items.append(s);
    return schedulesOk(items);
  });
  backend.on("POST", "/messages/schedule", [store, nextId](const RecordedRequest& r) {
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // A body that is not valid JSON parses to an empty object, so it is refused here as well. The
    // trim is for the check only: the text is stored with its spaces.
    if (body.value("text").toString().trimmed().isEmpty()) return schedulesRefused("Nothing to schedule");
    if (body.value("recipientUserId").toString().isEmpty()) return schedulesRefused("No recipient");
    const QJsonObject made{{"id", QStringLiteral("demo-schedule-%1").arg((*nextId)++)},
                           {"recipientUserId", body.value("recipientUserId")},
                           {"text", body.value("text")},
                           {"whenUtc", body.value("whenUtc")}};
    store->append(made);
    return schedulesOk(made);
  });
  backend.on("PUT", "/messages/schedule", [store](const RecordedRequest& r) {
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // Iterates by reference so the edit lands in the stored object. The recipient and id stay as
    // they were.
    for (QJsonObject& s : *store)
      if (s.value("id") == body.value("id")) {
        s.insert("text", body.value("text"));
        s.insert("whenUtc", body.value("whenUtc"));
        return schedulesOk(s);
      }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such schedule"}}, 404);
  });
  backend.on("DELETE", "/messages/schedule", [store](const RecordedRequest& r) {
    const QString id = r.query.queryItemValue("id");
    for (qsizetype i = 0; i < store->size(); ++i)
      if (store->at(i).value("id").toString() == id) {
        // Removing shifts the later items down, so the handler returns at once instead of going on
        // with the index.
        store->removeAt(i);
        return schedulesOk();
      }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such schedule"}}, 404);
  });
}
