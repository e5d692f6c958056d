// A socket's plan against the fake backend: the opening loads and how they
// meet the user's edits, the upsert's bytes, clear-all, the save outcomes,
// copy and paste, and rows that share an id.

#include "schedule_world.h"

#include "core/services/session/user_data_cleanup.h"
#include "core/shared/services/storage/preferences.h"
#include "features/devices/domain/socket_schedule.h"

#include <QJsonDocument>

#include <functional>
#include <vector>

using namespace SocketSchedule;

namespace {

// Deliberately uneven stored data: an action written Off, enabled as the text "false", a one-time
// entry with its moment under DateTime and no real date in it, and only Sunday named in
// dayEnabled. The first test shows the form in which each of these is sent back.
const char* kStoredPlan = R"({
  "schedule": {"Mon": [{"id": "[#00001]", "time": "08:00", "action": "on", "enabled": true}],
               "Fri": [{"id": "[#00002]", "time": "21:00", "action": "Off", "enabled": "false"}]},
  "dayEnabled": {"Sun": false},
  "enabled": true,
  "oneTime": [{"id": "o1", "DateTime": "not a date", "action": "off", "enabled": true}]})";

// Works on the controller without a page. A test sets the backend's answer, gets a controller from
// openSocket, runs its tasks to their end, and checks the plan, the requests received or the
// messages shown. The local copy and the clipboard are plain Preferences entries, so tests write
// them directly under their keys.
class ScheduleSyncTest : public ScheduleWorld {};


}  // namespace

// Saves the same plan at a winter and a summer date. Only the zone's name may differ between the
// two bodies.
TEST_F(ScheduleSyncTest, TheUpsertCarriesTheWholePlanInItsKeyOrderWithTheZonesName) {
  serveSchedule(kStoredPlan);
  acceptUpserts();
  DeviceActionsController* c = openSocket();
  const auto reads = backend.requestsTo("/schedule/get");
  ASSERT_EQ(reads.size(), 1);
  EXPECT_EQ(reads.first().query.toString(), "userId=u1&extensionId=strip-1&socketId=2");
  ASSERT_EQ(times(c->day("Mon")), QStringList{"08:00 on"});
  // Taking in a loaded plan does not count as an edit.
  EXPECT_FALSE(c->dirty());

  struct Case {
    QDateTime now;
    const char* zone;
  };
  for (const Case& when : {Case{QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC), "CET"},
                           Case{QDateTime(QDate(2026, 7, 15), QTime(9, 0), Qt::UTC), "CEST"}}) {
    SCOPED_TRACE(when.zone);
    clock.setNowUtc(when.now);
    signIn();  // a token that is fresh at that date
    c->setDayEnabled("Sun", false);  // unchanged, but it makes Save possible
    runTask(c->save());
    // Requests pile up over both passes, so the last one belongs to this save.
    const auto sent = backend.requestsTo("/schedule/upsert");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().method, "PUT");
    EXPECT_EQ(sent.last().query.toString(), "userId=u1");
    // Compared as text, since comparing parsed objects would not notice a changed key order. The
    // stored Off goes out as off, the text "false" as a boolean, the missing days as true, and the
    // one-time entry without its id and with its unreadable moment under atUtc.
    EXPECT_EQ(QString::fromUtf8(sent.last().body),
              QStringLiteral(
                  R"({"deviceId":"strip-1","socketId":"2","enabled":true,)"
                  R"("dayEnabled":{"Mon":true,"Tue":true,"Wed":true,"Thu":true,"Fri":true,"Sat":true,"Sun":false},)"
                  R"("schedule":{"Mon":[{"id":"[#00001]","time":"08:00","action":"on","enabled":true}],"Tue":[],"Wed":[],)"
                  R"("Thu":[],"Fri":[{"id":"[#00002]","time":"21:00","action":"off","enabled":false}],"Sat":[],"Sun":[]},)"
                  R"("oneTime":[{"atUtc":"not a date","action":"off","enabled":true}],"timezone":"%1"})")
                  .arg(QLatin1String(when.zone)));
  }
}

TEST_F(ScheduleSyncTest, AnEmptyAnswerKeepsTheLocalCopysPlanAndTheMasterSwitch) {
  // The key is made of the device id and the socket id. The slot has no action, and the expected
  // 06:30 on shows that it is read as on.
  Preferences::instance().setString("schedule:strip-1:2", R"({"Tue":[{"id":"t","time":"06:30"}]})");
  backend.on("GET", "/schedule/get", envelope(QJsonObject()));
  DeviceActionsController* c = openSocket();
  EXPECT_EQ(times(c->day("Tue")), QStringList{"06:30 on"});
  EXPECT_TRUE(c->enabled());
  EXPECT_FALSE(c->dirty());

  // This answer has no schedule, but one key is enough to make it non-empty, so Tuesday's locally
  // stored slot goes.
  backend.on("GET", "/schedule/get", envelope(QJsonObject{{"enabled", false}}));
  DeviceActionsController* second = openSocket();
  EXPECT_TRUE(second->day("Tue").isEmpty()) << "a non-empty answer replaces the local copy whole";
  EXPECT_FALSE(second->enabled());
}

TEST_F(ScheduleSyncTest, ALocalCopyThatAnswersAfterTheBackendIsDropped) {
  serveSchedule(kStoredPlan);
  DeviceActionsController* c = openSocket();
  ASSERT_EQ(times(c->day("Mon")), QStringList{"08:00 on"});
  // The copy is written after the backend's plan is in place and then loaded by hand, which gives
  // the late arrival without depending on timing.
  Preferences::instance().setString("schedule:strip-1:2", R"({"Mon":[{"id":"old","time":"05:00"}]})");
  runTask(c->loadFromStorage());
  EXPECT_EQ(times(c->day("Mon")), QStringList{"08:00 on"});
}

TEST_F(ScheduleSyncTest, ASlowOpeningAnswerKeepsTheUsersEditsButPullToRefreshReplacesThem) {
  backend.on("GET", "/schedule/get",
             envelope(QJsonDocument::fromJson(QByteArray(kStoredPlan)).object()).after(Millis(2000)));
  // The false argument returns before the load has ended, so the test can edit while the answer is
  // still on its way.
  DeviceActionsController* c = openSocket(socketArguments(), false);
  ASSERT_TRUE(backend.waitForRequest("/schedule/get"));
  c->addSlotForDay("Wed");
  // The delay runs on the test clock, so the answer comes exactly here, after the edit.
  clock.advance(Millis(2000));
  ASSERT_TRUE(waitFor([c] { return !c->loading(); }));
  EXPECT_EQ(times(c->day("Wed")), QStringList{"08:00 on"});
  // The late answer is dropped whole and not merged: Monday's stored slot does not appear beside
  // the user's Wednesday one.
  EXPECT_TRUE(c->day("Mon").isEmpty());
  EXPECT_TRUE(c->dirty());

  backend.on("GET", "/schedule/get", envelope(QJsonDocument::fromJson(QByteArray(kStoredPlan)).object()));
  // A refresh is the user's own request for the stored plan, so here the answer wins and the
  // unsaved slot is lost.
  runTask(c->refresh());
  EXPECT_TRUE(c->day("Wed").isEmpty());
  EXPECT_EQ(times(c->day("Mon")), QStringList{"08:00 on"});
  EXPECT_FALSE(c->dirty());

  c->addSlotForDay("Wed");
  backend.on("GET", "/schedule/get", failure());
  runTask(c->refresh());
  EXPECT_TRUE(c->dirty()) << "a failed refresh keeps the changes";
  EXPECT_EQ(times(c->day("Wed")), QStringList{"08:00 on"});
}

TEST_F(ScheduleSyncTest, AnEditMadeDuringASaveKeepsSaveEnabled) {
  backend.on("PUT", "/schedule/upsert", envelope(QJsonValue()).after(Millis(1000)));
  DeviceActionsController* c = openSocket();
  c->addSlotForDay("Mon");
  // Started without waiting, so that the next edit falls between the sending of the body and its
  // answer.
  fireAndForget(c->save(), "test.save");
  ASSERT_TRUE(backend.waitForRequest("/schedule/upsert"));
  EXPECT_FALSE(c->canSave());
  c->addSlotForDay("Tue");
  // Lets the delayed answer arrive. It confirms only what was sent, so it must not mark Tuesday's
  // later slot as saved.
  clock.advance(Millis(1000));
  ASSERT_TRUE(waitFor([c] { return !c->saving(); }));
  EXPECT_TRUE(c->dirty()) << "Tuesday's slot was not in the body";
  EXPECT_TRUE(c->canSave());
  EXPECT_FALSE(lastBody().contains("\"Tue\":[{"));

  acceptUpserts();
  runTask(c->save());
  EXPECT_FALSE(c->dirty());
}

TEST_F(ScheduleSyncTest, ClearAllThenSaveSendsAnEmptyPlanWithTheMasterSwitchAsItWas) {
  serveSchedule(kStoredPlan);
  acceptUpserts();
  // Gives clearAll a local copy to remove. Without it the later check that the key is gone would
  // prove nothing.
  Preferences::instance().setString("schedule:strip-1:2", "{}");
  DeviceActionsController* c = openSocket();
  c->setEnabled(false);
  // Sets the answer to the confirmation question: first no, then yes. Both calls must ask, which
  // the count of two confirms.
  clearAnswer = false;
  runTask(c->clearAll());
  EXPECT_EQ(times(c->day("Mon")), QStringList{"08:00 on"}) << "no keeps the plan";
  clearAnswer = true;
  runTask(c->clearAll());
  EXPECT_EQ(clearQuestions, 2);
  EXPECT_FALSE(Preferences::instance().contains("schedule:strip-1:2"));
  EXPECT_TRUE(backend.requestsTo("/schedule/upsert").isEmpty()) << "clearing sends nothing";
  runTask(c->save());
  const QJsonObject body = QJsonDocument::fromJson(lastBody()).object();
  EXPECT_EQ(body.value("enabled"), false);
  EXPECT_EQ(body.value("oneTime").toArray(), QJsonArray());
  // Every day is checked, because clearing also resets the day switches: Sunday was stored as
  // false and is sent as true.
  for (const QString& day : dayKeys()) {
    EXPECT_EQ(body.value("schedule")[day].toArray(), QJsonArray()) << day.toStdString();
    EXPECT_EQ(body.value("dayEnabled")[day], true) << day.toStdString();
  }
}

TEST_F(ScheduleSyncTest, TheFourSaveOutcomes) {
  DeviceActionsController* c = openSocket();
  struct Case {
    const char* label;
    std::function<void()> arrange;
    Shown expected;
    bool dirtyAfter;
  };
  // Each row gives the backend's behaviour, the message with its error flag, and whether changes
  // stay unsaved. The signed-out case is last because it clears the login that the others need.
  const std::vector<Case> cases = {
      {"the server's message", [this] { acceptUpserts("Stored for later"); }, {"Stored for later", false}, false},
      {"no message", [this] { acceptUpserts(); }, {"Schedule saved", false}, false},
      {"a REST failure's message in red",
       [this] {
         backend.on("PUT", "/schedule/upsert",
                    FakeReply::json(QJsonObject{{"success", false}, {"message", "Socket is busy"}}, 400));
       },
       {"Socket is busy", true}, true},
      {"a rate limit", [this] { backend.on("PUT", "/schedule/upsert", FakeReply::raw(429).withHeader("Retry-After", "5")); },
       {"Failed to save schedule", true}, true},
      {"nobody signed in",
       [this] {
         acceptUpserts();
         runTask(AuthStorage::clear());
       },
       {"Failed to save schedule", true}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // Counts as an edit even when the value stays the same, so each case starts with something to
    // save.
    c->setEnabled(true);
    // Emptied for each case, so a message left from the previous one cannot pass for this one's.
    shown.clear();
    k.arrange();
    runTask(c->save());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), k.expected);
    EXPECT_EQ(c->dirty(), k.dirtyAfter);
    EXPECT_FALSE(c->saving());
  }
}

TEST_F(ScheduleSyncTest, PastedSlotsGetNewIdsInClipboardOrder) {
  DeviceActionsController* c = openSocket();
  c->setAddAction("off");
  // Puts a slot into Monday, so that the paste of an empty day below has something to remove.
  c->addSlotForDay("Mon");
  ASSERT_EQ(c->day("Mon").size(), 1);
  // Holds two slots with the same id, an action in capitals, a slot without an action and a number
  // that is no slot. The first is pasted as off and the second as on, and the number is skipped,
  // so two slots remain.
  Preferences::instance().setString(
      "scheduleClipboard",
      R"({"from":"Mon","slots":[{"id":"k","time":"22:00","action":"OFF"},{"id":"k","time":"06:00","enabled":false},7]})");
  c->pasteDay("Thu");
  const DaySlots& thu = c->day("Thu");
  EXPECT_EQ(times(thu), (QStringList{"22:00 off", "06:00 on"})) << "clipboard order, not sorted";
  ASSERT_EQ(thu.size(), 2);
  EXPECT_NE(text(thu[0].record, "id"), "k");
  EXPECT_NE(text(thu[0].record, "id"), text(thu[1].record, "id"));
  EXPECT_FALSE(flag(thu[1].record, "enabled"));

  c->copyDay("Wed");
  c->pasteDay("Mon");
  EXPECT_TRUE(c->day("Mon").isEmpty()) << "an empty day copied empties the target";
  const DaySlots before = c->day("Thu");
  // Here slots is a text and not a list. Unlike the empty day above, this must leave the target as
  // it is.
  Preferences::instance().setString("scheduleClipboard", R"({"slots":"no"})");
  c->pasteDay("Thu");
  EXPECT_EQ(times(c->day("Thu")), times(before)) << "a broken clipboard is ignored";
}

TEST_F(ScheduleSyncTest, RowsThatShareAnIdAreChangedAndRemovedOneAtATime) {
  serveSchedule(R"({"schedule": {"Mon": [{"id": "[#0000a]", "time": "07:00", "action": "on"},
                                          {"id": "[#0000a]", "time": "09:00", "action": "on"}]}})");
  DeviceActionsController* c = openSocket();
  ASSERT_EQ(c->day("Mon").size(), 2);
  // Each slot has a row number apart from its stored id. Changes and removals go by that number,
  // which is what tells these two slots apart.
  const quint64 second = c->day("Mon")[1].row;
  OrderedJson off = OrderedJson::object();
  off["enabled"] = false;
  c->updateSlot("Mon", second, off);
  EXPECT_TRUE(flag(c->day("Mon")[0].record, "enabled"));
  EXPECT_FALSE(flag(c->day("Mon")[1].record, "enabled"));
  // The same number still finds the slot after the update above.
  c->removeSlot("Mon", second);
  EXPECT_EQ(times(c->day("Mon")), QStringList{"07:00 on"});
}

TEST_F(ScheduleSyncTest, BadArgumentsLoadAndSaveNothing) {
  // No arguments, a text in place of a map, and a map without a socket id. None of them names a
  // socket, so even an edit followed by a save must send nothing.
  for (const QVariant& arguments : {QVariant(), QVariant(QStringLiteral("strip-1")), QVariant(QVariantMap{{"deviceId", "d"}})}) {
    DeviceActionsController* c = openSocket(arguments);
    c->addSlotForDay("Mon");
    runTask(c->save());
  }
  EXPECT_TRUE(backend.requestsTo("/schedule/get").isEmpty());
  EXPECT_TRUE(backend.requestsTo("/schedule/upsert").isEmpty());
}

TEST_F(ScheduleSyncTest, SignOutsPurgeLeavesNoScheduleCopies) {
  Preferences::instance().setString("schedule:strip-1:2", "{}");
  // A copy for another device, which shows that the purge goes by the key's prefix and not only by
  // the socket that is open.
  Preferences::instance().setString("schedule:other:1", "{}");
  DeviceActionsController* c = openSocket();
  c->copyDay("Mon");
  ASSERT_TRUE(Preferences::instance().contains("scheduleClipboard"));
  runTask(UserDataCleanup::purge(QStringLiteral("u1")));
  EXPECT_TRUE(Preferences::instance().keysWithPrefix("schedule:").isEmpty());
  // Checked apart, because scheduleClipboard has no colon after schedule and the prefix search
  // above does not cover it.
  EXPECT_FALSE(Preferences::instance().contains("scheduleClipboard"));
}
