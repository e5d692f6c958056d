// The page as drawn, offscreen: its three states, what a shared device and
// a hub show, the controls driving the controller, and shots in
// shots/device_config/.

#include "device_config_fixture.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "core/runtime/async.h"
#include "features/devices/presentation/controller/device_settings_card_controllers.h"
#include "features/devices/presentation/screens/device_config_screen.h"
#include "features/devices/presentation/widgets/device_actions_card.h"
#include "features/devices/presentation/widgets/socket_edit_sheet.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "support/recording_presenter.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A missing widget is a fatal failure here, but ASSERT_TRUE only leaves this helper, so the
// calling test runs on. A test that uses the widget afterwards needs its own check.
void click(QWidget* w) {
  ASSERT_TRUE(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Holds one page at a time. A test sets up the backend's replies, calls show(), drives the page by
// a click or a hub event, calls settle(), and then reads widgets by object name. The presenter,
// messenger, theme, locale and layout direction are shared by the whole process, so SetUp and
// TearDown must stay in step.
class DeviceConfigScreenTest : public DeviceConfigWorld {
protected:
  void SetUp() override {
    DeviceConfigWorld::SetUp();
    // The presenter and the messenger's host are members of this fixture while the two instances
    // set here are global. TearDown has to clear both before the members are destroyed.
    HalvixOverlayPresenter::setInstance(&presenter);
    MessageService::setMessenger(new InWindowMessenger(&messengerHost));
    theme(HalvixBrightness::light);
  }
  void TearDown() override {
    // The page goes first, while the presenter, the messenger and the base fixture it may still
    // use are alive.
    screen.reset();
    (void)runTask(LocaleController::instance().setLocale(std::nullopt));
    // Locale and direction are also put back here because a failed ASSERT leaves a test early, and
    // the icon test ends in Arabic and relies on this.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    HalvixOverlayPresenter::setInstance(nullptr);
    MessageService::setMessenger(nullptr);
    DeviceConfigWorld::TearDown();
  }
  static void theme(HalvixBrightness brightness) {
    auto& host = HalvixThemeHost::instance();
    // Without animations a theme change takes effect at once, so a shot can't catch a colour
    // halfway through a transition.
    host.setAnimationsEnabled(false);
    // Both themes are installed on each call and only the mode chooses between them.
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark),
                   brightness == HalvixBrightness::light ? HalvixThemeMode::light : HalvixThemeMode::dark);
  }
  // Handling one batch of events can queue another, such as a rebuild followed by its layout,
  // hence several rounds. Advancing by zero leaves the test clock where it is, so no timeout is
  // used up by settling.
  void settle() {
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(0));
      QCoreApplication::processEvents();
    }
  }
  // Builds a new page and destroys the one before it, so widget pointers from an earlier show()
  // dangle, as does the earlier reference. Replies, theme and locale must be in place before the
  // call. Pass false for waitForLoad to look at the page while it is still loading.
  DeviceConfigScreen& show(const QVariantMap& args, bool waitForLoad = true) {
    screen = std::make_unique<DeviceConfigScreen>(args);
    // Qt then treats the page as shown, with layout and visibility worked out, but puts no window
    // on the screen.
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(480, 1100);
    screen->show();
    if (waitForLoad) {
      // EXPECT rather than ASSERT, since gtest's fatal assertions can't be used in a function that
      // returns a value. After a time-out the test therefore goes on with a page still loading.
      EXPECT_TRUE(waitFor([&] { return !screen->controller()->loading(); }, 10000));
      settle();
    }
    return *screen;
  }
  // Gives null when no child has the name or when the child isn't a W. It reads through screen, so
  // show() must have run.
  template <typename W = QWidget>
  W* find(const QString& name) const {
    return screen->findChild<W*>(name);
  }
  // A widget that doesn't exist and one that is hidden, by itself or by a parent inside the page,
  // both count as not visible.
  bool visible(const QString& name) const {
    QWidget* w = find(name);
    return w && w->isVisibleTo(screen.get());
  }
  // Before saving the shot, checks that no label shows a raw translation key. The test is case
  // sensitive: "devices.title" would fail, while "Device not found" passes.
  void shoot(const QString& name) {
    settle();
    for (QLabel* label : screen->findChildren<QLabel*>()) {
      // Hidden labels may hold text nobody sees, so they are left out of the check.
      if (!label->isVisibleTo(screen.get())) continue;
      EXPECT_FALSE(label->text().startsWith("devices") || label->text().startsWith("settings"))
          << name.toStdString() << ": " << label->text().toStdString();
    }
    // Without HALVIX_SHOT_DIR the shots land in the temporary directory. Either way they go into a
    // device_config folder, where a shot of the same name is overwritten.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("device_config"));
    QDir().mkpath(dir.path());
    EXPECT_TRUE(screen->grab().save(dir.filePath(name)));
  }
  // Three sockets with only s1 on, which is where the "3 sockets · 1 on" of the tests comes from.
  // s3 has neither name nor icon, so the page is also drawn with those left empty.
  void serveStripWithSockets() {
    serveStrips(QJsonArray{strip("e1", "Living room strip",
                                 QJsonArray{socket("s1", "Desk lamp", true, 1, "lamp-table"),
                                            socket("s2", "Kettle", false, 2, "kettle"),
                                            socket("s3", "", false, 3)})});
  }

  RecordingPresenter presenter;
  QWidget messengerHost;
  // Declared last, so it is destroyed before the presenter and the messenger's host even if
  // TearDown didn't reset it.
  std::unique_ptr<DeviceConfigScreen> screen;
};

TEST_F(DeviceConfigScreenTest, ASpinnerWhileLoadingThenNotFound) {
  // The failing reply is held back for 500 ms of the test clock, which keeps the page in its
  // loading state until the test moves the clock.
  backend.on("GET", "/extension/getByUserId", FakeReply::json(QJsonObject{{"success", false}}, 500).after(Millis(500)));
  show(stripArgs(), false);
  // The request has to reach the backend before the clock moves, or the delay would only start
  // counting after the advance.
  ASSERT_TRUE(backend.waitForRequest("/extension/getByUserId"));
  settle();
  EXPECT_TRUE(visible("device-config-spinner"));
  clock.advance(Millis(600));
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading(); }, 10000));
  settle();
  EXPECT_FALSE(visible("device-config-spinner"));
  ASSERT_TRUE(visible("device-config-not-found"));
  EXPECT_EQ(find<QLabel>("device-config-not-found")->text(), "Device not found");
  // The failure is told twice: the page itself says the device wasn't found, and the app's message
  // says the load failed.
  EXPECT_EQ(presenter.lastText(), "Failed to load device");
  EXPECT_FALSE(visible("device-config-add-socket"));
}

TEST_F(DeviceConfigScreenTest, AnOwnersStripShowsItsSocketsAndSwitchesFromTheTile) {
  deviceHub.onInvoke("ChangeSocketStatus", HubAnswer::ok());
  serveStripWithSockets();
  DeviceConfigScreen& page = show(stripArgs());
  // show() waits for the load only. The hub connects on its own time, and the switch below has to
  // go out over it.
  ASSERT_TRUE(waitFor([&] { return page.controller()->hubConnected(); }));
  EXPECT_EQ(find<QLabel>("device-config-title")->text(), "Living room strip");
  EXPECT_EQ(find<QLabel>("device-config-subtitle")->text(), "3 sockets · 1 on");
  EXPECT_FALSE(visible("device-config-shared-pill"));
  EXPECT_TRUE(visible("device-config-add-socket"));
  EXPECT_TRUE(visible("device-config-row-rename"));
  EXPECT_FALSE(visible("device-config-voice-assistant-card")) << "a strip has no microphone";

  // The tile's icon is clicked, not the switch, to show that the tile alone is enough to toggle
  // the socket.
  click(find("device-config-socket-icon-s2"));
  ASSERT_TRUE(deviceHub.waitForInvocations(1));
  settle();
  // The hub has accepted the command, yet the socket stays pending until the device reports its
  // new state.
  EXPECT_TRUE(page.controller()->isPending("s2"));
  EXPECT_FALSE(find("device-config-socket-switch-s2")->isEnabled()) << "disabled while it waits";
  // This is the device's own report. With s1 already on, s2 turning on makes the count 2.
  deviceHub.sendEvent("updateSocketStatusInfo", QJsonArray{QJsonObject{{"deviceId", "e1"}, {"socketId", "s2"}, {"status", true}}});
  ASSERT_TRUE(waitFor([&] { return !page.controller()->isPending("s2"); }));
  settle();
  EXPECT_EQ(find<QLabel>("device-config-subtitle")->text(), "3 sockets · 2 on");

  // The danger confirmation is asked before a restart; dismissed, nothing goes out.
  click(find("device-config-row-restart"));
  settle();
  // The one invocation is the socket switch from above, so the restart has added none.
  EXPECT_EQ(deviceHub.invocations().size(), 1);
}

TEST_F(DeviceConfigScreenTest, ASharedDeviceShowsThePillAndNoEditing) {
  serveStripWithSockets();
  // These arguments are written out in place of stripArgs(). The page they give is the shared one,
  // although isOwner holds the string "true".
  show({{"deviceId", "e1"}, {"isOwner", "true"}});
  EXPECT_TRUE(visible("device-config-shared-pill"));
  EXPECT_FALSE(visible("device-config-add-socket"));
  EXPECT_FALSE(visible("device-config-row-rename"));
  EXPECT_FALSE(visible("device-config-row-delete"));
  EXPECT_TRUE(visible("device-config-row-shared"));
  EXPECT_TRUE(visible("device-config-socket-switch-s1")) << "shared users still switch";
  EXPECT_FALSE(visible("device-config-auto-update-card"));
  shoot("shared_device_light.png");
}

TEST_F(DeviceConfigScreenTest, AFrozenOwnersBannerCanUnfreeze) {
  serveStripWithSockets();
  // The reason comes with blanks on both sides. The body below must show it trimmed, as "(reason:
  // unpaid)".
  backend.on("GET", "/Device/extension/freezeState", envelope(QJsonObject{{"isFrozen", true}, {"reason", " unpaid "}}));
  show(stripArgs());
  ASSERT_TRUE(visible("device-config-frozen-banner"));
  EXPECT_EQ(find<QLabel>("device-config-frozen-body")->text(),
            "All commands are blocked (reason: unpaid). Unfreeze it to restore control.");
  EXPECT_TRUE(visible("device-config-unfreeze"));
  shoot("power_strip_frozen_light.png");
}

// A live event redraws the page where the user is, and shots of that.
TEST_F(DeviceConfigScreenTest, ALiveEventKeepsTheScrollPosition) {
  serveStripWithSockets();
  struct Look {
    HalvixBrightness brightness;
    const char* lang;
    const char* name;
  };
  // The theme, locale and direction are set before show() in each round, so the page is built in
  // the look it is checked in.
  for (const Look& look : {Look{HalvixBrightness::light, "en", "power_strip_live_event_light.png"},
                           Look{HalvixBrightness::dark, "en", "power_strip_live_event_dark.png"},
                           Look{HalvixBrightness::light, "ar", "power_strip_live_event_ar.png"}}) {
    SCOPED_TRACE(look.name);
    theme(look.brightness);
    const bool rtl = QString(look.lang) == "ar";
    if (rtl) {
      ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("ar")))));
    }
    // Setting the locale doesn't stand in for the layout direction here, so the test sets both.
    QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    show(stripArgs());
    // A lower window than the usual 1100 makes the content overflow, which gives the scroll bar a
    // range to work with.
    screen->resize(480, 600);
    settle();
    ASSERT_TRUE(waitFor([&] { return screen->controller()->hubConnected(); }));
    auto* scroll = find<QScrollArea>("device-config-scroll");
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    // A place near the end but not at it: with a maximum of 300 the bar stands at 260. A redraw
    // that jumps to the top or to the bottom would both show as a change.
    bar->setValue(bar->maximum() - 40);
    const int at = bar->value();

    // Index 1 is s2, by the order in which the strip is served. Sending the opposite of its
    // present state makes the event a real change, whichever state it has.
    const bool was = screen->controller()->device()->sockets[1].status;
    deviceHub.sendEvent("updateSocketStatusInfo",
                        QJsonArray{QJsonObject{{"deviceId", "e1"}, {"socketId", "s2"}, {"status", !was}}});
    ASSERT_TRUE(waitFor([&] { return screen->controller()->device()->sockets[1].status != was; }));
    settle();
    EXPECT_EQ(bar->value(), at) << "the page stays where the user was";
    shoot(look.name);
    (void)runTask(LocaleController::instance().setLocale(std::nullopt));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  }
}

// A live event rebuilds the part it changes: the other sections stay the
// same widgets, and the control the user has reached with the keyboard keeps
// its focus.
TEST_F(DeviceConfigScreenTest, ALiveEventRedrawsOnlyTheSectionItChanges) {
  serveStripWithSockets();
  show(stripArgs());
  ASSERT_TRUE(waitFor([&] { return screen->controller()->hubConnected(); }));
  // A widget has keyboard focus only in the active window, and an offscreen page doesn't become
  // active by itself.
  QApplication::setActiveWindow(screen.get());
  QWidget* rename = find("device-config-row-rename");
  ASSERT_TRUE(rename);
  rename->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(rename->hasFocus());
  // A QPointer turns null when its widget is deleted. A rebuilt card is therefore noticed even if
  // the new widget happens to get the old address.
  const QPointer<QWidget> actions(find("device-config-actions"));
  const QPointer<QWidget> body(find("device-config-body"));
  ASSERT_TRUE(actions && body);

  struct Event {
    const char* name;
    QJsonArray args;
    const char* subtitle;
  };
  const auto on = [](const char* socket, bool status) {
    return QJsonArray{QJsonObject{{"deviceId", "e1"}, {"socketId", socket}, {"status", status}}};
  };
  // The events build on each other, so their order matters. s1 starts on; s2 on makes 2, s1 off
  // makes 1, and the last event takes the device offline without touching the count.
  for (const Event& event :
       {Event{"updateSocketStatusInfo", on("s2", true), "3 sockets · 2 on"},
        Event{"updateSocketStatusRequest", on("s1", false), "3 sockets · 1 on"},
        Event{"updateExtensionAliveStatusInfo", QJsonArray{QJsonObject{{"deviceId", "e1"}, {"status", false}}},
              "3 sockets · 1 on"}}) {
    SCOPED_TRACE(event.name);
    const QString subtitle = QString::fromUtf8(event.subtitle);
    deviceHub.sendEvent(event.name, event.args);
    ASSERT_TRUE(waitFor([&] {
      auto* label = find<QLabel>("device-config-subtitle");
      // The last event leaves the subtitle as it was, so waiting for the text alone would end
      // before the event arrived. The alive flag is what shows that it has been handled.
      const bool alive = QString(event.name) != "updateExtensionAliveStatusInfo";
      return label && label->text() == subtitle && screen->controller()->device()->isAlive == alive;
    }));
    settle();
    EXPECT_EQ(actions.data(), find("device-config-actions")) << "the actions card is not built again";
    EXPECT_EQ(body.data(), find("device-config-body"));
    EXPECT_EQ(QApplication::focusWidget(), rename) << "the focused row keeps its focus";
  }
  // Looked up only now, since the sockets section may have been rebuilt by the events. s2 was
  // turned on by the first one and must still be on.
  auto* s2 = find<HalvixSwitch>("device-config-socket-switch-s2");
  ASSERT_TRUE(s2);
  EXPECT_TRUE(s2->value());

  // The page's hub dropping changes nothing the page shows.
  deviceHub.dropAll();
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->hubConnected(); }));
  settle();
  EXPECT_EQ(actions.data(), find("device-config-actions"));
  EXPECT_EQ(QApplication::focusWidget(), rename);
}

// Freezing changes what may be done, never the values being edited.
TEST_F(DeviceConfigScreenTest, FreezingKeepsUnsavedEdits) {
  serveStripWithSockets();
  // The freeze request is answered under both spellings of the path.
  backend.on("PUT", "/Device/extension/freeze", envelope(QJsonObject{}));
  backend.on("PUT", "/Device/Extension/freeze", envelope(QJsonObject{}));
  // Lets dialogs really open inside the window, so the test can press the confirm button itself.
  presenter.panels = &HalvixOverlayPresenter::inWindow();
  show(stripArgs());
  AutoUpdateCardController* update = screen->controller()->autoUpdate();
  const int hour = update->hour();
  // Wraps within 0 to 23 and can't give the same hour back: 9 becomes 14 and 22 becomes 3.
  update->setHour((hour + 5) % 24);
  const int edited = update->hour();
  ASSERT_NE(edited, hour);

  // The task waits for the user's answer, so running it to its end here would block. It is
  // started, and the test then answers the dialog.
  fireAndForget(screen->controller()->toggleFreeze(), QStringLiteral("test.freeze"));
  QWidget* confirm = nullptr;
  ASSERT_TRUE(waitFor([&] {
    confirm = screen->window()->findChild<QWidget*>("halvix-dialog-confirm");
    return confirm != nullptr;
  }));
  click(confirm);
  // Frozen alone isn't enough: the request must also be over, so that whatever follows it has had
  // its chance to overwrite the hour.
  ASSERT_TRUE(waitFor([&] { return screen->controller()->frozen() && !screen->controller()->freezeBusy(); }));
  settle();
  EXPECT_EQ(update->hour(), edited) << "the unsaved hour stays";
}

// Every action row carries a drawn icon of its own (no text symbols), the
// unfreeze row an open lock, and the trailing chevron turns round in Arabic.
TEST_F(DeviceConfigScreenTest, ActionRowsShowTheirOwnIcons) {
  serveStripWithSockets();
  backend.on("GET", "/Device/extension/freezeState", envelope(QJsonObject{{"isFrozen", false}}));
  // Gives a null image if the row has no icon label, which the callers assert on. One fixed pixel
  // format keeps the comparisons about the drawing.
  const auto icon = [&](const QString& row) -> QImage {
    auto* label = find<QLabel>(row + "-icon");
    if (!label) return {};
    EXPECT_TRUE(label->text().isEmpty()) << row.toStdString();
    return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  };
  show(stripArgs());
  QStringList rows;
  // The rows come from the controller, so a row added there is checked without a change here.
  for (DeviceActionRow row : screen->controller()->actionRows()) rows << DeviceActionsCard::rowName(row);
  ASSERT_GE(rows.size(), 5);
  std::vector<QImage> seen;
  for (const QString& row : rows) {
    SCOPED_TRACE(row.toStdString());
    const QImage image = icon(row);
    ASSERT_FALSE(image.isNull());
    // Each icon is compared with all those before it, so every pair is covered once: 5 rows make
    // 10 comparisons.
    for (const QImage& other : seen) EXPECT_NE(image, other) << "two rows share an icon";
    seen.push_back(image);
  }
  // Kept as an image and not as a label, because the next show() destroys this page and its
  // labels.
  const QImage freeze = icon("device-config-row-freeze");

  backend.on("GET", "/Device/extension/freezeState", envelope(QJsonObject{{"isFrozen", true}}));
  show(stripArgs());
  ASSERT_TRUE(screen->controller()->frozen());
  // The row keeps its name when the device is frozen; only what it shows changes.
  const QImage unfreeze = icon("device-config-row-freeze");
  ASSERT_FALSE(unfreeze.isNull());
  EXPECT_NE(unfreeze, freeze) << "unfreezing shows an open lock";

  // Takes the row's last label as the chevron, so a label added after it in the row would break
  // this lookup.
  const auto chevron = [&](const QString& row) -> QImage {
    QWidget* w = find(row);
    if (!w) return {};
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    return labels.isEmpty() ? QImage() : labels.last()->pixmap().toImage();
  };
  const QImage ltr = chevron("device-config-row-rename");
  ASSERT_FALSE(ltr.isNull());
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("ar")))));
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  show(stripArgs());
  // Flipped left to right only. The shot that follows is a frozen one because the last freezeState
  // reply still stands.
  EXPECT_EQ(chevron("device-config-row-rename"), ltr.mirrored(true, false));
  shoot("power_strip_frozen_ar.png");
}

// The rows that act are buttons a reader names by their title and the
// keyboard presses; the rows that only tell are no stops.
TEST_F(DeviceConfigScreenTest, ActionRowsAreButtonsThatEnterPresses) {
  serveStripWithSockets();
  presenter.panels = &HalvixOverlayPresenter::inWindow();
  show(stripArgs());
  int buttons = 0;
  for (DeviceActionRow row : screen->controller()->actionRows()) {
    const QString name = DeviceActionsCard::rowName(row);
    SCOPED_TRACE(name.toStdString());
    QWidget* w = find(name);
    ASSERT_TRUE(w);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
    ASSERT_TRUE(reader);
    // The title is the row's second label, and the name given to screen readers must be that same
    // text.
    const QString title = w->findChildren<QLabel*>().at(1)->text();
    EXPECT_EQ(reader->text(QAccessible::Name), title);
    // A row either acts, with both focus and the button role, or has neither. A row that takes
    // focus but is disabled falls into the second branch and fails there.
    if (screen->controller()->rowEnabled(row) && w->focusPolicy() != Qt::NoFocus) {
      EXPECT_EQ(reader->role(), QAccessible::Button);
      ++buttons;
    } else {
      EXPECT_NE(reader->role(), QAccessible::Button);
      EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    }
  }
  // Keeps the loop from passing on a page where hardly any row can be pressed.
  EXPECT_GE(buttons, 7);

  QWidget* restart = find("device-config-row-restart");
  restart->setFocus(Qt::TabFocusReason);
  QTest::keyClick(restart, Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] {
    auto* dialog = screen->findChild<QWidget*>("halvix-dialog");
    return dialog && dialog->isVisible();
  })) << "Enter asks to confirm the restart";
  presenter.panels = nullptr;
}

TEST_F(DeviceConfigScreenTest, Shots) {
  serveStripWithSockets();
  for (const auto& [brightness, name] : {std::pair{HalvixBrightness::light, "power_strip_owner_light.png"},
                                         std::pair{HalvixBrightness::dark, "power_strip_owner_dark.png"}}) {
    theme(brightness);
    show(stripArgs());
    shoot(name);
  }
  theme(HalvixBrightness::light);
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("ar")))));
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  show(stripArgs());
  // The page is never given a direction itself; it takes the application's.
  EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
  shoot("power_strip_owner_ar.png");
  (void)runTask(LocaleController::instance().setLocale(std::nullopt));
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);

  // Locale and direction are back to their defaults by now, which the English subtitle checked
  // below needs.
  backend.on("GET", "/Hub/getByUserId",
             envelope(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"deviceId", "h1"}, {"deviceName", "Main hub"},
                                                                  {"isAlive", true}, {"frameworkVersion", "3.2.0"},
                                                                  {"wifiSSID", "Home-5G"}, {"localIP", "192.168.1.4"},
                                                                  {"macAddress", "A4:CF:12:9B:00:01"}}}}}));
  // deviceType decides which list the device is looked up in. The subtitle is built from the type
  // and frameworkVersion, here 3.2.0.
  show({{"deviceId", "h1"}, {"deviceType", "hub"}});
  EXPECT_EQ(find<QLabel>("device-config-subtitle")->text(), "Hub · v3.2.0");
  EXPECT_TRUE(visible("device-config-row-signout"));
  EXPECT_FALSE(visible("device-config-sockets"));
  shoot("hub_light.png");

  // Voice hubs are served with "id" and "name", where the hub above has "deviceId" and
  // "deviceName".
  backend.on("GET", "/VoiceHub/getByUserId",
             envelope(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{{"id", "vh1"}, {"name", "Kitchen speaker"},
                                                                       {"isAlive", true}, {"wakeWord", "hey halvix"},
                                                                       {"voice", "alloy"}, {"volume", 65},
                                                                       {"frameworkVersion", "1.3.2"}}}}}));
  show({{"deviceId", "vh1"}, {"deviceType", "VoiceHub"}});
  EXPECT_TRUE(visible("device-config-voice-assistant-card"));
  shoot("voice_hub_light.png");
}

}  // namespace

namespace {

// Pins the sheet's static rules without building a widget. Each hyphen becomes one space and runs
// aren't collapsed, so "a--b" gives "A  B" with two spaces.
TEST(SocketEditSheetRules, LabelsSearchAndSelection) {
  const std::pair<const char*, const char*> labels[] = {
      {"icon_default", "Default"}, {"air-conditioner", "Air Conditioner"}, {"lamp-table", "Lamp Table"},
      {"fan", "Fan"}, {"a--b", "A  B"}};
  for (const auto& [key, label] : labels) EXPECT_EQ(SocketEditSheet::iconLabel(key), label) << key;

  QStringList found;
  for (const SocketIconGroup& g : SocketEditSheet::iconCatalogue())
    for (const QString& key : g.keys)
      if (SocketEditSheet::matches(key, QString("  AIR ").trimmed().toLower())) found << key;
  EXPECT_EQ(found, QStringList{"air-conditioner"});
  EXPECT_TRUE(SocketEditSheet::matches("kettle", ""));

  // An empty key, "default" and "icon_default" all mean the default icon, so a socket without an
  // icon still has one marked in the sheet.
  for (const char* selected : {"", "default", "icon_default"})
    EXPECT_TRUE(SocketEditSheet::isSelected("icon_default", selected)) << selected;
  EXPECT_FALSE(SocketEditSheet::isSelected("fan", ""));
}

class SocketEditSheetTest : public DeviceConfigWorld {};

TEST_F(SocketEditSheetTest, SaveNeedsANameOrANewIconAndDeleteAsksForDeletion) {
  // Filled only by the sheet's callback, so an empty value means that nothing was handed back. It
  // is declared before the sheet because the callback keeps a reference to it.
  std::optional<SocketEdit> result;
  SocketEditSheet sheet("Lamp", "icon_default", [&](const SocketEdit& e) { result = e; });
  auto* name = sheet.findChild<HalvixTextField*>("socket-edit-name");
  ASSERT_TRUE(name);
  name->setText("   ");
  sheet.save();
  EXPECT_FALSE(result) << "blank name, same icon: the sheet stays open";
  EXPECT_EQ(name->messageLabel()->text(), "Enter a socket name");

  sheet.setQuery("zzz");
  QCoreApplication::processEvents();
  auto* none = sheet.findChild<QLabel*>("socket-edit-no-match");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text(), "No icons match “zzz”.");

  sheet.selectIcon("fan");
  sheet.save();
  ASSERT_TRUE(result);
  // The blank name is handed back as an empty string, not as the three spaces typed. The new icon
  // is what lets the save through.
  EXPECT_EQ(*result, (SocketEdit{"", "fan", false}));

  // Cleared so that the check below can't be met by the earlier save.
  result.reset();
  click(sheet.findChild<QWidget*>("socket-edit-delete"));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->deleteRequested);
}

}  // namespace
