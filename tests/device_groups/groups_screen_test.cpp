// The groups page and the embedded manager offscreen, with the real options
// and device sheets: a switch-all from the sheet, the device sheet's count
// of ids that match no device, a long name cut short, and shots of each.

#include "device_groups/device_groups_screen_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/widgets/pages/elided_label.h"
#include "features/device_groups/presentation/controller/device_groups_manager_controller.h"
#include "features/device_groups/presentation/screens/device_groups_screen.h"
#include "features/device_groups/presentation/widgets/device_groups_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Drives the groups page and the manager widget through real clicks and keys against a canned
// backend, then checks the widgets and the recorded requests. The fixture answers with two groups:
// k1 holds p1 and an id that no device has, and o1 lists no devices and can't be controlled. A
// test replaces an answer before it hosts the page, waits for a group row, acts, and waits again,
// because the replies arrive through the event loop. Sheets and dialogs are looked up from the
// top-level window by object name, and a null result there means closed.
class GroupsScreenTest : public DeviceGroupsScreenWorld {
protected:
  void SetUp() override {
    DeviceGroupsScreenWorld::SetUp();
    backend.on("GET", "/DeviceGroup",
               envelope(QJsonArray{QJsonObject{{"Id", "k1"}, {"Name", "Kitchen"},
                                               {"DeviceIds", QJsonArray{"p1", "ghost"}}},
                                   QJsonObject{{"Id", "o1"}, {"Name", "Office"}, {"CanControl", false}}}));
    backend.on("POST", "/DeviceGroup/*", envelope(QJsonObject{}));
    backend.on("GET", "/extension/getByUserId",
               envelope(QJsonObject{{"extensions", QJsonArray{QJsonObject{{"deviceId", "p1"}, {"deviceName", "Lamp"}},
                                                               QJsonObject{{"deviceId", "p2"}}}}}));
  }
  static QWidget* sheet(QWidget* window, const char* name) {
    return window->window()->findChild<QWidget*>(QString::fromLatin1(name));
  }
};

}  // namespace

TEST_F(GroupsScreenTest, ThePageSwitchesAGroupFromItsSheetAndCountsUnknownMembers) {
  auto* screen = host(new DeviceGroupsScreen(), QSize(900, 700));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-group-o1") != nullptr; }));
  EXPECT_EQ(texts(screen, "device-group-count"), (QStringList{"2 devices", "No devices · tap to assign"}));
  threeShots("manager_standalone", screen);

  // Looks the button up afresh on each call, since a pointer kept from before the command would
  // outlive its row. Null means the row isn't there at the moment, so the later wait tests for it
  // before asking about focus.
  const auto optionsOfK1 = [&] {
    QWidget* row = child<QWidget>(screen, "device-group-k1");
    return row ? row->findChild<HalvixIconButton*>("device-group-options") : nullptr;
  };
  // A widget reports focus only while its window is active, so the focus check further down could
  // not pass without this.
  screen->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen->window()));
  // Puts the focus on the button before the sheet opens, which gives the closing sheet a known
  // place to return it to.
  optionsOfK1()->setFocus(Qt::TabFocusReason);
  optionsOfK1()->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return sheet(screen, "device-groups-options") != nullptr; }));
  settle(300);
  threeShots("options_sheet", screen);
  backend.clearLog();
  auto* turnOn = sheet(screen, "device-groups-options")->findChild<QToolButton*>("device-groups-option-1");
  ASSERT_TRUE(turnOn);
  EXPECT_EQ(turnOn->text(), "Turn all on");
  turnOn->click();
  ASSERT_TRUE(waitFor([&] { return presenter.texts().contains("Group command sent: on"); }));
  EXPECT_EQ(backend.requestsTo("/DeviceGroup/k1/control").value(0).json(), (QJsonObject{{"Action", "on"}}));
  // The sheet closes by itself once the command has gone out; nothing in the test dismisses it.
  ASSERT_TRUE(waitFor([&] { return sheet(screen, "device-groups-options") == nullptr; }));
  // The row was built again while the command ran; the keyboard is back where it was.
  EXPECT_TRUE(waitFor([&] { return optionsOfK1() && optionsOfK1()->hasFocus(); }));
  // The closed sheet's scrim fades out on the clock before the rows take taps again.
  clock.advance(Millis(1000));
  settle(300);

  // A click on the row itself opens the device sheet, while the button inside the row opens the
  // options.
  QTest::mouseClick(child<QWidget>(screen, "device-group-k1"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet(screen, "device-groups-devices") != nullptr; }));
  settle(300);
  // The two are p1 and ghost, the id without a device. p2 is on offer but not ticked, so counting
  // only known devices would give 1.
  EXPECT_EQ(texts(sheet(screen, "device-groups-devices"), "device-groups-selected"), QStringList{"2 selected"});
  threeShots("assignment_sheet", screen);
  // Empties the log so that what follows comes from Save and not from loading the page.
  backend.clearLog();
  sheet(screen, "device-groups-devices")->findChild<HalvixButton*>("device-groups-devices-save")->accessibleActivate();
  // Save with nothing changed still loads the groups again, and that one request marks the point
  // where saving is done.
  ASSERT_TRUE(waitFor([&] { return backend.requestsTo("/DeviceGroup").size() == 1; }));
  // Leaves time for a late write to reach the log; without the pause the loop could pass too
  // early.
  settle(100);
  // The boxes match the stored group, so there is nothing to add or remove and no POST or DELETE
  // may appear.
  for (const RecordedRequest& r : backend.requests()) EXPECT_EQ(r.method, "GET") << r.path.toStdString();
}

TEST_F(GroupsScreenTest, TheNewGroupDialogTakesTheKeyboardAtOnce) {
  // The fixture answers POST below /DeviceGroup/, but a new group is posted to the bare path,
  // which needs its own answer.
  backend.on("POST", "/DeviceGroup", envelope(QJsonObject{{"Id", "h1"}, {"Name", "Hall"}}));
  auto* screen = host(new DeviceGroupsScreen(), QSize(900, 700));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-group-o1") != nullptr; }));
  screen->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen->window()));
  child<HalvixButton>(screen, "device-groups-add")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return sheet(screen, "device-groups-name-field") != nullptr; }));
  auto* field = static_cast<HalvixTextField*>(sheet(screen, "device-groups-name-field"));
  ASSERT_TRUE(waitFor([&] { return field->editor()->hasFocus(); })) << "typing goes straight into the name";
  // The keys go to whichever widget has the focus, not to the field by name, so the text arrives
  // only if the dialog really took the keyboard.
  QTest::keyClicks(QApplication::focusWidget(), "Hall");
  static_cast<HalvixButton*>(sheet(screen, "halvix-dialog-confirm"))->accessibleActivate();
  // Loading the page reads the same path with GET, so the names are taken from POST requests
  // alone.
  const auto created = [&] {
    QStringList names;
    for (const RecordedRequest& r : backend.requestsTo("/DeviceGroup")) {
      if (r.method == "POST") names << r.json().value("Name").toString();
    }
    return names;
  };
  ASSERT_TRUE(waitFor([&] { return !created().isEmpty(); }));
  EXPECT_EQ(created(), QStringList{"Hall"});
}

TEST_F(GroupsScreenTest, ABlankGroupNameKeepsTheDialogOpenAndSaysWhyUnderTheField) {
  backend.on("POST", "/DeviceGroup", envelope(QJsonObject{{"Id", "h1"}, {"Name", "Hall"}}));
  auto* screen = host(new DeviceGroupsScreen(), QSize(900, 700));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-group-o1") != nullptr; }));
  child<HalvixButton>(screen, "device-groups-add")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return sheet(screen, "device-groups-name-field") != nullptr; }));
  auto* field = static_cast<HalvixTextField*>(sheet(screen, "device-groups-name-field"));
  // The cast gives null if the editor is some other widget; setText below needs a real line edit.
  auto* editor = qobject_cast<QLineEdit*>(field->editor());
  ASSERT_TRUE(editor);
  const auto posted = [&] {
    int n = 0;
    for (const RecordedRequest& r : backend.requestsTo("/DeviceGroup")) n += r.method == "POST" ? 1 : 0;
    return n;
  };
  // Covers an empty name and one of three spaces, which must be refused in the same way.
  for (const char* blank : {"", "   "}) {
    SCOPED_TRACE(blank);
    editor->setText(QString::fromLatin1(blank));
    static_cast<HalvixButton*>(sheet(screen, "halvix-dialog-confirm"))->accessibleActivate();
    settle(100);
    // Stops the test if the dialog has gone, because the next lines read through a field pointer
    // taken while it was open.
    ASSERT_TRUE(sheet(screen, "device-groups-name-field")) << "the dialog stays open";
    EXPECT_EQ(field->messageLabel()->text(), "Enter a name for the group");
    EXPECT_TRUE(field->messageLabel()->isVisible());
  }
  EXPECT_EQ(posted(), 0);
  threeShots("name_refused", screen);
  // The last pass set three spaces and left the cursor after them. The keys are typed behind those
  // spaces, yet the request below must carry plain "Hall".
  editor->setFocus();
  QTest::keyClicks(editor, "Hall");
  // Passes if the label is hidden or says something else, so the field is free to show another
  // message in its place.
  EXPECT_FALSE(field->messageLabel()->isVisible() && field->messageLabel()->text() == "Enter a name for the group")
      << "typing clears the refusal";
  static_cast<HalvixButton*>(sheet(screen, "halvix-dialog-confirm"))->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return posted() == 1; }));
  EXPECT_EQ(backend.requestsTo("/DeviceGroup").last().json().value("Name").toString(), "Hall");
}

TEST_F(GroupsScreenTest, EmbeddedTheManagerIsAPlainColumn) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  // False makes the manager the embedded kind, which its controller reports as not standalone.
  auto* manager = new DeviceGroupsManager(false);
  column->addWidget(manager);
  // The stretch takes the spare height, so the manager isn't pulled down to fill the page.
  column->addStretch(1);
  host(page, QSize(700, 500));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(page, "device-group-o1") != nullptr; }));
  EXPECT_FALSE(manager->controller()->isStandalone());
  threeShots("manager_embedded", page);
}

TEST_F(GroupsScreenTest, ALongGroupNameIsCutWithAnEllipsisAndKeepsItsOptionsButton) {
  const QString longName = QStringLiteral("Everything in the garden shed and the greenhouse behind the garage");
  // Replaces the fixture's answer for this path, so it has to come before the page is hosted and
  // loads its groups.
  backend.on("GET", "/DeviceGroup",
             envelope(QJsonArray{QJsonObject{{"Id", "k1"}, {"Name", longName}, {"DeviceIds", QJsonArray{"p1"}}}}));
  auto* screen = host(new DeviceGroupsScreen(), QSize(420, 600));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-group-k1") != nullptr; }));
  settle(60);
  // Runs once for each reading direction and finds the row again each time, as the row may be
  // rebuilt in between. A failed ASSERT in here leaves the lambda, not the whole test.
  const auto check = [&](const char* where) {
    auto* row = child<QWidget>(screen, "device-group-k1");
    auto* name = row->findChild<ElidedLabel*>("device-group-name");
    ASSERT_TRUE(name);
    // The cut is marked by the single character U+2026, not by three dots, while fullText still
    // holds the whole name.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << where << " " << name->text().toStdString();
    EXPECT_EQ(name->fullText(), longName);
    const QRect inside = row->rect();
    // Maps the label's corner into the row's coordinates, so both rectangles share an origin and
    // an overhang on any side fails.
    EXPECT_TRUE(inside.contains(QRect(name->mapTo(row, QPoint()), name->size()))) << where;
    auto* options = row->findChild<QWidget*>("device-group-options");
    ASSERT_TRUE(options);
    EXPECT_TRUE(inside.contains(QRect(options->mapTo(row, QPoint()), options->size()))) << where;
    // The row's right edge, measured on the screen, must not pass the screen's width. A long name
    // that stretched the row would fail here even with the label and button inside it.
    EXPECT_LE(row->mapTo(screen, QPoint(row->width(), 0)).x(), screen->width()) << where;
  };
  check("left to right");
  threeShots("manager_long_name", screen);

  // The locale and the layout direction are set separately: the first changes the language, the
  // second mirrors this screen.
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  screen->setLayoutDirection(Qt::RightToLeft);
  settleTheme();
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-group-k1") != nullptr; }));
  settle(60);
  check("right to left");
  // The locale controller is shared by the whole process, so the override is taken back before
  // other tests run.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  screen->setLayoutDirection(Qt::LeftToRight);
}

// A tapped box ticks and unticks as the counter counts, and Save sends what
// the boxes show (the id that matches no device stays in the group).
TEST_F(GroupsScreenTest, TheDeviceSheetShowsEachTapAndSavesWhatItShows) {
  // The fixture has no answer for DELETE, and taking p1 out of the group sends one.
  backend.on("DELETE", "/DeviceGroup/*", envelope(QJsonObject{}));
  auto* screen = host(new DeviceGroupsScreen(), QSize(900, 700));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-group-k1") != nullptr; }));
  QTest::mouseClick(child<QWidget>(screen, "device-group-k1"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet(screen, "device-groups-devices") != nullptr; }));
  settle(300);
  QWidget* devices = sheet(screen, "device-groups-devices");
  auto* lamp = devices->findChild<HalvixCheckbox*>("device-groups-device-p1");
  auto* other = devices->findChild<HalvixCheckbox*>("device-groups-device-p2");
  ASSERT_TRUE(lamp && other);
  // One tap, with the state both boxes and the counter must show right after it.
  struct Tap {
    HalvixCheckbox* box;
    bool lamp, other;
    const char* counted;
  };
  // The sheet opens with p1 and ghost, so 2. Unticking p1 leaves ghost, 1; ticking p2 gives 2,
  // unticking it 1, and ticking it again 2. The last row is what Save works from.
  const Tap taps[] = {{lamp, false, false, "1 selected"},
                      {other, false, true, "2 selected"},
                      {other, false, false, "1 selected"},
                      {other, false, true, "2 selected"}};
  for (const Tap& tap : taps) {
    QTest::mouseClick(tap.box, Qt::LeftButton);
    EXPECT_EQ(lamp->value(), tap.lamp);
    EXPECT_EQ(other->value(), tap.other);
    EXPECT_EQ(texts(devices, "device-groups-selected"), QStringList{tap.counted});
  }
  backend.clearLog();
  devices->findChild<HalvixButton*>("device-groups-devices-save")->accessibleActivate();
  // Turns each request that isn't a GET into one line of method, path and compact JSON, in the
  // order sent, so a single comparison covers all three and the order.
  const auto writes = [&] {
    QStringList out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method != "GET")
        out << r.method + " " + r.path + " " + QJsonDocument(r.json()).toJson(QJsonDocument::Compact);
    return out;
  };
  ASSERT_TRUE(waitFor([&] { return writes().size() == 2; }));
  // Save sends the difference, not the whole list. Going from p1 and ghost to p2 and ghost adds p2
  // first and then removes p1; ghost is in neither request, so it stays.
  EXPECT_EQ(writes(), (QStringList{R"(POST /DeviceGroup/k1/devices {"DeviceIds":["p2"]})",
                                   R"(DELETE /DeviceGroup/k1/devices {"DeviceIds":["p1"]})"}));
}
