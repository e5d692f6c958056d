// The schedule pages as a user meets them, offscreen: opened from the
// Devices tab with the socket's five arguments, edited with clicks and the
// slot sheet, saved to the fake backend; the socket glyph's colours; shots
// of both tabs, the edit sheet and the infrared page in light, dark and
// Arabic.

#include "schedule_world.h"

#include "support/text_walk.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "l10n/app_localizations.h"
#include "shell/navigation/app_route_table.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/number_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/socket_icon/socket_icon.h"
#include "features/devices/presentation/controller/devices_controller.h"
#include "features/devices/presentation/screens/device_actions_screen.h"
#include "features/devices/presentation/screens/devices_screen.h"
#include "features/devices/presentation/screens/ir_actions_screen.h"
#include "features/devices/presentation/widgets/device_strip_delegate.h"
#include "features/devices/presentation/widgets/schedule_parts.h"
#include "features/devices/presentation/widgets/schedule_slot_list.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimeEdit>

#include <cstdlib>

using namespace SocketSchedule;

namespace {

// Drives the schedule pages through their widgets, offscreen and against the fake backend. A test
// first sets the backend's answers, then hosts a page or a navigator and waits until the plan has
// reached the controller. From there it finds widgets by object name, acts on them, and checks the
// controller, the redrawn page or the body sent. Slot rows are painted inside lists rather than
// being widgets, so they have a lookup and a click of their own. Routes and theme mode are shared
// by the whole process, so the helpers that change them also set them back.
class ScheduleScreensTest : public ScheduleWorld {
protected:
  // The base world is set up first, then the two pages register the builders that AppRoutes uses
  // to open them by name.
  void SetUp() override {
    ScheduleWorld::SetUp();
    DeviceActionsScreen::registerRoute();
    IRActionsScreen::registerRoute();
  }
  // Undoes SetUp in reverse: empty builders replace both pages' own before the base world goes, so
  // no later test can open a page through a leftover registration.
  void TearDown() override {
    AppRoutes::setScreenBuilder(QStringLiteral("DeviceActionsScreen"), {});
    AppRoutes::setScreenBuilder(QStringLiteral("IRActionsScreen"), {});
    ScheduleWorld::TearDown();
  }

  // Opens pages the way the app does: the route table turns a name and its arguments into a typed
  // route, and AppRoutes builds the screen for it. A name the table does not know gives no route.
  // The caller owns the result.
  std::unique_ptr<Navigator> navigator() {
    auto nav = std::make_unique<Navigator>();
    nav->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    return nav;
  }

  // A null widget is reported as a fatal failure, but the assertion returns only from this helper.
  // The calling test goes on, so a later failure may be just a consequence of this one.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // As a user picks an entry of the list.
  static void choose(HalvixDropdown* dropdown, int index) {
    ASSERT_TRUE(dropdown);
    dropdown->combo()->setCurrentIndex(index);
    // Qt emits activated only when the user picks an entry, never for setCurrentIndex, so the
    // signal is sent by hand for code that listens to it.
    Q_EMIT dropdown->combo()->activated(index);
  }
  // Searches all descendants and gives null when no child has both the name and the type T.
  template <typename T = QWidget>
  static T* find(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
  }
  // A painted slot row, found by its name in any slot list under `root`.
  struct SlotRow {
    // A null list means that no row was found. Test the row as a bool before calling data(), which
    // dereferences the list.
    ScheduleSlotList* list = nullptr;
    int index = -1;
    explicit operator bool() const { return list != nullptr; }
    // Reads the list's model at each call, so a row restyled in place shows its new values through
    // the same SlotRow. The pointer and index are plain values: once the page is rebuilt, look the
    // row up again.
    const ScheduleSlotRow& data() const { return list->rows()->row(index); }
  };
  // The first list that knows the name wins. Where the same slot could appear in several lists,
  // pass a narrower root, such as one day's card.
  static SlotRow slotRow(QWidget* root, const QString& name) {
    for (auto* list : root->findChildren<ScheduleSlotList*>())
      if (const int i = list->rows()->indexOf(name); i >= 0) return {list, i};
    return {};
  }
  // The box and the clock are painted parts without a widget, so the list is asked where the part
  // lies and the click goes to its viewport at that point.
  static void click(const SlotRow& row, ScheduleSlotList::Part part) {
    ASSERT_TRUE(row);
    const QRect r = row.list->partRect(row.index, part);
    // A row scrolled out of view would put the click outside the viewport, where it would hit
    // nothing and look like a broken handler.
    ASSERT_TRUE(row.list->viewport()->rect().contains(r)) << "the part lies inside the list";
    QTest::mouseClick(row.list->viewport(), Qt::LeftButton, {}, r.center());
  }
  // Brings the page up to date with the controller at once. Widgets and rows found before this
  // call may have been replaced, so the tests fetch them again afterwards.
  void render(DeviceActionsScreen* s) {
    settle();
    s->rebuild();
    settle();
  }

  // Light and dark, then Arabic from right to left.
  // `prepare` runs after each change of look, for panels built in the look of their opening.
  void shots(const QString& name, QWidget* window, const std::function<void()>& prepare = {},
             QSet<QString> data = {QStringLiteral("Lamp"), QStringLiteral("Desk strip"), QStringLiteral("Fan")}) {
    // Shots go to a schedules folder under HALVIX_SHOT_DIR, or under the temp folder when the
    // variable is not set.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("schedules"));
    // QImage and QPixmap do not create folders when they save, so the path must exist first.
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      // Comes after the theme has settled, because a panel opened earlier would still wear the
      // previous look in the shot.
      if (prepare) prepare();
      EXPECT_TRUE(window->grab().save(dir.filePath(name + (mode == HalvixThemeMode::light ? "_light.png" : "_dark.png"))));
    }
    // The loop ends in dark, so light is set again before the language shots are taken.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    // Then in the languages that read otherwise, with no English and one
    // digit system in any of them.
    TextWalk::readerShots(QStringLiteral("schedules"), name, window, [&] {
      settleTheme();
      settle(60);
      if (prepare) prepare();
    }, data);
    // The mode is global, so it goes back to following the system instead of leaving light on for
    // whatever runs next.
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }

  // One live strip, s1, with two sockets: 1 is on and has an icon, 2 is off and has none. The
  // first test opens socket 1 and expects these same names on the schedule page.
  void serveStrip() {
    backend.on("GET", "/extension/getByUserId",
               envelope(QJsonObject{{"extensions", QJsonArray{QJsonObject{
                                                      {"deviceId", "s1"},
                                                      {"deviceName", "Desk strip"},
                                                      {"isAlive", true},
                                                      {"sockets", QJsonArray{QJsonObject{{"id", "1"}, {"name", "Lamp"}, {"status", true},
                                                                                         {"icon", "icon_default_lamp"}},
                                                                             QJsonObject{{"id", "2"}, {"name", "Fan"}, {"status", false}}}}}}}}));
  }
};

// All seven days hold 07:00 on, each under its own id, so the simple tab can fold them into one
// everyday row, and Thursday's disabled copy makes that row mixed. Monday 22:30 and Friday 18:15
// have no match on other days and stay rows of their own. Of the one-time entries, one is enabled
// and one is not.
const char* kPlan = R"({
  "schedule": {"Mon": [{"id": "[#000a1]", "time": "07:00", "action": "on", "enabled": true},
                       {"id": "[#000b1]", "time": "22:30", "action": "off", "enabled": true}],
               "Tue": [{"id": "[#000a2]", "time": "07:00", "action": "on", "enabled": true}],
               "Wed": [{"id": "[#000a3]", "time": "07:00", "action": "on", "enabled": true}],
               "Thu": [{"id": "[#000a4]", "time": "07:00", "action": "on", "enabled": false}],
               "Fri": [{"id": "[#000a5]", "time": "07:00", "action": "on", "enabled": true},
                       {"id": "[#000c5]", "time": "18:15", "action": "off", "enabled": false}],
               "Sat": [{"id": "[#000a6]", "time": "07:00", "action": "on", "enabled": true}],
               "Sun": [{"id": "[#000a7]", "time": "07:00", "action": "on", "enabled": true}]},
  "dayEnabled": {"Sun": false},
  "enabled": true,
  "oneTime": [{"id": "[#00e01]", "atUtc": "2026-01-24T17:30:00.000Z", "action": "off", "enabled": true},
              {"id": "[#00e02]", "atUtc": "2026-02-01T06:00:00.000Z", "action": "on", "enabled": false}]})";

}  // namespace

// Follows one slot through the whole page. It is added as Monday off, disabled, enabled again,
// moved to 21:30 in the sheet and saved, and the body must show the sum of those steps.
TEST_F(ScheduleScreensTest, FromTheDevicesTabASlotIsAddedToggledEditedAndSaved) {
  serveStrip();
  serveSchedule("{}");
  acceptUpserts();
  std::unique_ptr<Navigator> nav = navigator();
  // After release the unique_ptr is empty, so the rest of the test works through n.
  Navigator* n = host(nav.release(), QSize(1280, 720));
  // The screen is a plain child of the navigator and not a pushed route, so it gets its geometry
  // by hand and is destroyed with its parent.
  auto* devices = new DevicesScreen(n);
  devices->setGeometry(n->rect());
  devices->show();
  ASSERT_TRUE(waitFor([devices] { return !devices->findChild<DevicesController*>()->loading(); }));
  auto* delegate = devices->findChild<DeviceStripDelegate*>();
  ASSERT_TRUE(delegate);
  // The strip is painted by a delegate, so its signal is emitted directly with the ids served
  // above instead of aiming a click at the glyph.
  Q_EMIT delegate->scheduleClicked("s1", "1");
  DeviceActionsScreen* s = nullptr;
  // The page appears only once its route has been built, so the condition both waits for it and
  // stores the pointer.
  ASSERT_TRUE(waitFor([&] { return (s = n->findChild<DeviceActionsScreen*>()) != nullptr; }));
  DeviceActionsController* c = s->controller();
  EXPECT_EQ(c->deviceId(), "s1");
  EXPECT_EQ(c->socketId(), "1");
  EXPECT_EQ(c->deviceName(), "Desk strip");
  EXPECT_EQ(c->socketName(), "Lamp");
  EXPECT_EQ(c->socketIcon(), "icon_default_lamp");
  ASSERT_TRUE(backend.waitForRequest("/schedule/get"));
  render(s);
  EXPECT_FALSE(find<HalvixButton>(s, "schedule-save")->isEnabled());

  // Monday only, switched off: the day choice survives the action's redraw.
  choose(find<HalvixDropdown>(s, "schedule-add-day"), 1);
  // Drawing the page between the two choices is the point: the second choice must not reset the
  // first.
  render(s);
  choose(find<HalvixDropdown>(s, "schedule-add-action"), 1);
  render(s);
  EXPECT_EQ(find<HalvixDropdown>(s, "schedule-add-day")->combo()->currentText(), "Mon");
  click(find(s, "schedule-add"));
  render(s);
  ASSERT_EQ(c->day("Mon").size(), 1);
  // Counts the slots of the whole plan, which shows that the Monday choice added the slot to no
  // other day.
  EXPECT_EQ(slotCount(c), 1);
  // The id is made when the slot is added, so the row's name has to be put together from the
  // record.
  const QString rowName = "Mon-" + text(c->day("Mon").first().record, "id");
  SlotRow row = slotRow(s, rowName);
  ASSERT_TRUE(row) << rowName.toStdString();
  EXPECT_TRUE(find<HalvixButton>(s, "schedule-save")->isEnabled());

  click(row, ScheduleSlotList::Part::box);
  render(s);
  EXPECT_FALSE(flag(c->day("Mon").first().record, "enabled"));
  row = slotRow(s, rowName);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row.data().editEnabled) << "an inactive slot's time is not edited";
  click(row, ScheduleSlotList::Part::edit);
  settle();
  EXPECT_FALSE(find(n, "schedule-sheet")) << "a click on the greyed clock opens nothing";
  // Ticks the box again, because the clock answers only on an active slot and the saved slot is
  // expected to be enabled.
  click(row, ScheduleSlotList::Part::box);
  render(s);

  click(slotRow(s, rowName), ScheduleSlotList::Part::edit);
  QWidget* sheet = nullptr;
  // Under a navigator the sheet is not looked for inside the page but from n. The tests that host
  // the page alone find it under the page itself.
  ASSERT_TRUE(waitFor([&] { return (sheet = find(n, "schedule-sheet")) != nullptr; }));
  settle();
  click(find(sheet, "schedule-sheet-time"));
  QTimeEdit* picker = nullptr;
  ASSERT_TRUE(waitFor([&] { return (picker = find<QTimeEdit>(n, "schedule-time-picker")) != nullptr; }));
  picker->setTime(QTime(21, 30));
  settle();
  click(find(n, "halvix-dialog-confirm"));
  // The picker's dialog must be gone before the sheet's own confirm button is clicked, or the
  // dialog could still take the click.
  ASSERT_TRUE(waitFor([&] { return !find<QTimeEdit>(n, "schedule-time-picker"); }));
  settle();
  click(find(find(n, "schedule-sheet"), "schedule-sheet-confirm"));
  // The new time reaches the record some time after the click, so the test waits for the value
  // before it redraws and saves.
  ASSERT_TRUE(waitFor([&] { return text(c->day("Mon").first().record, "time") == "21:30"; }));
  render(s);

  click(find(s, "schedule-save"));
  ASSERT_TRUE(backend.waitForRequest("/schedule/upsert"));
  // The request arrives before its answer has been handled. Only when saving has ended can dirty()
  // tell whether the save was accepted.
  ASSERT_TRUE(waitFor([c] { return !c->saving(); }));
  const QJsonObject body = QJsonDocument::fromJson(lastBody()).object();
  EXPECT_EQ(body["deviceId"], "s1");
  EXPECT_EQ(body["socketId"], "1");
  const QJsonArray monday = body["schedule"]["Mon"].toArray();
  ASSERT_EQ(monday.size(), 1);
  EXPECT_EQ(monday[0]["time"], "21:30");
  EXPECT_EQ(monday[0]["action"], "off");
  EXPECT_EQ(monday[0]["enabled"], true);
  EXPECT_FALSE(c->dirty());
  nav.reset();
}

// Checks how the stored plan is split into named rows on both tabs, and that a toggle on a day
// card updates the row without building the list again.
TEST_F(ScheduleScreensTest, RowsCarryTheirKeysAndThePageIsShot) {
  serveSchedule(kPlan);
  auto* s = host(new DeviceActionsScreen(socketArguments()), QSize(1280, 900));
  ASSERT_TRUE(backend.waitForRequest("/schedule/get"));
  ASSERT_TRUE(waitFor([s] { return !s->controller()->day("Mon").isEmpty(); }));
  render(s);
  // An everyday row is named by its time and action, since it stands for seven slots with
  // different ids. Rows of a single day are named by the day and the slot's id.
  EXPECT_TRUE(slotRow(s, "everyday-everyday-07:00|on"));
  EXPECT_TRUE(slotRow(s, "Mon-[#000b1]"));
  EXPECT_TRUE(slotRow(s, "Fri-[#000c5]"));
  // One-time entries are widgets with object names, so the plain lookup finds them.
  EXPECT_TRUE(find(s, "onetime-[#00e01]"));
  const SlotRow tri = slotRow(s, "everyday-everyday-07:00|on");
  ASSERT_TRUE(tri);
  EXPECT_EQ(tri.data().state, Qt::PartiallyChecked) << "Thursday's copy is off";
  EXPECT_EQ(s->scaffold()->pageTitle(), "Lamp — Schedule");
  shots("simple_tab", s);

  s->setTab(DeviceActionsScreen::Tab::advanced);
  render(s);
  EXPECT_EQ(find(s, "schedule-day-Mon")->width(), 360);
  ASSERT_TRUE(slotRow(find(s, "schedule-day-Mon"), "Mon-[#000a1]"));
  shots("advanced_tab", s);
  // The shots have gone through other themes and languages, so the page is redrawn before the test
  // holds on to its list.
  render(s);
  const SlotRow monday = slotRow(find(s, "schedule-day-Mon"), "Mon-[#000a1]");
  ASSERT_TRUE(monday);
  // The pointer turns null if the list is deleted, and the persistent index turns invalid if its
  // row is removed or the model is reset. If both survive the click, the row was updated where it
  // stood.
  const QPointer<ScheduleSlotList> mondayList(monday.list);
  const QPersistentModelIndex mondayIndex(monday.list->model()->index(monday.index, 0));

  // One box toggled restyles its row in place and enables Save.
  click(monday, ScheduleSlotList::Part::box);
  // Uses settle and not render, because render rebuilds the page and would hide whether the toggle
  // alone had updated it.
  settle();
  ASSERT_TRUE(mondayList) << "the day's list is kept";
  EXPECT_TRUE(mondayIndex.isValid()) << "its rows are not laid out again";
  EXPECT_EQ(slotRow(find(s, "schedule-day-Mon"), "Mon-[#000a1]").list, mondayList.data());
  EXPECT_FALSE(monday.data().tinted);
  EXPECT_EQ(monday.data().state, Qt::Unchecked);
  EXPECT_FALSE(monday.data().editEnabled);
  EXPECT_TRUE(find(s, "schedule-save")->isEnabled());
  EXPECT_FALSE(flag(s->controller()->day("Mon").first().record, "enabled"));

  // Also works with no sheet open: the click is skipped and the wait ends at once.
  auto closeSheet = [&] {
    if (QWidget* open = find(s, "schedule-sheet")) click(find(open, "schedule-sheet-cancel"));
    ASSERT_TRUE(waitFor([&] { return !find(s, "schedule-sheet"); }));
    settle();
  };
  // Runs once for each look, so it closes the sheet left from the look before and opens a new one.
  auto openSheet = [&] {
    closeSheet();
    // The task is started without waiting for its end, since the sheet has to stay open for the
    // shot. Monday's last slot is the 22:30 one.
    fireAndForget(s->controller()->editSlotSheet("Mon", s->controller()->day("Mon").last().row), "test.sheet");
    ASSERT_TRUE(waitFor([&] { return find(s, "schedule-sheet") != nullptr; }));
    settle(300);
  };
  shots("edit_sheet", s, openSheet);
  closeSheet();
}

TEST_F(ScheduleScreensTest, APastOneTimeMomentIsRefusedBesideItsPicker) {
  serveSchedule(kPlan);
  auto* s = host(new DeviceActionsScreen(socketArguments()), QSize(1280, 900));
  ASSERT_TRUE(backend.waitForRequest("/schedule/get"));
  ASSERT_TRUE(waitFor([s] { return !s->controller()->day("Mon").isEmpty(); }));
  // The count is taken before the click, because the plan already holds one-time entries and a
  // refused moment must not add another.
  const qsizetype before = s->controller()->oneTime().size();
  const QDateTime past = clock.nowUtc().addSecs(-3600).toLocalTime();
  // Drops the seconds, which can only move the moment further back: 10:20:45 becomes 10:20:00,
  // still about an hour before the test clock.
  s->controller()->setOneTimeAt(QDateTime(past.date(), QTime(past.time().hour(), past.time().minute())));
  render(s);
  click(find(s, "onetime-add"));
  render(s);
  auto* refusal = qobject_cast<QLabel*>(find(s, "onetime-past"));
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text(), "That moment has already passed. Pick a later date or time.");
  EXPECT_EQ(s->controller()->oneTime().size(), before);
  shots("onetime_past", s);
}

TEST_F(ScheduleScreensTest, AFocusedRowAnswersTheKeysAndIsNamedForAssistiveTechnology) {
  serveSchedule(kPlan);
  auto* s = host(new DeviceActionsScreen(socketArguments()), QSize(1280, 900));
  ASSERT_TRUE(backend.waitForRequest("/schedule/get"));
  ASSERT_TRUE(waitFor([s] { return !s->controller()->day("Mon").isEmpty(); }));
  render(s);
  DeviceActionsController* c = s->controller();

  // Each row's cell carries its day, time and action, and its box's state.
  const SlotRow everyday = slotRow(s, "everyday-everyday-07:00|on");
  ASSERT_TRUE(everyday);
  // Asks for the interface a screen reader would get. The rows are painted, so the list has to
  // offer its cells as children itself.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(everyday.list);
  ASSERT_TRUE(list);
  QStringList names;
  for (int i = 0; i < list->childCount(); ++i) names << list->child(i)->text(QAccessible::Name);
  // Days and times as the locale writes them, the days from its first.
  const auto at = [](int hour, int minute) { return ScheduleParts::localTime(QTime(hour, minute)); };
  // The everyday row comes first, then the single-day rows in week order, so child 1 is Monday's
  // slot and child 2 is Friday's disabled one.
  EXPECT_EQ(names, QStringList({"Everyday, " + at(7, 0) + " • On", "Mon, " + at(22, 30) + " • Off",
                                "Fri, " + at(18, 15) + " • Off"}));
  EXPECT_TRUE(list->child(1)->state().checked);
  EXPECT_FALSE(list->child(2)->state().checked);

  struct Case {
    const char* name;
    Qt::Key key;
    std::function<bool()> done;
  };
  // The order matters, because all three cases use the same Monday slot: Delete comes last, as it
  // removes the row the others need.
  const Case cases[] = {
      {"space flips the box", Qt::Key_Space, [c] { return !flag(c->day("Mon").last().record, "enabled"); }},
      {"enter opens the time sheet", Qt::Key_Return, [s] { return s->findChild<QWidget*>("schedule-sheet") != nullptr; }},
      {"delete removes the slot", Qt::Key_Delete, [c] { return c->day("Mon").size() == 1; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    render(s);
    const SlotRow row = slotRow(s, "Mon-[#000b1]");
    ASSERT_TRUE(row);
    row.list->setFocus();
    // The list must have both the focus and a current row, since a key carries no position that
    // could tell which slot is meant.
    row.list->setCurrentIndex(row.list->model()->index(row.index, 0));
    QTest::keyClick(row.list, k.key);
    EXPECT_TRUE(waitFor(k.done));
    // Only the Enter case leaves a sheet open. It is cancelled so that it neither covers the page
    // nor changes the slot before the next case.
    if (QWidget* sheet = find(s, "schedule-sheet")) {
      click(find(sheet, "schedule-sheet-cancel"));
      ASSERT_TRUE(waitFor([s] { return !s->findChild<QWidget*>("schedule-sheet"); }));
    }
    // Space has disabled the slot, so it is enabled again for the Enter case. The patch holds only
    // the changed key and leaves time and action as they were.
    if (k.key == Qt::Key_Space) {
      OrderedJson back = OrderedJson::object();
      back["enabled"] = true;
      c->updateSlot("Mon", c->day("Mon").last().row, back);
    }
  }
  EXPECT_EQ(c->day("Fri").size(), 2) << "the keys touched no other row";

  // On a day card the row is restyled in place; each tap flips it again.
  s->setTab(DeviceActionsScreen::Tab::advanced);
  render(s);
  const SlotRow friday = slotRow(find(s, "schedule-day-Fri"), "Fri-[#000c5]");
  ASSERT_TRUE(friday);
  const QPointer<ScheduleSlotList> fridayList(friday.list);
  ASSERT_FALSE(flag(c->day("Fri").last().record, "enabled"));
  ASSERT_FALSE(friday.data().tinted);
  // The slot starts disabled, so three clicks give on, off, on. There is no render between them,
  // so each click lands on the same list.
  for (bool on : {true, false, true}) {
    click(friday, ScheduleSlotList::Part::box);
    // The row keeps a raw pointer to the list, so the test stops here if the list is gone, before
    // data() would read through it.
    ASSERT_TRUE(fridayList);
    EXPECT_EQ(flag(c->day("Fri").last().record, "enabled"), on);
    EXPECT_EQ(friday.data().tinted, on);
    EXPECT_EQ(friday.data().editEnabled, on);
  }
}

// Compares the glyph's pixels with the theme's success colour when on and its muted text colour
// when off, in light and in dark.
TEST_F(ScheduleScreensTest, TheSocketGlyphTakesTheOnlineAndSecondaryColours) {
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    runTask(AppTheme::setMode(mode));
    settleTheme();
    for (bool on : {true, false}) {
      SCOPED_TRACE(on ? "on" : "off");
      // Made after the theme has settled, so that the glyph is drawn in the colours it is compared
      // with.
      SocketIcon icon("icon_default", on);
      const QImage image = icon.glyph().toImage();
      const QColor expected = on ? hv(&icon).success : hv(&icon).textMuted;
      int painted = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor px = image.pixelColor(x, y);
          // Smoothed edges are partly transparent and need not match the full colour, so only
          // pixels with an alpha of 200 or more are compared.
          if (px.alpha() < 200) continue;
          ++painted;
          // Premultiplied storage rounds a channel by a step or two.
          const bool near = std::abs(px.red() - expected.red()) <= 3 && std::abs(px.green() - expected.green()) <= 3 &&
                            std::abs(px.blue() - expected.blue()) <= 3;
          EXPECT_TRUE(near) << x << "," << y << " " << px.name().toStdString() << " vs " << expected.name().toStdString();
        }
      // With no opaque pixels the loop would compare nothing and pass, so the glyph must have more
      // than ten of them.
      EXPECT_GT(painted, 10);
    }
  }
}

TEST_F(ScheduleScreensTest, TheInfraredPageShowsItsStoredPlan) {
  // Two slots on two days, each sending one of the device's keys. Only Saturday is named in
  // dayEnabled, and the label is the name expected in the page title.
  QJsonObject device{{"label", "Living room TV"}, {"keys", QJsonArray{"POWER", "VOL_UP", "Mute"}}, {"enabled", true},
                     {"dayEnabled", QJsonObject{{"Sat", false}}},
                     {"schedule", QJsonObject{{"Mon", QJsonArray{QJsonObject{{"id", "[#00ab1]"}, {"time", "07:30"}, {"key", "POWER"}}}},
                                              {"Fri", QJsonArray{QJsonObject{{"id", "[#00ab2]"}, {"time", "23:00"}, {"key", "Mute"}}}}}}};
  backend.on("GET", "/IR/device", envelope(device));
  auto* s = host(new IRActionsScreen(QVariantMap{{"irId", "tv-1"}}), QSize(900, 900));
  ASSERT_TRUE(waitFor([s] { return !s->controller()->loading(); }));
  settle();
  EXPECT_TRUE(find(s, "Mon-[#00ab1]"));
  EXPECT_TRUE(find(s, "Fri-[#00ab2]"));
  EXPECT_EQ(find<QLabel>(s, "ir-actions-title")->text(), "IR Schedule — Living room TV");
  // The pointer is kept to prove below that typing does not replace the field. The typing helper
  // does not use it.
  auto* time = find<HalvixTextField>(s, "ir-schedule-time");
  ASSERT_TRUE(time);
  // The page is made again with the language: the field is looked up each time.
  auto type = [s](const QString& text) {
    auto* editor = qobject_cast<QLineEdit*>(find<HalvixTextField>(s, "ir-schedule-time")->editor());
    ASSERT_TRUE(editor);
    // The old text is selected and deleted first, so an empty argument leaves the field empty and
    // counts as an input of its own.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    // The test's keyboard has only ASCII keys; other digits come as an input method's text.
    bool ascii = true;
    for (QChar ch : text) ascii = ascii && ch.unicode() < 0x80;
    if (ascii) QTest::keyClicks(editor, text);
    else editor->insert(text);
    settle();
  };
  // A time the slot cannot take says why under the field, and the reason goes with a good one.
  for (const QString& bad : {QStringLiteral("25:00"), QStringLiteral("1,5"), QString()}) {
    SCOPED_TRACE(bad.toStdString());
    type(bad);
    EXPECT_FALSE(find(s, "ir-schedule-add")->isEnabled());
    EXPECT_TRUE(time->messageLabel()->isVisible());
    EXPECT_EQ(time->messageLabel()->text(), "Enter a time from 00:00 to 23:59");
  }
  EXPECT_EQ(find<HalvixTextField>(s, "ir-schedule-time"), time) << "typing keeps the field";
  // A single-digit hour is accepted, and this valid time must both enable the button and hide the
  // message left by the empty field.
  type("6:05");
  EXPECT_TRUE(find(s, "ir-schedule-add")->isEnabled());
  EXPECT_FALSE(time->messageLabel()->isVisible());
  shots("ir_schedule", s, {}, {QStringLiteral("Living room TV"), QStringLiteral("Mute")});
  // The reason in each language, beside an hour past the day typed in its digits.
  shots("ir_schedule_bad_time", s, [&] {
    // Typed again for each look in that language's digits, because a page made anew for a language
    // has a new field without the bad time.
    type(NumberText::written(AppLocalizations::of(s).localeName(), QStringLiteral("25:00")));
    EXPECT_TRUE(find<HalvixTextField>(s, "ir-schedule-time")->messageLabel()->isVisible());
  }, {QStringLiteral("Living room TV"), QStringLiteral("Mute")});
}
