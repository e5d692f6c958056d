// Editing a socket's week and its one-time switchings: duplicates, the
// master switch, everyday rows, ordering, the add forms' choices, and the
// one-time box's instants.

#include "schedule_world.h"

#include "core/shared/utils/clock_text.h"
#include "features/devices/domain/socket_schedule.h"

#include <QSet>

#include <functional>
#include <vector>

using namespace SocketSchedule;

namespace {

// Edits a plan through the controller and reads it back by day, as flat rows and through dirty().
// Pickers and sheets are answered from sheetAnswer, pickedTime and pickedDate, which must be set
// before the call that opens them; what was asked is logged in sheets, timeAsks and dateAsks.
// blank() gives an empty plan, while serveSchedule followed by openSocket gives a stored one.
class ScheduleEditorTest : public ScheduleWorld {
protected:
  // A plan made through the controller itself, nothing loaded.
  DeviceActionsController* blank() { return openSocket(QVariant()); }
};

// A time and action held by all seven days comes out as one "Everyday" row, so this shows the
// folded view, not the stored slots.
QStringList rowsOf(const DeviceActionsController* c) {
  QStringList out;
  for (const FlatRow& r : c->flatSchedule()) out.append(r.day + u' ' + text(r.slot, "time") + u' ' + text(r.slot, "action"));
  return out;
}



}  // namespace

TEST_F(ScheduleEditorTest, AddingFollowsTheDuplicateRules) {
  DeviceActionsController* c = blank();
  ASSERT_TRUE(c->addSlotWith("Tue", QTime(8, 0), "on"));
  // Six days gain the slot and Tuesday keeps the one it had: 1 + 6 = 7.
  c->addSlotForDay(everyday());
  EXPECT_EQ(slotCount(c), 7) << "Tuesday already held 08:00 on";
  QSet<QString> ids;
  for (const DaySlots& d : c->schedule()) ids.insert(text(d.first().record, "id"));
  EXPECT_EQ(ids.size(), 7) << "every day's slot has its own id";
  EXPECT_EQ(rowsOf(c), QStringList{"Everyday 08:00 on"});

  c->setAddAction("off");
  // Slots are duplicates when both time and action match, so Monday takes 08:00 off beside 08:00
  // on. The everyday row survives, since it is formed per time and action.
  c->addSlotForDay("Mon");
  EXPECT_EQ(times(c->day("Mon")), (QStringList{"08:00 on", "08:00 off"})) << "same time, other action";
  EXPECT_EQ(rowsOf(c), (QStringList{"Everyday 08:00 on", "Mon 08:00 off"}));

  // A one-day duplicate on a plan that has no unsaved change leaves Save as it was.
  serveSchedule(R"({"schedule":{"Wed":[{"id":"w","time":"08:00","action":"on"}]}})");
  DeviceActionsController* loaded = openSocket();
  ASSERT_FALSE(loaded->dirty());
  // The untouched form stands at 08:00 on, exactly what Wednesday already holds.
  loaded->addSlotForDay("Wed");
  EXPECT_FALSE(loaded->dirty());
  EXPECT_EQ(loaded->day("Wed").size(), 1);
}

TEST_F(ScheduleEditorTest, WithTheMasterSwitchOffAddsAreRefusedButEverydayRowsStillWork) {
  DeviceActionsController* c = blank();
  // The seven slots go in while the switch is still on, as later adds are refused.
  c->addSlotForDay(everyday());
  c->setEnabled(false);
  // 09:15 is not in the plan yet, so a sheet answer that got through would raise the count to
  // eight. The everyday edit further down uses the same answer.
  sheetAnswer = ScheduleSheetResult{QTime(9, 15), "on"};
  struct Case {
    const char* label;
    std::function<void()> act;
  };
  const std::vector<Case> refused = {
      {"the simple form", [c] { c->addSlotForDay("Mon"); }},
      {"the simple form, every day", [c] { c->addSlotForDay(everyday()); }},
      {"the advanced form", [c] { c->addSlot(); }},
      {"the add-to-day sheet", [c] { runTask(c->addSlotForDaySheet("Sat")); }},
      {"a slot's own change", [c] { c->removeSlot("Mon", c->day("Mon").first().row); }},
  };
  // With "off" chosen, the simple form's adds would not be duplicates of 08:00 on. An unchanged
  // count therefore shows the refusal and not the duplicate rule.
  c->setAddAction("off");
  for (const Case& k : refused) {
    SCOPED_TRACE(k.label);
    k.act();
    EXPECT_EQ(slotCount(c), 7);
  }
  EXPECT_EQ(sheets.size(), 1) << "the sheet still opens";

  // Everyday rows are addressed by "time|action". That key changes when the row moves, which is
  // why the removal at the end has to use 09:15.
  c->toggleEveryday("08:00|on");
  EXPECT_EQ(c->everydayState("08:00|on"), DeviceActionsController::EverydayState::none);
  runTask(c->editEverydaySheet("08:00|on"));
  EXPECT_EQ(rowsOf(c), QStringList{"Everyday 09:15 on"});
  c->removeEveryday("09:15|on");
  EXPECT_EQ(slotCount(c), 0);
}

TEST_F(ScheduleEditorTest, TheEverydayBoxCyclesThroughItsThreeStates) {
  DeviceActionsController* c = blank();
  c->addSlotForDay(everyday());
  // The patch carries just the field to change; the slot's time and action stay, so it still
  // belongs to the 08:00|on row.
  OrderedJson off = OrderedJson::object();
  off["enabled"] = false;
  c->updateSlot("Wed", c->day("Wed").first().row, off);
  using S = DeviceActionsController::EverydayState;
  // Six of the seven slots are enabled, which makes the box mixed.
  EXPECT_EQ(c->everydayState("08:00|on"), S::some);
  c->toggleEveryday("08:00|on");
  EXPECT_EQ(c->everydayState("08:00|on"), S::none) << "a mixed box disables every day";
  c->toggleEveryday("08:00|on");
  EXPECT_EQ(c->everydayState("08:00|on"), S::all);
  c->toggleEveryday("08:00|on");
  EXPECT_EQ(c->everydayState("08:00|on"), S::none);
}

TEST_F(ScheduleEditorTest, EverydayMovesMergeAndEditsReorder) {
  DeviceActionsController* c = blank();
  ASSERT_TRUE(c->addSlotWith("Fri", QTime(9, 0), "on"));
  const QString fridayId = text(c->day("Fri").first().record, "id");
  // Friday now holds both 08:00 and 09:00, which makes eight slots in the week.
  c->addSlotForDay(everyday());
  OrderedJson off = OrderedJson::object();
  off["enabled"] = false;
  c->updateSlot("Mon", c->day("Mon").first().row, off);
  const QString mondayId = text(c->day("Mon").first().record, "id");

  // Same time and action as the row itself. Had this been treated as a move, the count or the
  // slots could change.
  sheetAnswer = ScheduleSheetResult{QTime(8, 0), "on"};
  runTask(c->editEverydaySheet("08:00|on"));
  EXPECT_EQ(slotCount(c), 8) << "an unchanged sheet changes nothing";

  // Six days move from 08:00 to 09:00. Friday already has 09:00 on, so its moved slot is dropped
  // and the older one stays, taking the week from eight slots to seven.
  sheetAnswer = ScheduleSheetResult{QTime(9, 0), "on"};
  runTask(c->editEverydaySheet("08:00|on"));
  EXPECT_EQ(times(c->day("Fri")), QStringList{"09:00 on"});
  EXPECT_EQ(text(c->day("Fri").first().record, "id"), fridayId) << "Friday keeps its own slot";
  EXPECT_EQ(text(c->day("Mon").first().record, "id"), mondayId);
  EXPECT_FALSE(flag(c->day("Mon").first().record, "enabled")) << "a moved slot keeps its id and switch";
  EXPECT_EQ(rowsOf(c), QStringList{"Everyday 09:00 on"});

  ASSERT_TRUE(c->addSlotWith("Tue", QTime(7, 0), "on"));
  ASSERT_TRUE(c->addSlotWith("Tue", QTime(12, 0), "off"));
  // The row number belongs to the slot, not to its place. After the edit to 21:30 the slot sorts
  // from first to last and must still answer to the same number.
  const quint64 early = c->day("Tue").first().row;
  sheetAnswer = ScheduleSheetResult{QTime(21, 30), "on"};
  runTask(c->editSlotSheet("Tue", early));
  ASSERT_FALSE(sheets.isEmpty());
  // The sheet has to open with the slot's present time, not with the add form's.
  EXPECT_EQ(sheets.last().time, QTime(7, 0));
  EXPECT_EQ(times(c->day("Tue")), (QStringList{"09:00 on", "12:00 off", "21:30 on"}));
  EXPECT_EQ(c->day("Tue").last().row, early);
}

TEST_F(ScheduleEditorTest, TheSimpleFormsDayChoiceIsKeptAcrossOtherChanges) {
  DeviceActionsController* c = blank();
  EXPECT_EQ(c->simpleDay(), everyday());
  c->setSimpleDay("Wed");
  // The answer the time picker will give. The picker itself must be opened at the form's current
  // time, 08:00, which timeAsks confirms below.
  pickedTime = QTime(6, 45);
  runTask(c->pickAddTime());
  c->setAddAction("off");
  c->setEnabled(true);
  EXPECT_EQ(c->simpleDay(), "Wed");
  c->addSlotForDay(c->simpleDay());
  EXPECT_EQ(slotCount(c), 1);
  EXPECT_EQ(times(c->day("Wed")), QStringList{"06:45 off"});
  EXPECT_EQ(timeAsks, QList<QTime>{QTime(8, 0)});
  // The day set starts as Monday to Friday. Switching a day off and on again appends it, so the
  // list keeps the order of choosing and not that of the week.
  c->toggleAddDay("Mon");
  EXPECT_EQ(c->addDays(), (QStringList{"Tue", "Wed", "Thu", "Fri"}));
  c->toggleAddDay("Mon");
  EXPECT_EQ(c->addDays(), (QStringList{"Tue", "Wed", "Thu", "Fri", "Mon"}));
}

TEST_F(ScheduleEditorTest, OneTimeEntriesAreWrittenInUtcAndShownInLocalTime) {
  DeviceActionsController* c = blank();
  struct Case {
    QDate date;
    const char* utc;
  };
  // The same local 18:30 is one hour ahead of UTC in January and two in July, giving 17:30 and
  // 16:30. A fixed offset would fail one of the two.
  for (const Case& k : {Case{QDate(2026, 1, 20), "2026-01-20T17:30:00.000Z"}, Case{QDate(2026, 7, 20), "2026-07-20T16:30:00.000Z"}}) {
    SCOPED_TRACE(k.utc);
    pickedDate = k.date;
    pickedTime = QTime(18, 30);
    // The first round's add leaves the plan changed, so the second round compares with the state
    // before the pick instead of expecting a clean plan.
    const bool dirtyBefore = c->dirty();
    runTask(c->pickOneTime());
    ASSERT_TRUE(c->oneTimeAt());
    EXPECT_EQ(c->dirty(), dirtyBefore) << "picking marks nothing";
    c->addOneTime();
    EXPECT_EQ(text(c->oneTime().last().record, "atUtc"), k.utc);
    EXPECT_EQ(formatOneTime(QString::fromLatin1(k.utc)), ClockText::monthDayTime(QDateTime(k.date, QTime(18, 30)), true));
  }
  // Text that is not an instant is shown as it stands.
  EXPECT_EQ(formatOneTime("soon"), "soon");

  serveSchedule(R"({"oneTime":[{"id":"o","atUtc":"2026-01-20T17:30:00.000Z","action":"on","enabled":true}]})");
  DeviceActionsController* loaded = openSocket();
  ASSERT_EQ(loaded->oneTime().size(), 1);
  ASSERT_FALSE(loaded->dirty());
  // Local 18:30 on that January day is the stored 17:30 UTC, so this add repeats the loaded entry.
  loaded->setOneTimeAt(QDateTime(QDate(2026, 1, 20), QTime(18, 30)));
  loaded->addOneTime();
  EXPECT_EQ(loaded->oneTime().size(), 1) << "the same instant and action twice is one entry";
  EXPECT_FALSE(loaded->oneTimeAt()) << "the pick is cleared all the same";
  // Unlike a repeated weekly slot, a repeated one-time add does mark the plan as changed.
  EXPECT_TRUE(loaded->dirty());
  c->setOneTimeAction("off");
  c->setOneTimeAt(QDateTime(QDate(2026, 1, 20), QTime(18, 30)));
  // The blank plan already holds the January and July entries, both on. The off entry shares
  // January's instant and still counts as a third.
  c->addOneTime();
  EXPECT_EQ(c->oneTime().size(), 3) << "one on and one off at one instant";
  EXPECT_EQ(c->oneTimeAction(), "off") << "the action keeps the last choice";
}

// A moment already gone would never run: Add refuses it and says so, the
// pick stays to be changed, and picking again clears the refusal.
TEST_F(ScheduleEditorTest, AOneTimeMomentThatHasPassedIsRefusedAndSaysSo) {
  DeviceActionsController* c = blank();
  // The clock stands half a minute into 10:00, so the current minute has already begun and counts
  // as past.
  const QDateTime now(QDate(2026, 1, 15), QTime(10, 0, 30), Qt::UTC);
  clock.setNowUtc(now);
  struct Case {
    const char* label;
    qint64 secondsFromNow;
    bool added;
  };
  for (const Case& k : {Case{"yesterday", -86400, false}, Case{"this very minute", -30, false},
                        Case{"a minute ahead", 30, true}, Case{"next year", 365 * 86400, true}}) {
    SCOPED_TRACE(k.label);
    const qsizetype before = c->oneTime().size();
    const QDateTime at = now.addSecs(k.secondsFromNow).toLocalTime();
    // The pick is cut to whole minutes. Thirty seconds back gives 10:00:00 UTC, which is refused;
    // thirty seconds ahead gives 10:01:00, which is added.
    c->setOneTimeAt(QDateTime(at.date(), QTime(at.time().hour(), at.time().minute())));
    EXPECT_FALSE(c->oneTimeInPast()) << "a fresh pick carries no refusal";
    c->addOneTime();
    EXPECT_EQ(c->oneTime().size(), before + (k.added ? 1 : 0));
    EXPECT_EQ(c->oneTimeInPast(), !k.added);
    EXPECT_EQ(c->oneTimeAt().has_value(), !k.added) << "a refused pick stays to be changed";
  }
}

TEST_F(ScheduleEditorTest, ThePickersFirstDayIsTheDayBeforeInTheFirstMinute) {
  DeviceActionsController* c = blank();
  struct Case {
    QDateTime nowUtc;
    QDate first;
  };
  // 00:00:30 and 00:01:30 in Berlin in January.
  for (const Case& k : {Case{QDateTime(QDate(2026, 1, 14), QTime(23, 0, 30), Qt::UTC), QDate(2026, 1, 14)},
                        Case{QDateTime(QDate(2026, 1, 14), QTime(23, 1, 30), Qt::UTC), QDate(2026, 1, 15)}}) {
    // Both moments fall on 15 January local time. The expected first day equals the date one
    // minute earlier: 23:59:30 on the 14th for the first case, 00:00:30 on the 15th for the
    // second.
    clock.setNowUtc(k.nowUtc);
    // The log grows with each question, so it is emptied to leave this round's alone.
    dateAsks.clear();
    runTask(c->pickOneTime());
    ASSERT_EQ(dateAsks.size(), 1);
    EXPECT_EQ(dateAsks.first().first, k.first);
    // The last day is a year from today's date and does not shift with the first day.
    EXPECT_EQ(dateAsks.first().last, QDate(2027, 1, 15));
    EXPECT_EQ(dateAsks.first().initial, QDate(2026, 1, 15));
  }
}

TEST_F(ScheduleEditorTest, TheOneTimeBoxIsReadOnlyWhileTheMasterSwitchIsOff) {
  DeviceActionsController* c = blank();
  c->setOneTimeAt(QDateTime(QDate(2026, 2, 1), QTime(7, 0)));
  c->addOneTime();
  ASSERT_EQ(c->oneTime().size(), 1);
  const quint64 row = c->oneTime().first().row;
  c->setEnabled(false);
  // Another day than the stored entry, so an unchanged count cannot come from the duplicate rule.
  c->setOneTimeAt(QDateTime(QDate(2026, 2, 2), QTime(7, 0)));
  c->addOneTime();
  c->setOneTimeEnabled(row, false);
  c->removeOneTime(row);
  ASSERT_EQ(c->oneTime().size(), 1);
  EXPECT_TRUE(flag(c->oneTime().first().record, "enabled"));
  // The same two calls on the same row now take effect, which shows that the switch alone had
  // blocked them.
  c->setEnabled(true);
  c->setOneTimeEnabled(row, false);
  EXPECT_FALSE(flag(c->oneTime().first().record, "enabled"));
  c->removeOneTime(row);
  EXPECT_TRUE(c->oneTime().isEmpty());
}
