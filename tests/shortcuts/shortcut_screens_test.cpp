// The shortcuts page, the editor and the action sheets driven through their
// real widgets in the running app: from the empty state through the editor
// and a device sheet to the new card, dragging a card, deleting after
// asking, the Save rule, the location card, the accessible button; shots.

#include "shortcuts_world.h"

#include "auth/auth_test_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "core/services/location/location_consent_gate.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "shell/navigation/shell_design_ports.h"
#include "core/theme/app_theme.h"
#include "features/shortcuts/presentation/controller/shortcut_editor_controller.h"
#include "features/shortcuts/presentation/controller/shortcuts_controller.h"
#include "features/shortcuts/presentation/shortcut_action_sheets.h"
#include "features/shortcuts/presentation/shortcut_editor_screen.h"
#include "features/shortcuts/presentation/shortcuts_screen.h"
#include "features/shortcuts/presentation/widgets/shortcut_tiles.h"
#include "l10n/keys/ext.h"
#include "support/recording_presenter.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// Drives the running app against a fake backend and a fake clock. The fixture swaps in a recording
// presenter, scripts the device and sharing replies and signs a user in; a test then fills the
// store if it needs cards, and only after that calls open(), which brings up the page. From there
// widgets are looked up by object name, clicked or typed into, and the clock is moved on so that
// timers and replies can run. Results are read from the widgets, from the store and from the
// requests the backend recorded.
class ShortcutScreensTest : public ShortcutsWorld {
protected:
  void SetUp() override {
    ShortcutsWorld::SetUp();
    // Snack bars are recorded; dialogs and sheets go to the navigator.
    ShellDesignPorts::install();
    // The current presenter has to be taken before the next line replaces it; taken afterwards,
    // the recorder would hand panels to itself.
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    // The data covers the choices of the device sheet: d1 has a named and an unnamed socket, d2
    // has a single socket with another id, so a change of device shows in the socket id.
    const QJsonArray devices{
        QJsonObject{{"deviceId", "d1"}, {"deviceName", "Strip"}, {"isAlive", false},
                    {"sockets", QJsonArray{socketJson("s1", "Lamp"), socketJson("s2", "")}}},
        QJsonObject{{"deviceId", "d2"}, {"deviceName", "Desk"}, {"isAlive", false},
                    {"sockets", QJsonArray{socketJson("s9", "Monitor")}}}};
    backend.on("GET", "/extension/getByUserId",
               devicesReply(devices));
    // The sharing request fails for the whole fixture; the location card test relies on it.
    backend.on("GET", "/UserLocation/share", FakeReply::json(QJsonObject{{"success", false}}, 500));
    signIn("u1");
  }
  // The app goes first, while the presenter and the fakes it uses still exist. Turning consent off
  // undoes what the location card test switched on, so the setting does not reach the next test.
  void TearDown() override {
    app.reset();
    // The recorder is a member of the fixture, so the global pointer to it must be dropped before
    // the fixture is destroyed.
    HalvixOverlayPresenter::setInstance(nullptr);
    (void)runTask(LocationConsentGate::setEnabled(false));
    ShortcutsWorld::TearDown();
  }

  // The signed-in app on the shortcuts page, loaded.
  void open() {
    // Call this inside ASSERT_NO_FATAL_FAILURE: a failed ASSERT in here returns from open() only,
    // and the test would go on without a loaded page. The dashboard must be the current route
    // before the shortcuts page is pushed on top of it.
    app = std::make_unique<MyApp>();
    app->resize(900, 1000);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }, 8000));
    nav()->pushNamed("/dashboard/shortcuts");
    // The screen exists before its shortcuts are read, so both are awaited; the null check comes
    // first because the route may not have built its widget yet.
    ASSERT_TRUE(driveUntil(clock, [&] { return screen() && !screen()->controller()->isLoading(); }));
    settle();
  }
  Navigator* nav() const { return app->navigator(); }
  // Several widgets can share a name, for example the options menu of each card. The matches are
  // walked from the last to the first and a visible one wins. If none is visible the last hidden
  // one is returned, which is how a menu that was never popped up is found. A result other than
  // null therefore does not prove that the widget is on screen.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return all.isEmpty() ? nullptr : all.back();
  }
  ShortcutsScreen* screen() const { return find<ShortcutsScreen>("shortcuts-screen"); }
  ShortcutEditorScreen* editor() const { return find<ShortcutEditorScreen>("shortcut-editor"); }
  // Moves the fake clock by 8 x 50 = 400 ms in small steps and handles events after each, so that
  // work queued by one timer can start the next.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  void click(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    // Qt does not deliver a click to a disabled widget, so without this check the failure would
    // show up only later, at some unrelated expectation.
    ASSERT_TRUE(w->isEnabled()) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  void type(const QString& field, const QString& text) {
    auto* f = find<HalvixTextField>(field);
    ASSERT_TRUE(f) << field.toStdString();
    // The field may hold a single-line or a multi-line editor. In both cases the old text is
    // removed first and the new text arrives as key presses, so the same signals run as for a
    // user.
    if (auto* line = qobject_cast<QLineEdit*>(f->editor())) {
      line->selectAll();
      line->del();
      QTest::keyClicks(line, text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(f->editor())) {
      box->clear();
      QTest::keyClicks(box, text);
    }
    settle();
  }
  // Picks an entry of a drop-down as a user does.
  void choose(const QString& name, int index) {
    auto* dropdown = find<HalvixDropdown>(name);
    ASSERT_TRUE(dropdown) << name.toStdString();
    dropdown->combo()->setCurrentIndex(index);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so it
    // is sent by hand for code that listens to it.
    Q_EMIT dropdown->combo()->activated(index);
    settle();
  }
  bool saveEnabled() {
    auto* save = find<HalvixButton>("shortcut-save");
    // The widget state and the button's own disabled flag must both allow it. A missing button
    // counts as not enabled, so a false result alone does not prove that the editor is open.
    return save && save->isEnabled() && !save->isDisabled();
  }
  // Reads the list the store holds in memory. To check what was written, call store().load(true)
  // first.
  QStringList storedIds() {
    QStringList out;
    for (const UserShortcut& s : store().shortcuts()) out.append(s.id);
    return out;
  }
  void seed(const QList<UserShortcut>& list) {
    // Each upsert is finished before the next starts, and new ids are appended, so the cards stand
    // in the order of the list.
    for (const UserShortcut& s : list) runTask(store().upsert(s));
  }
  static UserShortcut accessibleOne() {
    UserShortcut s = shortcut("sc_3", "Help", {action(ShortcutActionType::allOnOff, false)});
    s.accessible = true;
    s.colorKey = "alert";
    s.iconKey = "shield";
    return s;
  }
  // Pictures go into a "shortcuts" folder under HALVIX_SHOT_DIR, or under the temp folder when
  // that is not set. The folder is created first because saving an image does not create it. A
  // picture that cannot be saved fails the test but lets it run on.
  void shot(const QString& name) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("shortcuts"));
    QDir().mkpath(dir.path());
    settle();
    EXPECT_TRUE(app->grab().save(dir.filePath(name + ".png")));
  }
  // Light and dark in English, then dark in Arabic.
  void shots(const QString& name) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    // The suffix becomes part of the file name: shots("empty") writes empty_light.png,
    // empty_dark.png and empty_ar.png.
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::light, "ar"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      // A full second of fake time lets whatever the language and theme switch started run out
      // before the picture is taken.
      clock.advance(Millis(1000));
      shot(name + "_" + look.suffix);
    }
    // The fixed language and theme are taken back, because tests go on comparing English texts
    // after their pictures.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }

  RecordingPresenter snacks;
  // Made by open() and not by SetUp(), so that a test can fill the store or change the location
  // consent before the page loads.
  std::unique_ptr<MyApp> app;
};

TEST_F(ShortcutScreensTest, FromTheEmptyStateThroughADeviceSheetToTheNewCard) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(find("shortcuts-empty"));
  EXPECT_EQ(find<QLabel>("shortcuts-empty-title")->text(), "No shortcuts yet");
  shots("empty");
  // Counted before the sheet is opened, as the base for the comparison at the end of the test.
  const int loadsBefore = backend.requestsTo("/extension/getByUserId").size();

  click("shortcuts-new");
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  EXPECT_TRUE(editor()->controller()->isNew());
  EXPECT_EQ(editor()->controller()->iconKey(), "bolt");
  EXPECT_EQ(editor()->controller()->colorKey(), "primary");
  EXPECT_FALSE(editor()->controller()->accessible());
  EXPECT_FALSE(saveEnabled());
  // The blanks around the name are there on purpose: they show below that the name is trimmed when
  // it is stored.
  type("shortcut-name", "  Night  ");
  EXPECT_FALSE(saveEnabled()) << "no action yet";

  click("shortcut-add-action");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-type-toggleSocket") != nullptr; }));
  click("shortcut-type-toggleSocket");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-sheet-done") != nullptr; }));
  auto* sheet = find<ShortcutDeviceSheet>("shortcut-device-sheet");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->device()->deviceId, "d1") << "the first device";
  EXPECT_EQ(sheet->socket()->socketId, "s1") << "and its first socket";
  // A new toggle starts as switching off; the click on the desired switch further down turns it
  // round.
  EXPECT_EQ(find<QLabel>("shortcut-sheet-state")->text(), "Turn OFF");
  auto* sockets = find<HalvixDropdown>("shortcut-sheet-socket");
  ASSERT_TRUE(sockets);
  EXPECT_EQ(sockets->combo()->itemText(1), "Socket") << "an unnamed socket";
  shots("device_sheet");

  choose("shortcut-sheet-device", 1);
  EXPECT_EQ(find<ShortcutDeviceSheet>("shortcut-device-sheet")->socket()->socketId, "s9")
      << "a new device brings its first socket";
  // Going back to d1 selects s1 again instead of keeping s9, which is why the summary below names
  // Lamp on Strip.
  choose("shortcut-sheet-device", 0);
  click("shortcut-sheet-desired");
  EXPECT_EQ(find<QLabel>("shortcut-sheet-state")->text(), "Turn ON");
  click("shortcut-sheet-done");
  settle();
  ASSERT_TRUE(waitFor([&] { return find("shortcut-action-0") != nullptr; }));
  EXPECT_EQ(find<QLabel>("shortcut-action-summary")->text(), "Turn on Lamp on Strip");
  ASSERT_TRUE(saveEnabled());

  click("shortcut-save");
  // Saving has to do both: close the editor and show the card. The store was empty, so the new
  // shortcut gets the first id, sc_1.
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr && find("shortcut-tile-sc_1") != nullptr; }));
  EXPECT_EQ(store().shortcuts()[0].name, "Night") << "stored trimmed";
  // The action carries the socket's name besides its id; the summary on the card is built from
  // such names.
  EXPECT_EQ(store().shortcuts()[0].actions[0].socketName.value_or(""), "Lamp");
  EXPECT_FALSE(find("shortcuts-empty"));
  // The home tab under this page keeps its own device list fresh, so only a
  // lower bound tells that the sheet loaded its devices.
  EXPECT_GE(backend.requestsTo("/extension/getByUserId").size(), loadsBefore + 1) << "the sheet loaded its devices";
}

TEST_F(ShortcutScreensTest, DraggingTheFirstOfThreeBelowTheLastStoresTwoThreeOne) {
  // Only the dragged shortcut has an action. If the drag were also taken as a tap, that action
  // would run and be announced, which the last check would catch.
  seed({shortcut("sc_1", "One", {action(ShortcutActionType::allOnOff)}), shortcut("sc_2", "Two"), shortcut("sc_3", "Three")});
  ASSERT_NO_FATAL_FAILURE(open());
  QWidget* first = find("shortcut-run-sc_1");
  QWidget* last = find("shortcut-tile-sc_3");
  ASSERT_TRUE(first && last);
  const QPoint from = first->rect().center();
  // The drop point lies 10 pixels under the last card. It is converted to the coordinates of the
  // first card because each event of the drag is sent to that widget, even when the pointer is far
  // outside it.
  const QPoint below = first->mapFromGlobal(last->mapToGlobal(QPoint(10, last->height() + 10)));
  // Local and global positions are both filled in from the same point, so they agree whichever of
  // them the drag code reads. The held buttons are passed separately since a release has none
  // left.
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, first->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(first, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  // The way is split into quarters: for a drop 200 pixels down the moves arrive at 50, 100, 150
  // and 200, so the card sees a movement and not one jump.
  for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + (below - from) * step / 4, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, below, Qt::NoButton);
  ASSERT_TRUE(waitFor([&] { return storedIds() == QStringList{"sc_2", "sc_3", "sc_1"}; })) << storedIds().join(",").toStdString();
  // Reads the entry again, so that the order is checked as written and not only as kept in memory.
  runTask(store().load(true));
  EXPECT_EQ(storedIds(), (QStringList{"sc_2", "sc_3", "sc_1"})) << "as stored";
  EXPECT_TRUE(announced.isEmpty()) << "a drag runs nothing";
}

TEST_F(ShortcutScreensTest, DeletingAsksFirstAndOnlyYesDeletes) {
  seed({shortcut("sc_1", "Lights", {action(ShortcutActionType::allOnOff)})});
  ASSERT_NO_FATAL_FAILURE(open());
  // Triggers the entry without popping the menu up and stops once the question is on screen. Its
  // ASSERTs leave only the lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  auto remove = [&] {
    auto* menu = find<QMenu>("shortcut-options");
    ASSERT_TRUE(menu);
    QAction* del = menu->findChild<QAction*>("shortcut-option-delete");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->text(), "Delete");
    del->trigger();
    ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-confirm") != nullptr; }));
    EXPECT_EQ(find<QLabel>("halvix-overlay-title")->text(), "Delete \"Lights\"?");
  };
  ASSERT_NO_FATAL_FAILURE(remove());
  click("halvix-dialog-cancel");
  // The first dialog must be gone before the second question, otherwise the next wait could be met
  // by the old one.
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-confirm") == nullptr; }));
  EXPECT_EQ(storedIds(), QStringList{"sc_1"});

  ASSERT_NO_FATAL_FAILURE(remove());
  click("halvix-dialog-confirm");
  // Deleting the last shortcut must also bring back the empty state of the page.
  ASSERT_TRUE(waitFor([&] { return storedIds().isEmpty() && find("shortcuts-empty") != nullptr; }));
}

TEST_F(ShortcutScreensTest, SaveWaitsForANameAndAnActionAndTheOnDeviceAiNeedsNoSheet) {
  ASSERT_NO_FATAL_FAILURE(open());
  click("shortcuts-new");
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  // Blanks alone are not a name. With an action added below, the name is then the only thing that
  // keeps Save off.
  type("shortcut-name", "   ");
  click("shortcut-add-action");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-type-askLocalAi") != nullptr; }));
  click("shortcut-type-askLocalAi");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-action-0") != nullptr; }));
  EXPECT_TRUE(waitFor([&] { return find("halvix-bottom-sheet") == nullptr; })) << "only the type picker was open";
  // The three routes are the dashboard, the shortcuts page and the editor; an open sheet would be
  // a fourth.
  EXPECT_EQ(nav()->routes().size(), 3) << "added without a sheet";
  EXPECT_EQ(find<QLabel>("shortcut-action-summary")->text(), "Open on-device AI");
  EXPECT_FALSE(saveEnabled()) << "a blank name";
  type("shortcut-name", "Think");
  EXPECT_TRUE(saveEnabled());
  // The name is valid by now, so removing the only action shows that Save goes off again and does
  // not stay on once it was allowed.
  click("shortcut-action-remove-0");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-actions-empty") != nullptr; }));
  EXPECT_FALSE(saveEnabled()) << "no action left";

  // An open-screen action: the picker marks nothing for a route it does not offer.
  click("shortcut-add-action");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-type-openScreen") != nullptr; }));
  click("shortcut-type-openScreen");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-screen-/dashboard/devices") != nullptr; }));
  EXPECT_FALSE(find("shortcut-screen-check"));
  click("shortcut-screen-/dashboard/devices");
  ASSERT_TRUE(waitFor([&] { return find("shortcut-action-0") != nullptr; }));
  // The summary shows the route as it is stored, without a title for the screen.
  EXPECT_EQ(find<QLabel>("shortcut-action-summary")->text(), "Open /dashboard/devices");
}

TEST_F(ShortcutScreensTest, TheLocationCardReadsNoGrantsWhenSharingCannotBeRead) {
  (void)runTask(LocationConsentGate::setEnabled(true));
  // The consent above and this shortcut are set before the app starts, so the page and the editor
  // meet them on their first load.
  seed({shortcut("sc_1", "Away", {action(ShortcutActionType::allOnOff)})});
  ASSERT_NO_FATAL_FAILURE(open());
  // Opens the editor through the card's menu entry; the menu stays hidden, and find() falls back
  // to hidden widgets.
  find<QMenu>("shortcut-options")->findChild<QAction*>("shortcut-option-edit")->trigger();
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  EXPECT_FALSE(editor()->controller()->isNew());
  // The count has no value until the request is answered. The failed answer must still give it
  // one, otherwise the card would wait for ever.
  ASSERT_TRUE(waitFor([&] { return editor()->controller()->sharingCount().has_value(); }));
  ASSERT_TRUE(waitFor([&] {
    // The label may not be built yet, so it is looked up anew on each try and checked for null.
    auto* line = find<QLabel>("shortcut-location-status");
    return line && line->text().startsWith("Tracking on · no sharing grants");
  }));
  // Exactly one request: the failure is not followed by another try while the test waits.
  EXPECT_EQ(backend.requestsTo("/UserLocation/share").size(), 1);
}

TEST_F(ShortcutScreensTest, TheAccessibleButtonRunsOnATapAndEditsOnALongPress) {
  // Three kinds side by side: an ordinary card with an action, a card without actions, and the
  // large accessible button.
  seed({shortcut("sc_1", "Lamp", {action(ShortcutActionType::toggleSocket)}), shortcut("sc_2", "Bed"),
        accessibleOne()});
  ASSERT_NO_FATAL_FAILURE(open());
  auto* big = find<ShortcutAccessibleTile>("shortcut-accessible-sc_3");
  ASSERT_TRUE(big);
  EXPECT_GE(big->height(), ShortcutAccessibleTile::minHeight);
  // The spoken name joins the shortcut's name with the summary of its action, so a screen reader
  // tells what a tap will do.
  EXPECT_EQ(big->button()->accessibleState().name, "Run Help. Turn off everything");
  shots("list");

  click("shortcut-run-sc_3");
  ASSERT_TRUE(waitFor([&] { return !announced.isEmpty(); }));
  // Everything off reads the devices first: with the broker away, the command waits.
  EXPECT_EQ(announced[0].text, "Saved — all devices will turn off when you're back online.");
  // The same sentence goes to the screen reader and to the snack bar.
  EXPECT_EQ(snacks.lastText(), "Saved — all devices will turn off when you're back online.");

  click("shortcut-run-sc_2");
  settle();
  EXPECT_EQ(announced.size(), 1) << "a shortcut without actions shows and says nothing";

  QWidget* area = find<ShortcutAccessibleTile>("shortcut-accessible-sc_3")->button();  // the rows were rebuilt
  QTest::mousePress(area, Qt::LeftButton, {}, area->rect().center());
  // The press is held on the fake clock for 50 ms longer than the long-press time. The clock must
  // move between press and release; moved after the release, the gesture would be a plain tap.
  clock.advance(ShortcutPressArea::longPress + Millis(50));
  QTest::mouseRelease(area, Qt::LeftButton, {}, area->rect().center());
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  EXPECT_TRUE(editor()->controller()->accessible());
  EXPECT_EQ(announced.size(), 1) << "a long press does not run";
}

// An open sheet follows a language change: its heading, its labels and its
// button in the new language, and what was typed stays.
TEST_F(ShortcutScreensTest, OpenSheetsFollowALanguageChange) {
  // The title is a function and not a text because it is worked out again after each language
  // switch.
  struct Case {
    const char* type;  // the picker row that opens the sheet
    const char* field;  // a field to type into, or none
    std::function<QString(const AppLocalizations&)> title;
  };
  // Two of the sheets use the label of their action type as heading, while the message sheet has a
  // text of its own. The device sheet has no text field, hence the null.
  const std::vector<Case> cases = {
      {"toggleSocket", nullptr,
       [](const AppLocalizations& t) { return ShortcutActionTypeX::label(ShortcutActionType::toggleSocket, t); }},
      {"askQovAi", "shortcut-sheet-prompt",
       [](const AppLocalizations& t) { return ShortcutActionTypeX::label(ShortcutActionType::askQovAi, t); }},
      {"sendMessage", "shortcut-sheet-message", [](const AppLocalizations& t) { return t.text(tx::extShortcutSendMessageTitle); }},
  };
  ASSERT_NO_FATAL_FAILURE(open());
  click("shortcuts-new");
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  auto heading = [&] { return find<QLabel>("halvix-overlay-title"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    click("shortcut-add-action");
    const QString row = QStringLiteral("shortcut-type-") + c.type;
    ASSERT_TRUE(waitFor([&] { return find(row) != nullptr; }));
    // The type picker itself follows too.
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    settle();
    // Fetched again after each switch, so that the expected texts come from the language in force.
    const AppLocalizations& ar = AppLocalizations::of(nullptr);
    EXPECT_EQ(heading()->text(), ar.text(tx::extShortcutActionsSection));
    QStringList rowTexts;
    // A row can hold more than one label, so the check is that the type's label is among them.
    for (QLabel* label : find(row)->findChildren<QLabel*>()) rowTexts << label->text();
    EXPECT_TRUE(rowTexts.contains(ShortcutActionTypeX::label(ShortcutActionTypeX::fromWire(QString::fromLatin1(c.type)), ar)))
        << rowTexts.join(" | ").toStdString();
    // Back to English before the row is clicked, so that the sheet is built in English and has to
    // change while it is open.
    runTask(LocaleController::instance().setLocale(AppLocale("en")));
    settle();

    click(row);
    ASSERT_TRUE(waitFor([&] { return find<HalvixButton>("shortcut-sheet-done") != nullptr; }));
    if (c.field) type(c.field, "kept");
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    settle();
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    // If both languages had the same word, a button that never changed would pass the check below,
    // so the texts must differ first.
    ASSERT_NE(t.text(tx::extShortcutDone), "Done");
    EXPECT_EQ(heading()->text(), c.title(t));
    EXPECT_EQ(find<HalvixButton>("shortcut-sheet-done")->label(), t.text(tx::extShortcutDone));
    if (c.field) {
      EXPECT_EQ(find<HalvixTextField>(c.field)->text(), "kept");
    }
    // The way back is checked as well: the open sheet must follow more than one change.
    runTask(LocaleController::instance().setLocale(AppLocale("en")));
    settle();
    EXPECT_EQ(heading()->text(), c.title(AppLocalizations::of(nullptr)));
    EXPECT_EQ(find<HalvixButton>("shortcut-sheet-done")->label(), "Done");
    click("shortcut-sheet-done");
    // The next round looks for widgets with the same names, so this sheet has to be gone first.
    ASSERT_TRUE(waitFor([&] { return find("halvix-bottom-sheet") == nullptr; }));
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
  // One action for each of the three sheets: Done still hands its result to the editor after the
  // language changes.
  EXPECT_EQ(editor()->controller()->actions().size(), 3);
}

// The editor of a three-step scene, for a look.
TEST_F(ShortcutScreensTest, EditorShots) {
  // The names are filled in by hand because no sheet does it here; the summaries in the pictures
  // are made from them.
  ShortcutAction socket = action(ShortcutActionType::toggleSocket, true);
  socket.deviceName = "Strip";
  socket.socketName = "Lamp";
  ShortcutAction ask = action(ShortcutActionType::askQovAi);
  ask.text = "What is the weather tomorrow morning in the garden?";
  ShortcutAction screenAction = action(ShortcutActionType::openScreen);
  screenAction.route = "/dashboard/devices";
  UserShortcut s = shortcut("sc_1", "Good morning", {socket, ask, screenAction});
  s.iconKey = "sun";
  s.colorKey = "warning";
  seed({s});
  ASSERT_NO_FATAL_FAILURE(open());
  find<QMenu>("shortcut-options")->findChild<QAction*>("shortcut-option-edit")->trigger();
  // The rows count from zero, so row 2 is the third action; waiting for it keeps half-built lists
  // out of the pictures.
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr && find("shortcut-action-2") != nullptr; }));
  shots("editor");
  EXPECT_TRUE(find("shortcut-action-2"));
}

}  // namespace
