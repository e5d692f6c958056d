// The remotes list and the remote page offscreen: loading on every opening,
// the column count per design, the tiles, the empty and error states, the
// keypad, the width at which the event log moves beside the controls, the
// learn sheet, and shots.

#include "support/device_screen_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/controller/cover_control_controller.h"
#include "features/devices/presentation/controller/ir_device_settings_controller.h"
#include "features/devices/presentation/controller/ir_devices_controller.h"
#include "features/devices/presentation/screens/cover_control_screen.h"
#include "features/devices/presentation/screens/ir_device_settings_screen.h"
#include "features/devices/presentation/screens/ir_devices_screen.h"
#include "shell/navigation/app_route_table.h"

#include <QApplication>
#include <QFontInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace {

// Drives the remotes screens against canned HTTP answers and a scripted device hub, both inherited
// from the base world. SetUp registers the answers that the tests share; a test registers its own
// before it opens a screen, because opening starts the load. openList and openRemote return once
// that load has ended, so a test can read widgets at once. Caught signals are played in as
// "irLearned" hub events: the test waits for the controller to hold them, then settles before it
// looks at the widgets.
class IrScreensTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    // Learn mode starts and stops listening through these two hub calls; the window-closing test
    // later checks that one of each was made, in this order.
    deviceHub.onInvoke("IRListenStart", HubAnswer::ok());
    deviceHub.onInvoke("IRListenStop", HubAnswer::ok());
    // The default remote has twelve keys, four of them learned. It needs POWER for the power
    // button and Mute for learnMute. A test that wants other keys registers this path again before
    // it calls openRemote.
    backend.on("GET", "/IR/device",
               envelope(QJsonObject{{"controllerId", "ctl-1"},
                                    {"label", "Living room TV"},
                                    {"keys", QJsonArray{"POWER", "VOL_UP", "VOL_DOWN", "Mute", "ch_up", "ch_down", "up",
                                                        "ok", "down", "menu", "home", "7"}},
                                    {"learnedKeys", QJsonArray{"POWER", "VOL_UP", "VOL_DOWN", "Mute"}}}));
  }
  // A later answer for the same path takes the place of the earlier one: the reload test goes from
  // an empty list to three remotes, then to a 503 and back.
  void serveRemotes(const QJsonArray& remotes) { backend.on("GET", "/IR/devices", envelope(remotes)); }
  // One complete remote and two with gaps: r2 has an empty type, r3 has an empty brand and no
  // label at all. The tile test relies on this order.
  static QJsonArray threeRemotes() {
    return QJsonArray{QJsonObject{{"id", "r1"}, {"label", "Living room TV"}, {"brand", "Samsung"}, {"deviceType", "TV"}},
                      QJsonObject{{"id", "r2"}, {"label", "Bedroom AC"}, {"brand", "Daikin"}, {"deviceType", ""}},
                      QJsonObject{{"id", "r3"}, {"brand", ""}, {"deviceType", "Fan"}}};
  }
  IRDevicesScreen* openList() {
    auto* s = host(new IRDevicesScreen);
    // Waits for the controller to finish loading rather than for a grid, so this also works for an
    // empty list. It is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(waitFor([s] { return !s->controller()->loading(); }));
    settle();
    return s;
  }
  // Learn mode, then a tap on Mute: the learn sheet for it opens.
  void learnMute(IRDeviceSettingsScreen* s) {
    // The page must still be in use mode here: segment 1 is the learn side, and the wait below is
    // for useMode() to turn false.
    QTest::mouseClick(child<HalvixSegmented>(s, "ir-settings-mode"), Qt::LeftButton, {},
                      child<HalvixSegmented>(s, "ir-settings-mode")->segmentRect(1).center().toPoint());
    ASSERT_TRUE(waitFor([s] { return !s->controller()->useMode(); }));
    settle();
    QWidget* mute = nullptr;
    // The key is found by its accessible name, and only after the mode has changed and the page
    // has settled.
    for (QWidget* key : s->remote()->keyWidgets())
      if (key->accessibleName() == "Mute") mute = key;
    // A failure here leaves just this helper, not the test, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(mute);
    QTest::mouseClick(mute, Qt::LeftButton);
  }
  IRDeviceSettingsScreen* openRemote(QSize size = QSize(1000, 760)) {
    auto* s = host(new IRDeviceSettingsScreen(QVariantMap{{"irId", "r1"}}), size);
    // Both conditions matter: the details come over HTTP, while signals come through the hub. With
    // the hub connected on return, a test can send an event straight away.
    EXPECT_TRUE(waitFor([s] { return !s->controller()->loading() && s->controller()->hub().connected(); }));
    settle();
    return s;
  }
};

TEST_F(IrScreensTest, ColumnsFollowTheDesign) {
  struct Case {
    HalvixDesign design;
    int columns;
  };
  serveRemotes(threeRemotes());
  // The design is set before each opening, and every pass hosts a new screen, so each count comes
  // from a grid built under that design.
  for (const Case& k : std::vector<Case>{{HalvixDesign::tidal, 2}, {HalvixDesign::velocity, 3}, {HalvixDesign::horizon, 1},
                                         {HalvixDesign::frost, 2}}) {
    runTask(AppTheme::setDesign(k.design));
    settleTheme();
    IRDevicesScreen* s = openList();
    ASSERT_TRUE(s->grid());
    EXPECT_EQ(s->grid()->columns(), k.columns) << halvixName(k.design).toStdString();
  }
  // The four pairs fit a base of two columns plus the delta, held between 1 and 6: -3 would give
  // -1 and becomes 1, 0 gives 2, 4 gives 6, and 9 would give 11 and stays at 6.
  for (auto [delta, columns] : std::vector<std::pair<int, int>>{{-3, 1}, {0, 2}, {4, 6}, {9, 6}})
    EXPECT_EQ(IRDevicesController::columnsFor(delta), columns);
}

TEST_F(IrScreensTest, TilesNameTheRemoteAndLeadToItOrItsSchedules) {
  serveRemotes(threeRemotes());
  IRDevicesScreen* s = openList();
  ASSERT_TRUE(s->grid());
  ASSERT_EQ(s->grid()->tiles().size(), 3);
  auto subtitle = [](QWidget* tile) { return tile->findChild<QLabel*>("ir-tile-subtitle")->text(); };
  auto title = [](QWidget* tile) { return tile->findChild<QLabel*>("ir-tile-title")->text(); };
  // Brand and type are joined by the bullet even when one of them is empty, so r2 keeps a trailing
  // "• " and r3 a leading " •". The spaces are part of the expected text.
  EXPECT_EQ(subtitle(s->grid()->tiles().at(0)), "Samsung • TV");
  EXPECT_EQ(subtitle(s->grid()->tiles().at(1)), "Daikin • ");
  EXPECT_EQ(subtitle(s->grid()->tiles().at(2)), " • Fan");
  // r3 was served without a label, so its tile falls back to this fixed title.
  EXPECT_EQ(title(s->grid()->tiles().at(2)), "IR Device");
  const QWidget* first = s->grid()->tiles().first();
  // Widths and heights are whole pixels, so the 3:2 shape is met only nearly: 200 by 133 gives
  // 1.504, which the tolerance accepts.
  EXPECT_NEAR(double(first->width()) / first->height(), 1.5, 0.02);
}

TEST_F(IrScreensTest, EveryOpeningLoadsAndAFailedReloadShowsItsTextInsteadOfTheGrid) {
  serveRemotes(QJsonArray{});
  IRDevicesScreen* s = openList();
  EXPECT_TRUE(child<QWidget>(s, "ir-devices-empty"));
  EXPECT_TRUE(child<HalvixButton>(s, "ir-devices-add"));
  serveRemotes(threeRemotes());
  s->refresh();
  // The empty list had no grid, so the appearance of one shows that the reload has been drawn.
  ASSERT_TRUE(waitFor([s] { return s->grid() != nullptr; }));
  // The counts in this test add up over its whole run: the opening is request 1, this refresh 2,
  // the failing one 3, the frame's refresh 4, and the second opening 5.
  EXPECT_EQ(backend.requestsTo("/IR/devices").size(), 2);

  backend.on("GET", "/IR/devices", failure(503));
  s->refresh();
  // Waits for the error and for the end of loading together, so the checks below see the finished
  // state and not one on the way to it.
  ASSERT_TRUE(waitFor([s] { return s->controller()->error().has_value() && !s->controller()->loading(); }));
  settle();
  // The three remotes loaded before are not kept on screen under the error: the grid is gone and
  // the label stands in its place.
  EXPECT_FALSE(s->grid());
  auto* error = child<QLabel>(s, "ir-devices-error");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "ApiException(503): Request failed");
  // From the error state a refresh (the frame's, F5) is the way back.
  serveRemotes(threeRemotes());
  auto* frame = s->findChild<DashboardScaffold*>();
  ASSERT_TRUE(frame);
  // The refresh is started without waiting for its result; the returning grid tells that it is
  // done.
  fireAndForget(frame->refresh(), QStringLiteral("test.refresh"));
  ASSERT_TRUE(waitFor([s] { return s->grid() != nullptr; }));
  EXPECT_EQ(backend.requestsTo("/IR/devices").size(), 4);
  EXPECT_FALSE(child<QLabel>(s, "ir-devices-error"));

  openList();
  EXPECT_EQ(backend.requestsTo("/IR/devices").size(), 5) << "opening again loads again";
}

TEST_F(IrScreensTest, TheKeypadLeavesThePowerKeyToThePowerButton) {
  using G = HalvixControlGlyph;
  // Each entry holds the raw key that is sent, the label, and a glyph if the key has one. POWER is
  // dropped and the rest keep their order; "7" has no glyph and shows its text.
  EXPECT_EQ(IRDeviceSettingsController::keypad({"POWER", "VOL_UP", "Mute", "7", "input"}),
            (QList<IrKeypadKey>{{"VOL_UP", "VOL_UP", G::volumeUp}, {"Mute", "Mute", G::mute}, {"7", "7", std::nullopt},
                                {"input", "input", G::input}}));
  // The label can differ from the raw key, as "tv" becomes "TV", and "exit" takes the back glyph
  // while keeping its text.
  EXPECT_EQ(IRDeviceSettingsController::keypad({"tv", "exit"}),
            (QList<IrKeypadKey>{{"tv", "TV", std::nullopt}, {"exit", "exit", G::back}}));

  // Registered before openRemote, since the page asks for its keys when it opens.
  backend.on("GET", "/IR/device", envelope(QJsonObject{{"controllerId", "ctl-1"}, {"keys", QJsonArray{"POWER", "VOL_UP", "Mute", "7"}}}));
  backend.on("POST", "/IR/sendByDeviceId", envelope(QJsonValue()));
  IRDeviceSettingsScreen* s = openRemote();
  ASSERT_TRUE(s->remote());
  QStringList shown;
  for (QWidget* key : s->remote()->keyWidgets()) shown << key->accessibleName();
  EXPECT_EQ(shown, (QStringList{"Volume up", "Mute", "7"})) << "an icon key is named by what its icon means";
  // The request carries the raw key "POWER", while the message to the user names it "Power".
  QTest::mouseClick(s->remote()->powerButton(), Qt::LeftButton);
  ASSERT_TRUE(backend.waitForRequest("/IR/sendByDeviceId"));
  EXPECT_EQ(backend.requestsTo("/IR/sendByDeviceId").first().json().value("key"), "POWER");
  ASSERT_TRUE(waitFor([this] { return presenter.lastText() == "Sent Power"; }));

  // A remote without POWER still shows a power button, so the click below has something to hit.
  backend.on("GET", "/IR/device", envelope(QJsonObject{{"keys", QJsonArray{"Mute"}}}));
  IRDeviceSettingsScreen* plain = openRemote();
  QTest::mouseClick(plain->remote()->powerButton(), Qt::LeftButton);
  // Nothing happens that could be waited for, so a fixed pause gives a wrong request time to
  // arrive. The count of 1 is the send from the first half of the test.
  settle(100);
  EXPECT_EQ(backend.requestsTo("/IR/sendByDeviceId").size(), 1) << "no power key: the power button does nothing";
}

TEST_F(IrScreensTest, TheLogMovesBesideTheControlsAbove720Pixels) {
  // 720 is the last width with the log below the controls; 721, set further down, is the first
  // with it beside them.
  IRDeviceSettingsScreen* s = openRemote(QSize(720, 700));
  EXPECT_FALSE(s->isSideBySide());
  QWidget* log = child<QWidget>(s, "ir-settings-log");
  QWidget* controls = child<QWidget>(s, "ir-settings-controls");
  ASSERT_TRUE(log && controls);
  // Both positions are mapped to the screen, so they can be compared whatever parents the two
  // widgets have.
  EXPECT_GT(log->mapTo(s, QPoint()).y(), controls->mapTo(s, QPoint()).y());
  // The open page is resized, not opened again. The log and controls pointers are used after this,
  // so the test counts on the same widgets being moved.
  s->resize(721, 700);
  settle();
  EXPECT_TRUE(s->isSideBySide());
  EXPECT_GT(log->mapTo(s, QPoint()).x(), controls->mapTo(s, QPoint()).x());
  EXPECT_EQ(log->width(), IRDeviceSettingsScreen::kLogWidth);
}

// Every caught signal makes the page again: what the user scrolled to and
// the control that had the keyboard stay.
TEST_F(IrScreensTest, CaughtSignalsLeaveTheControlsWhereTheyWereAndTheKeyboardWhereItWas) {
  // The low height is there to make the controls overflow; without a scroll range the position
  // check would prove nothing.
  IRDeviceSettingsScreen* s = openRemote(QSize(700, 420));
  auto* controls = child<QScrollArea>(s, "ir-settings-controls");
  ASSERT_TRUE(controls);
  const int bottom = controls->verticalScrollBar()->maximum();
  ASSERT_GT(bottom, 0) << "the controls scroll at this height";
  controls->verticalScrollBar()->setValue(bottom);
  child<QWidget>(s, "ir-settings-listen")->setFocus();
  settle();
  // Two signals in a row, so the position and focus must also survive a page that was itself
  // already restored once.
  for (const char* data : {"20DF10EF", "20DF906F"}) {
    const qsizetype seen = s->controller()->captured().size();
    // The QPointer turns null when the old scroll area is deleted. Together with the longer
    // captured list, this tells the new page from the old one still showing.
    const QPointer<QScrollArea> before = controls;
    deviceHub.sendEvent("irLearned", QJsonArray{QJsonObject{{"deviceId", "ctl-1"}, {"protocol", "NEC"}, {"data", data}, {"nbits", 32}}});
    ASSERT_TRUE(waitFor([&] { return s->controller()->captured().size() > seen && !before; })) << "the page is made again";
    settle(80);
    // The old pointer is dead after the rebuild, so the area is looked up again before its scroll
    // bar is read.
    controls = child<QScrollArea>(s, "ir-settings-controls");
    ASSERT_TRUE(controls);
    EXPECT_EQ(controls->verticalScrollBar()->value(), bottom) << data;
    // Focus may be lost along with the deleted page, leaving a null focus widget, so this is
    // asserted before the name is read.
    ASSERT_TRUE(QApplication::focusWidget()) << data;
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "ir-settings-listen") << data;
  }
}

// The body font draws the x of "0x" between two digits as a multiplication
// sign: a code is shown in a fixed pitch, in the list and in the learn sheet.
TEST_F(IrScreensTest, ACaughtCodeReadsInAFixedPitchWhereverItIsShown) {
  // The label that shows the code, wherever it sits under `root`.
  auto codeIn = [](QWidget* root) -> QLabel* {
    // Hidden labels are passed over, and the search is for the shown form: the hub sends
    // "20DF906F" and the page writes "0x20df906f".
    for (QLabel* l : root->findChildren<QLabel*>())
      if (l->isVisible() && l->text().contains(QLatin1String("0x20df906f"))) return l;
    return nullptr;
  };
  IRDeviceSettingsScreen* s = openRemote();
  // This first signal arrives in use mode and fills the captured list. The same one is sent again
  // once the sheet is open, where it becomes a candidate, so the code is on show in both places.
  deviceHub.sendEvent("irLearned", QJsonArray{QJsonObject{{"deviceId", "ctl-1"}, {"protocol", "NEC"}, {"data", "20DF906F"}, {"nbits", 32}}});
  ASSERT_TRUE(waitFor([s] { return !s->controller()->captured().isEmpty(); }));
  settle(80);
  ASSERT_NO_FATAL_FAILURE(learnMute(s));
  ASSERT_TRUE(waitFor([s] { return s->learnSheet() != nullptr; }));
  deviceHub.sendEvent("irLearned", QJsonArray{QJsonObject{{"deviceId", "ctl-1"}, {"protocol", "NEC"}, {"data", "20DF906F"}, {"nbits", 32}}});
  ASSERT_TRUE(waitFor([s] { return s->controller()->candidates().size() == 1; }));
  settle(80);
  for (QLabel* code : {codeIn(child<QWidget>(s, "ir-settings-captured")), codeIn(s->learnSheet())}) {
    ASSERT_TRUE(code);
    SCOPED_TRACE(code->objectName().toStdString());
    EXPECT_EQ(code->text(), "0x20df906f") << "the code alone in its look";
    // QFontInfo describes the font really used after matching, whereas the QFont itself would
    // report only what was asked for.
    EXPECT_TRUE(QFontInfo(code->font()).fixedPitch()) << QFontInfo(code->font()).family().toStdString();
    // Fixed left to right, so that the code keeps its reading order on a right-to-left page too.
    EXPECT_EQ(code->layoutDirection(), Qt::LeftToRight);
  }
  EXPECT_EQ(child<QLabel>(s, "ir-captured-protocol")->text(), "NEC");
}

// The keys beside a caught signal ("Volume down", "Channel up"…) wrap where
// the row is narrow: each is whole, inside the page, and Tab reaches them in
// order.
TEST_F(IrScreensTest, TheSaveKeysOfACaughtSignalWrapAndStayInReach) {
  // One width on each side of the 720 pixel limit, so the keys are measured with the log beside
  // the controls and with it below.
  for (const QSize size : {QSize(1000, 760), QSize(700, 520)}) {
    SCOPED_TRACE(size.width());
    IRDeviceSettingsScreen* s = openRemote(size);
    deviceHub.sendEvent("irLearned", QJsonArray{QJsonObject{{"deviceId", "ctl-1"}, {"protocol", "NEC"}, {"data", "10AF8877"}, {"nbits", 32}}});
    ASSERT_TRUE(waitFor([s] { return !s->controller()->captured().isEmpty(); }));
    settle(80);
    auto* controls = child<QScrollArea>(s, "ir-settings-controls");
    ASSERT_TRUE(controls);
    const QRect page = controls->viewport()->rect();
    QList<HalvixButton*> keys;
    for (HalvixButton* b : child<QWidget>(s, "ir-settings-captured")->findChildren<HalvixButton*>())
      if (b->objectName().startsWith(QLatin1String("ir-captured-save-"))) keys.append(b);
    ASSERT_EQ(keys.size(), IRDeviceSettingsController::kSaveKeyCount);
    // Collects the rectangles of the keys checked so far; each new key must not touch any of them.
    QRegion taken;
    for (HalvixButton* key : keys) {
      SCOPED_TRACE(key->objectName().toStdString());
      // Taken relative to the viewport, so the result can be compared with the visible page
      // rectangle.
      const QRect at(key->mapTo(controls->viewport(), QPoint()), key->size());
      EXPECT_TRUE(key->isVisible());
      EXPECT_GE(key->width(), key->sizeHint().width()) << "cut";
      // Only the horizontal extent is tested: the key's x and width are laid on a one-pixel strip
      // at the top of the page. A key further down that needs scrolling passes, but one at x 600
      // and 120 wide fails in a page 700 wide.
      EXPECT_TRUE(page.contains(QRect(at.x(), page.y(), at.width(), 1))) << "outside the page";
      EXPECT_FALSE(taken.intersects(at)) << "over another key";
      taken += at;
    }
    keys.first()->setFocus(Qt::TabFocusReason);
    // Starting from the first key, each Tab must land on the next one in the list, with no other
    // widget taking the focus in between.
    for (qsizetype i = 1; i < keys.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), keys.at(i)) << "Tab from " << keys.at(i - 1)->objectName().toStdString();
    }
    // The captured section is scrolled into view before the shot. The callback looks the widgets
    // up again instead of holding on to pointers from above.
    if (size.width() == 700)
      shots("infrared", "ir_remote_captured_narrow", s, [s] {
        if (auto* area = child<QScrollArea>(s, "ir-settings-controls"))
          area->ensureWidgetVisible(child<QWidget>(s, "ir-settings-captured"), 0, 0);
      }, QStringLiteral("ar"));
  }
}

// The remote's own app bar: its back arrow points the way the page reads,
// and turns when the reading direction changes under an open page.
TEST_F(IrScreensTest, TheBackArrowPointsTheWayThePageReads) {
  IRDeviceSettingsScreen* s = openRemote();
  auto* back = child<QToolButton>(s, "ir-settings-back");
  ASSERT_TRUE(back);
  // Draws the icon as the button would, at its size and pixel ratio. The common image format
  // matters because the images are compared as a whole.
  const auto drawn = [back] {
    return back->icon().pixmap(back->iconSize(), back->devicePixelRatioF()).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const QImage leftToRight = drawn();
  // With a symmetric arrow the mirrored comparison below would hold even if nothing had turned.
  ASSERT_NE(leftToRight, leftToRight.mirrored(true, false)) << "the arrow must not be symmetric";
  s->setLayoutDirection(Qt::RightToLeft);
  settle();
  EXPECT_EQ(drawn(), leftToRight.mirrored(true, false));
  s->setLayoutDirection(Qt::LeftToRight);
  settle();
  EXPECT_EQ(drawn(), leftToRight);
}

TEST_F(IrScreensTest, TheRoutesOpenTheScreensAndLeavingClosesTheRemotesConnection) {
  IRDevicesScreen::registerRoute();
  IRDeviceSettingsScreen::registerRoute();
  CoverControlScreen::registerRoute();
  serveRemotes(threeRemotes());
  // Answer for the cover page opened at the end of this test.
  backend.on("GET", "/Curtain/getByUserId", envelope(QJsonObject{{"curtains", QJsonArray{}}}));
  auto* nav = host(new Navigator);
  nav->setRouteFactory([](const RouteSettings& settings) -> std::unique_ptr<Route> {
    return AppRoutes::build(AppRouteTable::resolve(settings));
  });
  // Gives null while there is no current route; qobject_cast passes null through, so the waits
  // simply go on.
  auto page = [nav] { return nav->currentRoute() ? nav->currentRoute()->page() : nullptr; };
  nav->pushNamed("/dashboard/ir");
  ASSERT_TRUE(waitFor([&] { return qobject_cast<IRDevicesScreen*>(page()) != nullptr; }));
  // The space in the id checks that it comes through the route and the request query unchanged:
  // the controller and the decoded query must both read "r 9".
  nav->pushNamed("/dashboard/ir/r 9");
  ASSERT_TRUE(waitFor([&] { return qobject_cast<IRDeviceSettingsScreen*>(page()) != nullptr; }));
  auto* remote = qobject_cast<IRDeviceSettingsScreen*>(page());
  EXPECT_EQ(remote->controller()->irId(), "r 9");
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 1; }));
  EXPECT_EQ(backend.requestsTo("/IR/device").first().query.queryItemValue("id", QUrl::FullyDecoded), "r 9");
  // The remote's page leads to its own schedule and to its sends.
  for (const auto& [button, route] : {std::pair{"ir-settings-open-schedule", "/dashboard/ir-actions"},
                                      std::pair{"ir-settings-open-log", "/dashboard/ir-logs"}}) {
    // The remote page is still loading on the first pass, so its button is waited for before the
    // click.
    ASSERT_TRUE(waitFor([&] { return child<QWidget>(remote, button) != nullptr; }));
    QTest::mouseClick(child<QWidget>(remote, button), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav->currentName() == route; }));
    EXPECT_EQ(nav->currentRoute()->arguments(), QVariant(QVariantMap{{"irId", "r 9"}}));
    nav->pop();
    // Compares with the same pointer: going back must bring up the page that was left, not a new
    // one.
    ASSERT_TRUE(waitFor([&] { return page() == remote; }));
  }
  nav->pop();
  // Leaving the remote page must drop its hub connection, and the list below it must be on top
  // again.
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0 && qobject_cast<IRDevicesScreen*>(page()); }));
  nav->pushNamed("/dashboard/cover-control", {{"cover", "garage"}});
  ASSERT_TRUE(waitFor([&] { return qobject_cast<CoverControlScreen*>(page()) != nullptr; }));
  EXPECT_EQ(qobject_cast<CoverControlScreen*>(page())->controller()->kind(), CoverKind::garageDoor);
  // The screen builders are registered outside the fixture and would outlast this test, so they
  // are cleared by name.
  for (const char* screen : {"IRDevicesScreen", "IRDeviceSettingsScreen", "CoverControlScreen"})
    AppRoutes::setScreenBuilder(QString::fromLatin1(screen), {});
}

// The window closing over the learn sheet: the navigator deletes the page
// (and its controller) before it ends the sheet. The learning stops once,
// and the sheet's step ends without reaching what went with the page.
TEST_F(IrScreensTest, TheWindowClosingOverTheLearnSheetStopsTheLearningOnce) {
  IRDeviceSettingsScreen::registerRoute();
  // Sheets as routes of the navigator, as in the app.
  HalvixOverlayPresenter::setInstance(nullptr);
  auto* nav = host(new Navigator);
  nav->setRouteFactory([](const RouteSettings& settings) -> std::unique_ptr<Route> {
    return AppRoutes::build(AppRouteTable::resolve(settings));
  });
  nav->pushNamed("/dashboard/ir/r1");
  IRDeviceSettingsScreen* s = nullptr;
  // s is set anew on each try and stays null until the route's page is the remote's screen; the
  // load and the hub connection are waited for as in openRemote.
  ASSERT_TRUE(waitFor([&] {
    s = nav->currentRoute() ? qobject_cast<IRDeviceSettingsScreen*>(nav->currentRoute()->page()) : nullptr;
    return s && !s->controller()->loading() && s->controller()->hub().connected();
  }));
  settle();
  ASSERT_NO_FATAL_FAILURE(learnMute(s));
  // The second condition makes sure the sheet lies on the navigator as a route of its own above
  // the page, which is the situation this test is about.
  ASSERT_TRUE(waitFor([&] { return s->learnSheet() != nullptr && nav->currentRoute()->page() != s; }));

  // Deletes the hosted navigator and the page with it. From here on nav and s point to nothing, so
  // the rest reads only the hub.
  hosted.reset();
  // The connection closes after the stop: nothing can come after it.
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0; }));
  QStringList invoked;
  for (const HubInvocation& i : deviceHub.invocations()) invoked << i.target;
  // The exact list catches a missing stop as well as a second one, and any other call made on the
  // way out.
  EXPECT_EQ(invoked, (QStringList{"IRListenStart", "IRListenStop"}));
  AppRoutes::setScreenBuilder(QStringLiteral("IRDeviceSettingsScreen"), {});
}

TEST_F(IrScreensTest, Shots) {
  serveRemotes(threeRemotes());
  IRDevicesScreen* list = openList();
  shots("infrared", "ir_remotes_grid", list);

  IRDeviceSettingsScreen* s = openRemote(QSize(1000, 760));
  // The acknowledgement is handed straight to the controller, so the shot needs no key press and
  // no hub event.
  s->controller()->handleAck("ctl-1", true);
  shots("infrared", "ir_remote_use", s);

  // Comes after the shot of the use mode, because it switches the page to learning and opens the
  // sheet over it.
  ASSERT_NO_FATAL_FAILURE(learnMute(s));
  ASSERT_TRUE(waitFor([s] { return s->learnSheet() != nullptr; }));
  // Two different codes give two candidates, and the sheet must show a row for each; the wait on
  // the controller comes before the rows are counted.
  deviceHub.sendEvent("irLearned", QJsonArray{QJsonObject{{"deviceId", "ctl-1"}, {"protocol", "NEC"}, {"data", "20DF10EF"}, {"nbits", 32}}});
  deviceHub.sendEvent("irLearned", QJsonArray{QJsonObject{{"deviceId", "ctl-1"}, {"protocol", "SAMSUNG"}, {"data", "E0E0F00F"}, {"nbits", 32}}});
  ASSERT_TRUE(waitFor([s] { return s->controller()->candidates().size() == 2; }));
  settle(80);
  EXPECT_EQ(s->learnSheet()->findChildren<QWidget*>("ir-learn-candidate").size(), 2);
  shots("infrared", "ir_remote_learn_sheet", s);
}

}  // namespace
