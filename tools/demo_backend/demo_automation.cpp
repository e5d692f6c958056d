/*
 * Keeps two kinds of schedule. Socket plans live in a table here, keyed by device and socket,
 * while the TV remote's plan is handed to the remotes' demo and stored there. That demo must be
 * set up first, because a plan can be saved only for a remote it knows.
 */
#include "demo_automation.h"

#include "demo_covers_infrared.h"

#include "support/fake_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

FakeReply demoAutomationOk(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QJsonObject demoSlot(const char* id, const char* time, const char* action, bool enabled = true) {
  return QJsonObject{{"id", id}, {"time", time}, {"action", action}, {"enabled", enabled}};
}

QJsonObject demoLampPlan() {
  QJsonObject week;
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const char* morning[] = {"[#1a001]", "[#1a002]", "[#1a003]", "[#1a004]", "[#1a005]", "[#1a006]", "[#1a007]"};
  // Each day switches on at 07:00. Monday to Friday add an off slot at 22:30, which is disabled on
  // Wednesday (i == 2); Saturday adds one at 23:45, and Sunday has the morning slot alone.
  for (int i = 0; i < 7; ++i) {
    QJsonArray day{demoSlot(morning[i], "07:00", "on")};
    if (i < 5) day.append(demoSlot(i == 0 ? "[#1b001]" : i == 4 ? "[#1b005]" : "[#1b00f]", "22:30", "off", i != 2));
    if (i == 5) day.append(demoSlot("[#1c006]", "23:45", "off"));
    week.insert(days[i], day);
  }
  return QJsonObject{
      {"schedule", week},
      {"dayEnabled", QJsonObject{{"Sun", false}}},
      {"enabled", true},
      {"oneTime", QJsonArray{QJsonObject{{"atUtc", "2026-12-24T16:00:00.000Z"}, {"action", "on"}, {"enabled", true}},
                             QJsonObject{{"atUtc", "2026-12-31T23:30:00.000Z"}, {"action", "off"}, {"enabled", false}}}}};
}

}  // namespace

void addDemoAutomation(FakeBackend& backend) {
  // Socket plans by "device:socket"; the strip's first socket starts with one.
  auto plans = std::make_shared<QHash<QString, QJsonObject>>();
  plans->insert(QStringLiteral("demo-strip-living:1"), demoLampPlan());
  backend.on("GET", "/schedule/get", [plans](const RecordedRequest& r) {
    // Device and socket form one key, such as "demo-strip-living:1". A socket without a plan gets
    // an empty object.
    const QString key = r.query.queryItemValue("extensionId") + u':' + r.query.queryItemValue("socketId");
    return demoAutomationOk(plans->value(key));
  });
  backend.on("PUT", "/schedule/upsert", [plans](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    // The save calls the device "deviceId" where the read says "extensionId", yet both must build
    // the same key. The socket has to be a JSON string, since toString gives an empty text for a
    // number.
    const QString key = body.value("deviceId").toString() + u':' + body.value("socketId").toString();
    QJsonObject plan = body;
    // The two key fields are removed so that a saved plan has the same shape as the seeded one
    // when it is read back.
    plan.remove("deviceId");
    plan.remove("socketId");
    plans->insert(key, plan);
    return demoAutomationOk(QJsonValue());
  });

  // The TV remote's weekly key plan, kept in its record.
  setDemoRemotePlan(QStringLiteral("demo-tv"), QJsonObject{
      {"enabled", true},
      {"dayEnabled", QJsonObject{{"Sat", true}, {"Sun", true}}},
      {"schedule", QJsonObject{{"Mon", QJsonArray{QJsonObject{{"id", "[#2a001]"}, {"time", "06:45"}, {"key", "POWER"}}}},
                               {"Fri", QJsonArray{QJsonObject{{"id", "[#2a005]"}, {"time", "23:00"}, {"key", "POWER"}},
                                                  QJsonObject{{"id", "[#2b005]"}, {"time", "19:30"}, {"key", "VOL_UP"}}}}}}});
  backend.on("PUT", "/IRSchedule/upsert", [](const RecordedRequest& r) {
    QJsonObject plan = r.json();
    // Taking the id reads it and removes it in one step, so neither it nor the time zone ends up
    // in the remote's record.
    const QString irId = plan.take("irDeviceId").toString();
    plan.remove("timezone");
    // A false result means the remote is unknown; it becomes a 404, so the client does not take
    // the plan for saved.
    if (!setDemoRemotePlan(irId, plan))
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such remote"}}, 404);
    return demoAutomationOk(QJsonValue());
  });
}
