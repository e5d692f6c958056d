// The demo's curtain and garage door as the client reads them: alive and
// just reported on every list (the home screen shows a cover that has not
// reported for a while as offline, whatever its record says), and keeping
// what they are told, which they report on the broker as a live cover does.

#include "support/test_world.h"

#include "demo_covers_infrared.h"

#include "core/shared/services/api/api_client.h"
#include "features/dashboard/presentation/controller/dashboard_records.h"
#include "features/dashboard/presentation/controller/dashboard_screen_state.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The user signed in and the user who owns the demo covers must be the same id, or the lists read
// through the client would not be theirs.
class DemoCoversTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("demo-user"));
    // The callback takes the place of the broker: each report is kept as "id/topic" with its
    // reading, in the order sent.
    addDemoCoversAndRemotes(backend, QStringLiteral("demo-user"),
                            [this](const QString& id, const QString& topic, const QJsonObject& reading) {
                              reports.append({id + u'/' + topic, reading});
                            });
  }
  // Reads through the real client, so the records pass the same path as in the app. A failed call
  // becomes an empty list, which fails the count, and value(0) then gives an empty object instead
  // of reading out of range.
  QJsonObject only(const QString& resource, const QString& listKey) {
    const QString user = QStringLiteral("demo-user");
    const QList<QJsonObject> records = runTask(ApiClient::getCoversByUser(user, resource, listKey)).value_or(QList<QJsonObject>());
    EXPECT_EQ(records.size(), 1) << resource.toStdString();
    return records.value(0);
  }

  QList<std::pair<QString, QJsonObject>> reports;
};

}  // namespace

TEST_F(DemoCoversTest, TheCurtainAndTheGarageDoorAreAliveAndJustReported) {
  for (const auto& [resource, listKey] : {std::pair{"Curtain", "curtains"}, std::pair{"GarageDoor", "garageDoors"}}) {
    SCOPED_TRACE(resource);
    const QJsonObject record = only(QString::fromLatin1(resource), QString::fromLatin1(listKey));
    EXPECT_TRUE(DashboardRecords::recordAlive(record));
    const std::optional<QDateTime> reported = DashboardRecords::parseTimestamp(record);
    ASSERT_TRUE(reported) << "no time of the last report: the home screen shows it offline";
    // The absolute value also rejects a report time too far in the future.
    EXPECT_LE(std::abs(reported->msecsTo(QDateTime::currentDateTimeUtc())), DashboardScreenState::freshnessMs);
  }
  EXPECT_LT(kDemoCoverReportMs, DashboardScreenState::freshnessMs) << "the covers report before they go stale";
}

TEST_F(DemoCoversTest, ACommandIsKeptAndReported) {
  const QString user = QStringLiteral("demo-user");
  const QString garage = QStringLiteral("GarageDoor");
  const QString garageId = QStringLiteral("garageDoorId");
  const QString door = QStringLiteral("demo-garage");
  // The door starts out obstructed, so the false found after the command is a change the command
  // made.
  EXPECT_TRUE(only(garage, "garageDoors").value("lastObstruction").toBool());
  runTask(ApiClient::coverSetPosition(garage, garageId, user, door, 30));
  QJsonObject record = only(garage, "garageDoors");
  EXPECT_EQ(record.value("lastPosition").toInt(), 30);
  EXPECT_EQ(record.value("lastTarget").toInt(), 30);
  EXPECT_FALSE(record.value("lastObstruction").toBool()) << "the door moved";
  // Exactly one report although the list has been read twice by now: reading a cover reports
  // nothing.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports.first().first, "demo-garage/garagedoor");
  EXPECT_EQ(reports.first().second.value("position").toInt(), 30);

  const QString curtain = QStringLiteral("Curtain");
  const QString curtainId = QStringLiteral("curtainId");
  const QString lounge = QStringLiteral("demo-curtain");
  const QString openCommand = QStringLiteral("open");
  // The demo cover has no travel time: opening puts it at 100 and "open" at once, with no
  // "opening" between.
  runTask(ApiClient::coverCommand(curtain, curtainId, openCommand, user, lounge));
  record = only(curtain, "curtains");
  EXPECT_EQ(record.value("lastPosition").toInt(), 100);
  EXPECT_EQ(record.value("lastState").toString(), "open");
  ASSERT_EQ(reports.size(), 2);
  EXPECT_EQ(reports.last().first, "demo-curtain/curtain");
  EXPECT_EQ(reports.last().second.value("state").toString(), "open");
  // Still the 30 set above, so the two covers keep separate records behind the shared command
  // handling.
  EXPECT_EQ(only(garage, "garageDoors").value("lastPosition").toInt(), 30) << "the other cover stays";
}
