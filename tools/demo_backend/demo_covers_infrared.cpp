/*
 * Plays the covers and the infrared remotes of the demo home. The covers live in a list shared by
 * the routes and a timer: a command changes a cover and reports it at once, and the timer repeats
 * the reports so the records stay fresh. The remotes live in one static table, which
 * setDemoRemotePlan and the routes for a single remote use, so a plan or a taught key shows up the
 * next time that remote is read. The replies for windows, door rails and blinds are fixed empty
 * lists.
 */
#include "demo_covers_infrared.h"

#include "support/fake_backend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// `keys` are the buttons the remote has and `learned` those already taught. The learn route adds
// to `learned` only what is in `keys`. `plan` holds the schedule's fields as JSON, and they are
// merged into the remote's record.
struct DemoRemote {
  QString label;
  QStringList keys;
  QStringList learned;
  QJsonObject plan;
};

// The one set of remotes: the dashboard's list, each remote's page and its
// schedule read and change these.
QHash<QString, DemoRemote>& demoRemotes() {
  // Created on first use and kept until the program ends, so taught keys and plans outlast a
  // single backend and would be shared by two of them.
  static QHash<QString, DemoRemote> remotes{
      {QStringLiteral("demo-tv"),
       {QStringLiteral("Living room TV"),
        {QStringLiteral("POWER"), QStringLiteral("VOL_UP"), QStringLiteral("VOL_DOWN"), QStringLiteral("Mute"),
         QStringLiteral("ch_up"), QStringLiteral("ch_down"), QStringLiteral("up"), QStringLiteral("ok"),
         QStringLiteral("down"), QStringLiteral("menu"), QStringLiteral("home"), QStringLiteral("input")},
        {QStringLiteral("POWER"), QStringLiteral("VOL_UP"), QStringLiteral("VOL_DOWN"), QStringLiteral("Mute"),
         QStringLiteral("ch_up"), QStringLiteral("ch_down")},
        {}}},
      {QStringLiteral("demo-ac"),
       {QStringLiteral("Air conditioner"),
        // Warmer and cooler on the arrows; the remote's own buttons by their names.
        {QStringLiteral("POWER"), QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("MODE"),
         QStringLiteral("FAN"), QStringLiteral("SWING"), QStringLiteral("sleep")},
        {QStringLiteral("POWER"), QStringLiteral("up"), QStringLiteral("down")},
        {}}}};
  return remotes;
}

// One cover with its current values and the names its kind uses in replies, so the same code
// serves curtains and garage doors.
struct DemoCover {
  QString controller;  // the backend's resource ("Curtain")
  QString topic;       // the device's topic on the broker
  // The kind's own field names: a curtain is listed under "curtains" and named by "curtainName", a
  // garage door under "garageDoors" and "garageDoorName".
  QString listKey;
  QString nameKey;
  QString id;
  QString name;
  QString state;
  // In percent: 0 is closed and 100 is open. A target that differs from the position means the
  // cover has not got where it was sent.
  int position = 0;
  int target = 0;
  // Only covers with this flag send an obstruction field; for the others it is left out instead of
  // sent as false.
  bool reportsObstruction = false;
  bool obstruction = false;
  QDateTime reported;  // the last report

  // The values as the broker report carries them. record() gives the same ones under "last…"
  // names, as the HTTP list has them.
  QJsonObject reading() const {
    QJsonObject r{{"state", state}, {"position", position}, {"target", target}};
    if (reportsObstruction) r.insert("obstruction", obstruction);
    return r;
  }
  QJsonObject record(const QString& userId) const {
    QJsonObject r{{"id", id},           {nameKey, name},       {"userId", userId},
                  {"lastState", state}, {"lastPosition", position}, {"lastTarget", target},
                  {"isAlive", true},    {"lastUpdateUtc", reported.toString(Qt::ISODateWithMs)}};
    if (reportsObstruction) r.insert("lastObstruction", obstruction);
    return r;
  }
};

FakeReply noSuchRemote() {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such remote"}}, 404);
}

}  // namespace

// Replaces the remote's whole plan. Returns false, and changes nothing, for an id that is not in
// the table.
bool setDemoRemotePlan(const QString& irId, const QJsonObject& plan) {
  const auto it = demoRemotes().find(irId);
  if (it == demoRemotes().end()) return false;
  it->plan = plan;
  return true;
}

void addDemoCoversAndRemotes(FakeBackend& backend, const QString& userId, DemoDeviceReport report) {
  // The covers keep what they were told, and report it now and then on the
  // broker as a live cover does, so every page shows them alive and where
  // they stand (a record without a recent report reads as offline).
  const auto covers = std::make_shared<QList<DemoCover>>(QList<DemoCover>{
      {QStringLiteral("Curtain"), QStringLiteral("curtain"), QStringLiteral("curtains"), QStringLiteral("curtainName"),
       QStringLiteral("demo-curtain"), QStringLiteral("Living room curtain"), QStringLiteral("stopped"), 40, 40, false, false,
       {}},
      {QStringLiteral("GarageDoor"), QStringLiteral("garagedoor"), QStringLiteral("garageDoors"), QStringLiteral("garageDoorName"),
       QStringLiteral("demo-garage"), QStringLiteral("Garage"), QStringLiteral("stopped"), 55, 100, true, true, {}}});
  // Stamps the time before sending, so the HTTP record is as fresh as the broker's. `report` may
  // be empty: the time then still moves on, but nothing is sent.
  const auto reportCover = [report](DemoCover& cover) {
    cover.reported = QDateTime::currentDateTimeUtc();
    if (report) report(cover.id, cover.topic, cover.reading());
  };
  // Gives the covers a report time from the start, as the timer first fires only after a full
  // interval.
  for (DemoCover& cover : *covers) cover.reported = QDateTime::currentDateTimeUtc();
  // The backend owns the timer, so the reports end with it.
  auto* beat = new QTimer(&backend);
  beat->setInterval(kDemoCoverReportMs);
  QObject::connect(beat, &QTimer::timeout, beat, [covers, reportCover] {
    for (DemoCover& cover : *covers) reportCover(cover);
  });
  beat->start();

  for (const char* kind : {"Curtain", "GarageDoor"}) {
    const QString controller = QString::fromLatin1(kind);
    backend.on("GET", QStringLiteral("/%1/getByUserId").arg(controller), [covers, controller, userId](const RecordedRequest&) {
      QJsonArray list;
      QString listKey;
      for (const DemoCover& cover : *covers)
        if (cover.controller == controller) {
          list.append(cover.record(userId));
          // The list's name in the reply is taken from the covers found.
          listKey = cover.listKey;
        }
      return demoOk(QJsonObject{{listKey, list}});
    });
    // POST /<Kind>/<command>?userId=…&<kind>Id=…[&position=…]: the cover goes
    // there at once and says so.
    for (const char* command : {"open", "close", "stop", "setPosition"}) {
      const QString verb = QString::fromLatin1(command);
      backend.on("POST", QStringLiteral("/%1/%2").arg(controller, verb), [covers, controller, verb, reportCover](const RecordedRequest& r) {
        // Builds the parameter's name from the kind with a small first letter: "GarageDoor" gives
        // "garageDoorId".
        const QString idParam = controller.at(0).toLower() + controller.mid(1) + QStringLiteral("Id");
        const QString id = r.query.queryItemValue(idParam, QUrl::FullyDecoded);
        for (DemoCover& cover : *covers) {
          if (cover.controller != controller || cover.id != id) continue;
          if (verb == u"stop") {
            // Moves are instant here, so stopping just gives up the target. The garage starts at
            // 55 on its way to 100; after a stop both are 55, and the obstruction stays reported.
            cover.target = cover.position;
          } else {
            // A position is held within 0 to 100, so 150 becomes 100. One that is missing or not a
            // number reads as 0 and closes the cover.
            const int to = verb == u"open" ? 100 : verb == u"close" ? 0 : std::clamp(r.query.queryItemValue("position").toInt(), 0, 100);
            cover.position = cover.target = to;
            // The cover got where it was sent, so nothing blocks it any more.
            cover.obstruction = false;
          }
          // The state follows from the position, not from the command: setPosition with 100 gives
          // "open", and a stop at 40 gives "stopped".
          cover.state = cover.position >= 100 ? QStringLiteral("open") : cover.position <= 0 ? QStringLiteral("closed") : QStringLiteral("stopped");
          reportCover(cover);
          return demoOk(QJsonValue());
        }
        // Reached when no cover has both this kind and this id, so a curtain's id sent to a garage
        // door route ends here too.
        return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such device"}}, 404);
      });
    }
  }
  // These kinds have no devices in the demo, but their lists still need an answer under the right
  // name: "DoorRail" gives "doorRails".
  for (const char* kind : {"Window", "DoorRail", "Blind"}) {
    const QString list = QString::fromLatin1(kind).at(0).toLower() + QString::fromLatin1(kind).mid(1) + u's';
    backend.on("GET", QStringLiteral("/%1/getByUserId").arg(QLatin1String(kind)), demoOk(QJsonObject{{list, QJsonArray{}}}));
  }

  // The one list of remotes: the dashboard, the sharing page and the hub
  // log's sends (demo_device_logs.cpp) name these.
  backend.on("GET", "/IR/devices",
             demoOk(QJsonArray{QJsonObject{{"id", "demo-tv"}, {"label", "Living room TV"}, {"brand", "Samsung"},
                                           {"deviceType", "TV"}, {"controllerId", kDemoIrController}},
                               QJsonObject{{"id", "demo-ac"}, {"label", "Air conditioner"}, {"brand", "Daikin"},
                                           {"deviceType", "AC"}, {"controllerId", kDemoIrController}}}));
  backend.on("GET", "/IR/device", [](const RecordedRequest& r) {
    const auto it = demoRemotes().constFind(r.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
    if (it == demoRemotes().constEnd()) return noSuchRemote();
    QJsonObject record{{"controllerId", kDemoIrController},
                       {"label", it->label},
                       {"keys", QJsonArray::fromStringList(it->keys)},
                       {"learnedKeys", QJsonArray::fromStringList(it->learned)}};
    // The plan's fields go in last and sit beside the remote's own; one with the same name would
    // replace it.
    for (auto field = it->plan.begin(); field != it->plan.end(); ++field) record.insert(field.key(), field.value());
    return demoOk(record);
  });
  // Accepts any send without looking at the remote or the key.
  backend.on("POST", "/IR/sendByDeviceId", demoOk(QJsonValue()));
  // PUT /IR/devices/<id>/learned {"key", "protocol", "dataHex", "nbits", "repeat"}: the key stays taught.
  backend.on("PUT", "/IR/devices/*", [](const RecordedRequest& r) {
    // In "/IR/devices/demo-tv/learned" the leading slash makes part 0 empty, so the id is part 3
    // and "learned" part 4.
    const auto it = demoRemotes().find(QUrl::fromPercentEncoding(r.path.section(u'/', 3, 3).toUtf8()));
    if (it == demoRemotes().end()) return noSuchRemote();
    const QString key = r.json().value(QStringLiteral("key")).toString();
    // A key is added once, and only if the remote has it. The spelling must match exactly: "Mute"
    // is a key of the TV, "MUTE" is not. Anything else changes nothing and still answers success.
    if (r.path.section(u'/', 4, 4) == QLatin1String("learned") && it->keys.contains(key) && !it->learned.contains(key))
      it->learned.append(key);
    return demoOk(QJsonValue());
  });
}
