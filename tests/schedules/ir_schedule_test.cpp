// An infrared device's weekly key plan against the fake backend: the device
// and its stored plan, adding to day sets, the typed time, the body sent,
// the question before replacing a plan that could not be read, and the
// error line.

#include "schedule_world.h"

#include "features/devices/domain/socket_schedule.h"

#include <QJsonDocument>

#include <functional>
#include <vector>

using namespace SocketSchedule;

namespace {

// Runs an infrared remote's controller against the fake backend and records what it asks and
// shows. A test opens a remote, edits the plan through the controller and saves; it then reads the
// outcome from the recorded requests, replaceQuestions and shown.
class IRScheduleTest : public ScheduleWorld {
protected:
  // The reply is registered before init, because init is what sends the GET. Opening a second
  // remote registers the route again, and the newer device is the one that gets loaded. The wait
  // uses EXPECT_TRUE since a gtest ASSERT cannot stand in a function that returns a value.
  IRActionsController* openRemote(const QJsonObject& device, const QVariant& arguments = QVariantMap{{"irId", "tv-1"}}) {
    backend.on("GET", "/IR/device", envelope(device));
    auto* c = new IRActionsController(irPrompts(), &owner);
    c->init(arguments);
    EXPECT_TRUE(waitFor([c] { return !c->loading(); }));
    return c;
  }
  IRActionsPrompts irPrompts() {
    IRActionsPrompts p;
    // The count goes up before the answer is given, so a refused replacement is counted too.
    // replaceAnswer is read at the moment of asking, which lets a test change it between two
    // saves.
    p.confirmReplace = [this]() -> QCoro::Task<bool> {
      ++replaceQuestions;
      co_return replaceAnswer;
    };
    p.showMessage = [this](QString text) { shown.append({text, false}); };
    return p;
  }
  // A test that expects a save to succeed calls this first. Called after a failing reply was
  // registered for the same route, it takes that reply's place.
  void acceptIrUpserts() { backend.on("PUT", "/IRSchedule/upsert", envelope(QJsonValue())); }

  // Parent of the controllers. As a member of the derived fixture it is destroyed before the base
  // fixture's members, so the controllers go first.
  QObject owner;
  bool replaceAnswer = true;
  int replaceQuestions = 0;
};

// Keeps the controller's own order, so comparing the list checks sorting and the number of slots
// as well as the contents.
QStringList entries(const IRActionsController* c, const QString& day) {
  QStringList out;
  for (const Held& h : c->day(day)) out.append(text(h.record, "time") + u' ' + text(h.record, "key"));
  return out;
}

// Holds keys but no schedule, so a first save from this device has to ask before replacing.
const QJsonObject kTv{{"label", "Living TV"}, {"Keys", QJsonArray{"POWER", "VOL_UP"}}};

}  // namespace

TEST_F(IRScheduleTest, WithoutKeysASlotSendsPowerAndEverydayAfterWeekdaysAddsTheWeekend) {
  IRActionsController* c = openRemote(QJsonObject{});
  EXPECT_EQ(backend.requestsTo("/IR/device").first().query.toString(), "id=tv-1");
  EXPECT_EQ(c->label(), "IR Device");
  EXPECT_TRUE(c->keys().isEmpty());
  EXPECT_EQ(c->key(), "power");
  // The untouched form adds 08:00 on Monday to Friday. The second call finds the same time and key
  // on each of those days and adds nothing.
  c->addSlot();
  c->addSlot();
  for (const char* day : {"Mon", "Tue", "Wed", "Thu", "Fri"}) EXPECT_EQ(entries(c, day), QStringList{"08:00 power"});
  EXPECT_TRUE(c->day("Sat").isEmpty());
  c->setAllDays(true);
  EXPECT_TRUE(c->addsEveryday());
  // All seven days are chosen now, but the five weekdays already hold 08:00 power, so just
  // Saturday and Sunday gain a slot.
  c->addSlot();
  EXPECT_EQ(entries(c, "Mon"), QStringList{"08:00 power"});
  EXPECT_EQ(entries(c, "Sat"), QStringList{"08:00 power"});
  EXPECT_EQ(entries(c, "Sun"), QStringList{"08:00 power"});
  EXPECT_NE(text(c->day("Sat").first().record, "id"), text(c->day("Sun").first().record, "id"));

  IRActionsController* tv = openRemote(kTv);
  EXPECT_EQ(tv->label(), "Living TV");
  EXPECT_EQ(tv->keys(), (QStringList{"POWER", "VOL_UP"}));
  EXPECT_EQ(tv->key(), "POWER");
}

TEST_F(IRScheduleTest, TypedTimesAreCheckedAndWrittenZeroPadded) {
  // An empty optional means refused. The hour may have one digit but the minute needs two: "7:30"
  // becomes "07:30" while "7:5" is refused. Spaces around the text are dropped, a space inside it
  // is not accepted. The two very long texts must be refused as well.
  const std::vector<std::pair<QString, std::optional<QString>>> cases = {
      {"7:30", "07:30"}, {"07:30", "07:30"}, {"23:59", "23:59"}, {"0:00", "00:00"}, {"24:00", std::nullopt},
      {"7:60", std::nullopt}, {"7:5", std::nullopt}, {"730", std::nullopt}, {"", std::nullopt}, {"a:bc", std::nullopt},
      {"123:00", std::nullopt}, {" 7:30 ", "07:30"},
      // The reader's digits: Arabic-Indic, Persian, full-width with the full-width colon.
      {"١٢:٣٠", "12:30"}, {"۷:۰۵", "07:05"}, {"１２：３０", "12:30"}, {"٢٥:٠٠", std::nullopt},
      // Numbers that are not a time of day, and text around one.
      {"1,5", std::nullopt}, {"1.5", std::nullopt}, {"7:3,0", std::nullopt}, {"-7:30", std::nullopt}, {"+7:30", std::nullopt},
      {"7 :30", std::nullopt}, {"7:30:00", std::nullopt}, {"😀7:30", std::nullopt}, {QString(10000, u'7'), std::nullopt},
      {QStringLiteral("7:30") + QString(10000, u'0'), std::nullopt}};
  for (const auto& [typed, written] : cases) {
    SCOPED_TRACE(typed.toStdString());
    EXPECT_EQ(IRActionsController::normalizedTime(typed), written);
  }
  IRActionsController* c = openRemote(kTv);
  // The bad time is accepted by the setter but blocks adding, and addSlot has to refuse by itself
  // even when canAdd was ignored.
  c->setTime("25:00");
  EXPECT_FALSE(c->canAdd());
  c->addSlot();
  EXPECT_TRUE(c->day("Mon").isEmpty());
  // The later time goes in first, so a list that merely kept the order of adding would fail the
  // check below.
  c->setTime("10:00");
  c->addSlot();
  c->setTime("7:30");
  EXPECT_TRUE(c->canAdd());
  c->addSlot();
  EXPECT_EQ(entries(c, "Mon"), (QStringList{"07:30 POWER", "10:00 POWER"})) << "sorted as times";
}

TEST_F(IRScheduleTest, TheBodyIsThePlanInItsKeyOrder) {
  acceptIrUpserts();
  IRActionsController* c = openRemote(kTv);
  c->setAllDays(true);
  c->setKey("VOL_UP");
  c->addSlot();
  // Switching a day off changes its flag alone. Sunday's slot stays in the plan and is still sent.
  c->setDayEnabled("Sun", false);
  c->setEnabled(false);
  // Slots are addressed by their row number, not by their position in the day, so it is read
  // before the removal.
  const auto removed = c->day("Tue").first().row;
  c->removeSlot("Tue", removed);
  runTask(c->save());
  ASSERT_EQ(replaceQuestions, 1);
  const auto sent = backend.requestsTo("/IRSchedule/upsert");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().method, "PUT");
  EXPECT_EQ(sent.first().query.toString(), "userId=u1");
  // The body is compared as text because key order is part of the check; parsing it into a
  // QJsonObject would lose that order.
  QString expected = R"({"irDeviceId":"tv-1","enabled":false,)"
                     R"("dayEnabled":{"Mon":true,"Tue":true,"Wed":true,"Thu":true,"Fri":true,"Sat":true,"Sun":false},"schedule":{)";
  // Slot ids are made at run time, so they are read back from the controller. Tuesday lost its
  // slot and must still appear, as an empty list.
  for (const QString& day : dayKeys()) {
    if (day != "Mon") expected += u',';
    expected += u'"' + day + QStringLiteral("\":");
    expected += day == "Tue" ? QStringLiteral("[]")
                             : QStringLiteral(R"([{"id":"%1","time":"08:00","key":"VOL_UP"}])").arg(text(c->day(day).first().record, "id"));
  }
  expected += R"(},"timezone":"CET"})";
  EXPECT_EQ(QString::fromUtf8(sent.first().body), expected);
  EXPECT_EQ(shown.last(), (Shown{"Saved schedule", false}));
}

TEST_F(IRScheduleTest, AStoredPlanIsShownAndSavedWithoutAQuestion) {
  acceptIrUpserts();
  QJsonObject device = kTv;
  // The two slots differ in key spelling and stand out of order. "9:05" has to come back padded as
  // "09:05" and behind 06:00.
  device.insert("Schedule", QJsonObject{{"Mon", QJsonArray{QJsonObject{{"Id", "[#0000f]"}, {"Time", "9:05"}, {"Key", "POWER"}},
                                                          QJsonObject{{"id", "[#00001]"}, {"time", "06:00"}, {"key", "VOL_UP"}}}}});
  // Saturday's switch is given as the text "false" and must still count as off.
  device.insert("DayEnabled", QJsonObject{{"Sat", "false"}});
  device.insert("Enabled", true);
  IRActionsController* c = openRemote(device);
  EXPECT_TRUE(c->holdsStoredPlan());
  EXPECT_EQ(entries(c, "Mon"), (QStringList{"06:00 VOL_UP", "09:05 POWER"}));
  EXPECT_FALSE(c->dayEnabled("Sat"));
  runTask(c->save());
  EXPECT_EQ(replaceQuestions, 0);
  const QJsonObject body = QJsonDocument::fromJson(lastBody("/IRSchedule/upsert")).object();
  EXPECT_EQ(body["schedule"]["Mon"].toArray().size(), 2) << "what was stored goes back with the save";
  EXPECT_EQ(body["dayEnabled"]["Sat"], false);

  QJsonObject partial = kTv;
  partial.insert("schedule", QJsonObject{});
  IRActionsController* unknown = openRemote(partial);
  EXPECT_FALSE(unknown->holdsStoredPlan()) << "a plan needs its day and master switches too";
}

TEST_F(IRScheduleTest, WithoutAStoredPlanTheFirstSaveAsksAndNoSendsNothing) {
  acceptIrUpserts();
  IRActionsController* c = openRemote(kTv);
  c->addSlot();
  // A refusal is counted as a question but must leave the backend without a request.
  replaceAnswer = false;
  runTask(c->save());
  EXPECT_EQ(replaceQuestions, 1);
  EXPECT_TRUE(backend.requestsTo("/IRSchedule/upsert").isEmpty());
  replaceAnswer = true;
  // The first of these saves asks and is accepted, the second does not ask: 1 + 1 + 0 gives two
  // questions, and two requests are sent.
  runTask(c->save());
  runTask(c->save());
  EXPECT_EQ(replaceQuestions, 2) << "asked once more, then the plan on screen is the stored one";
  EXPECT_EQ(backend.requestsTo("/IRSchedule/upsert").size(), 2);
}

TEST_F(IRScheduleTest, TheErrorLineFollowsTheLastSave) {
  IRActionsController* c = openRemote(kTv);
  // Signing out after the load leaves a usable controller without a user. The missing user must be
  // noticed before the replace question is asked.
  runTask(AuthStorage::clear());
  runTask(c->save());
  EXPECT_EQ(c->error(), IRActionsError::notLoggedIn);
  EXPECT_EQ(replaceQuestions, 0);
  EXPECT_TRUE(backend.requestsTo("/IRSchedule/upsert").isEmpty()) << "nothing is sent without a user";

  signIn();
  backend.on("PUT", "/IRSchedule/upsert", FakeReply::json(QJsonObject{{"success", false}, {"message", "No"}}, 500));
  runTask(c->save());
  EXPECT_EQ(c->error(), IRActionsError::saveFailed);
  acceptIrUpserts();
  runTask(c->save());
  EXPECT_FALSE(c->error()) << "a successful save clears the error";
  EXPECT_EQ(shown.last(), (Shown{"Saved schedule", false}));

  // openRemote is not used here because it would register a good reply. The argument is also a
  // bare string instead of the map used elsewhere.
  backend.on("GET", "/IR/device", failure());
  auto* failed = new IRActionsController(irPrompts(), &owner);
  failed->init(QVariant(QStringLiteral("tv-1")));
  ASSERT_TRUE(waitFor([failed] { return !failed->loading(); }));
  EXPECT_EQ(failed->irId(), "");
  EXPECT_EQ(failed->error(), IRActionsError::loadFailed);
  EXPECT_EQ(failed->key(), "power");
}
