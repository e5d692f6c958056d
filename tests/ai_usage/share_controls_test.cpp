// The AI sharing controls page in the running app, reached from the AI
// provider page: editing keeps a paused grant paused and moves it last, a
// new grant for an address is announced to the backend once, a cancelled
// revoke changes nothing, a cap that is not a whole number keeps the sheet
// open, a failing store says so; shots light, dark and Arabic.

#include "usage_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/storage/preferences.h"
#include "core/theme/app_theme.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/presentation/ai_share_controls_screen.h"
#include "features/ai_usage/presentation/grant_editor_sheet.h"
#include "support/recording_presenter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Drives the real widgets of the whole app by object name, on the test clock and the fake backend.
// Results are read from the page, from the stored grants and from the recorded requests and snack
// texts.
class ShareControlsTest : public UsageWorld {
protected:
  void SetUp() override {
    UsageWorld::SetUp();
    // The real presenter is taken before the swap, because `instance()` would afterwards return
    // the recorder itself. Panels such as the editor sheet still need the real one to appear.
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    backend.on("GET", "/AiProvider/shared",
               ok(QJsonArray{QJsonObject{{"id", "s1"}, {"ownerName", "Noor"}, {"kind", "host"}, {"model", "llama3"},
                                         {"displayName", "Noor's desktop"}, {"online", false}},
                             QJsonObject{{"id", "s2"}, {"ownerName", "Sam"}, {"kind", "byo"}, {"online", true}}}));
    // Sam has a user id but no address, which the test for new grants relies on.
    backend.on("GET", "/connections/list",
               ok(QJsonObject{{"data", QJsonArray{QJsonObject{
                                           {"connectionId", "c1"}, {"status", "accepted"},
                                           {"user", QJsonObject{{"userId", "sam-id"}, {"firstName", "Sam"}}}}}}}));
    backend.on("POST", "/AiProvider/share", ok(QJsonObject{{"id", "x"}}));
    backend.on("PUT", "/AiProvider/config", ok(QJsonObject{}));
  }
  void TearDown() override {
    // The app goes first, while the presenter, the clock and the backend its widgets use are still
    // there. The presenter is then unset because `snacks` dies with the fixture.
    app.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    UsageWorld::TearDown();
  }

  // A fresh store on every call, so the tests read what the page has written to the preferences
  // and not a copy of their own.
  AiShareStore store() { return AiShareStore(Preferences::instance(), "u1"); }
  static AiShareGrant grant(const QString& id, const QString& name, AiShareStatus status) {
    AiShareGrant g;
    g.id = id;
    g.shareeName = name;
    g.shareeUserId = id + "-user";
    g.status = status;
    return g;
  }
  QStringList storedIds() {
    QStringList ids;
    for (const AiShareGrant& g : store().load().grants) ids << g.id;
    return ids;
  }

  // The app on the AI provider page, then the sharing page from its tile.
  void open(std::function<void(QWidget*)> push = {}) {
    // Waits for the dashboard first, since the provider page is pushed on the navigator the app
    // has set up by then. `push` gets the provider page and can open the sharing page another way,
    // for example with a prepared controller.
    app = std::make_unique<MyApp>();
    app->resize(900, 1000);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
    fireAndForget(AiProviderScreen::open(app->navigator()), "test.provider");
    ASSERT_TRUE(waitFor([&] { return find("ai-provider-share-ai") != nullptr; }));
    if (push)
      push(find("ai-provider-screen"));
    else
      click("ai-provider-share-ai");
    // The page exists before its data does. Without waiting for the controller, the first checks
    // could see a list that is still loading.
    ASSERT_TRUE(waitFor([&] { return screen() && !screen()->controller()->isLoading(); }));
    settle();
  }
  AiShareControlsScreen* screen() const { return find<AiShareControlsScreen>("ai-share-controls"); }
  ShareGrantEditorSheet* sheet() const { return find<ShareGrantEditorSheet>("ai-share-editor"); }
  // Searches from the newest match back, so a page or sheet opened again wins over an older one of
  // the same name. If none is visible it returns the last hidden one, so a non-null result does
  // not prove visibility, and waiting for null means waiting until the widget is destroyed.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return all.isEmpty() ? nullptr : all.back();
  }
  // Moves the clock by 8 times 50 ms, 400 ms in all, and handles events after each step, so that
  // timers and what they trigger take turns.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  // Ends with `settle`, so the direct effects of a click can be checked on the next line. What
  // goes through further tasks still needs `waitFor`.
  void click(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  // Clears the field before typing, so an empty `text` leaves it blank. The keys go to the inner
  // line edit, as a user's would, and so pass through its signals.
  void type(const QString& field, const QString& text) {
    auto* f = find<HalvixTextField>(field);
    ASSERT_TRUE(f) << field.toStdString();
    auto* line = qobject_cast<QLineEdit*>(f->editor());
    ASSERT_TRUE(line);
    line->selectAll();
    line->del();
    QTest::keyClicks(line, text);
    settle();
  }
  // What a label shows, without the direction isolates around its parts.
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    QString shown = label ? label->text() : QString();
    shown.remove(QChar(0x2068));
    shown.remove(QChar(0x2069));
    return shown;
  }
  // `open` shows what the shot is of, in the look's language from the start;
  // `close` takes it away again.
  void shots(const QString& name, const std::function<void()>& open = {}, const std::function<void()>& close = {}) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    // The pictures go to the folder named by the environment variable, or to the temporary folder
    // if it is not set.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_usage"));
    QDir().mkpath(dir.path());
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      clock.advance(Millis(1000));
      settle();
      if (open) open();
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
      if (close) close();
    }
    // Undoes the last look, Arabic and dark, because the test goes on to compare English texts.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }

  // Declared before `app`, so that it outlives it: members are destroyed in reverse order.
  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

TEST_F(ShareControlsTest, EditingKeepsAPausedGrantPausedAndMovesItLast) {
  AiShareGrant ann = grant("g1", "Ann", AiShareStatus::paused);
  ann.tokenCap = 2500000;
  ann.dailyTokenCap = 1500;
  ann.ratePerMinute = 20;
  ann.modelKeys = {"ollama::llama3"};
  // Stored before `open`, because the page loads the grants when it opens.
  store().upsert(ann);
  store().upsert(grant("g2", "Bob", AiShareStatus::active));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(find("ai-share-grant-paused-g1"));
  EXPECT_FALSE(find("ai-share-grant-paused-g2"));
  // Large numbers are shortened and rounded for display: 2500000 becomes 2.5M and 1500 becomes 2k.
  // A limit that is not set leaves no part in the line.
  EXPECT_EQ(text("ai-share-grant-summary-g1"), "2.5M tokens total · 2k/day · 20/min");
  EXPECT_EQ(text("ai-share-grant-models-g1"), "1 model");
  EXPECT_EQ(text("ai-share-grant-summary-g2"), "No limits");
  EXPECT_EQ(text("ai-share-incoming-line-s1"), "Shared by Noor · llama3 · offline");
  shots("controls");
  shots(
      "editor",
      [&] {
        click("ai-share-grant-edit-g1");
        ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
        settle();
      },
      [&] {
        // Pops the sheet with an empty result, which counts as closing it without saving. After
        // three looks the stored order is therefore still g1, g2.
        app->navigator()->pop(QVariant());
        ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
      });
  EXPECT_EQ(storedIds(), (QStringList{"g1", "g2"}));

  click("ai-share-grant-edit-g1");
  ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
  // The editor shows the full digits, not the 2.5M of the summary; saving a rounded text would
  // change the cap.
  EXPECT_EQ(find<HalvixTextField>("ai-share-editor-total-cap")->text(), "2500000");
  // A cap that is no whole number keeps the sheet open and the list as it was.
  type("ai-share-editor-daily-cap", "10k");
  click("ai-share-editor-save");
  EXPECT_TRUE(sheet());
  EXPECT_EQ(text("ai-share-editor-problem"), "Enter a whole number from 1 to 1,000,000,000,000,000, or leave it blank.");
  EXPECT_EQ(storedIds(), (QStringList{"g1", "g2"}));
  // A blank field is valid and removes the cap, which is why `dailyTokenCap` is empty after
  // saving.
  type("ai-share-editor-daily-cap", "");
  click("ai-share-editor-save");
  // Waits for both, the closed sheet and the new order. The edited g1 now comes after g2, so
  // `last()` below is Ann's grant.
  ASSERT_TRUE(waitFor([&] { return sheet() == nullptr && storedIds() == QStringList{"g2", "g1"}; }));
  const AiShareGrant edited = store().load().grants.last();
  EXPECT_EQ(edited.status, AiShareStatus::paused);
  EXPECT_FALSE(edited.dailyTokenCap);
  EXPECT_EQ(edited.tokenCap, 2500000);
  settle();
  EXPECT_EQ(snacks.lastText(), "Updated Ann's access.");
  // Ann already had her grant, so changing its limits announces nothing.
  EXPECT_TRUE(backend.requestsTo("/AiProvider/share").isEmpty());
  EXPECT_EQ(text("ai-share-grant-summary-g1"), "2.5M tokens total · 20/min");

  // Resume, then revoke cancelled and confirmed.
  click("ai-share-grant-pause-g1");
  EXPECT_EQ(store().load().grants.last().status, AiShareStatus::active);
  EXPECT_FALSE(find("ai-share-grant-paused-g1"));
  click("ai-share-grant-revoke-g2");
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-cancel") != nullptr; }));
  EXPECT_EQ(text("ai-share-revoke-text"), "Bob will no longer be able to use your AI.");
  click("halvix-dialog-cancel");
  // The dialog has to be gone before the second try, or `find` could return the button of the old
  // one.
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog") == nullptr; }));
  EXPECT_EQ(storedIds(), (QStringList{"g2", "g1"}));
  EXPECT_TRUE(find("ai-share-grant-g2"));
  click("ai-share-grant-revoke-g2");
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-confirm") != nullptr; }));
  click("halvix-dialog-confirm");
  ASSERT_TRUE(waitFor([&] { return storedIds() == QStringList{"g1"}; }));
  settle();
  EXPECT_EQ(snacks.lastText(), "Access revoked.");
  EXPECT_FALSE(find("ai-share-grant-g2"));
}

TEST_F(ShareControlsTest, ANewGrantForAnAddressIsAnnouncedOnce) {
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(find("ai-share-no-outgoing"));
  click("ai-share-new");
  ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
  // Neither an empty field nor a text that is no address gets past saving. The sheet stays open
  // both times, so the test can go on typing in it.
  click("ai-share-editor-save");
  EXPECT_EQ(text("ai-share-editor-problem"), "Pick a person or type their email first.");
  type("connected-user-picker-field", "not an address");
  click("ai-share-editor-save");
  EXPECT_EQ(text("ai-share-editor-problem"), "Pick a person or type their email first.");
  type("connected-user-picker-field", "kim@example.com");
  // A new grant starts with the voice feature on, so this click turns it off and leaves language
  // and vision.
  click("ai-share-editor-feature-voice");
  click("ai-share-editor-save");
  ASSERT_TRUE(waitFor([&] { return sheet() == nullptr && storedIds().size() == 1; }));
  const AiShareGrant made = store().load().grants.first();
  EXPECT_EQ(made.shareeEmail, "kim@example.com");
  // Someone known only by address has no name, so the snack below shows the address instead.
  EXPECT_TRUE(made.shareeName.isEmpty());
  EXPECT_EQ(made.features, (QList<AiFeature>{AiFeature::language, AiFeature::vision}));
  EXPECT_TRUE(made.id.startsWith("grant-"));
  // The grant can be stored before its request has arrived, so this is a wait of its own. It also
  // makes sure the index 0 below exists.
  ASSERT_TRUE(waitFor([&] { return backend.requestsTo("/AiProvider/share").size() == 1; }));
  EXPECT_EQ(backend.requestsTo("/AiProvider/share")[0].json().value("emails").toArray(), QJsonArray{"kim@example.com"});
  settle();
  EXPECT_EQ(snacks.lastText(), "Shared with kim@example.com.");

  // A connected user without an address is stored under the user id.
  click("ai-share-new");
  ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
  // Two letters are enough for the picker to offer Sam from the accepted connections. The grant is
  // made from the chip, not from the typed text.
  type("connected-user-picker-field", "sa");
  ASSERT_TRUE(waitFor([&] { return find("picker-chip-sam-id") != nullptr; }));
  click("picker-chip-sam-id");
  click("ai-share-editor-save");
  ASSERT_TRUE(waitFor([&] { return sheet() == nullptr && storedIds().size() == 2; }));
  EXPECT_EQ(store().load().grants.last().shareeName, "sam-id");
  EXPECT_EQ(store().load().grants.last().shareeUserId, "sam-id");

  // Editing sends nothing to the backend.
  click("ai-share-grant-edit-" + made.id);
  ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
  EXPECT_EQ(text("ai-share-editor-email"), "kim@example.com");
  click("ai-share-editor-save");
  ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
  settle();
  // Still the one request for the address: the grant for a user id has no address to announce, and
  // saving an unchanged grant sends nothing.
  EXPECT_EQ(backend.requestsTo("/AiProvider/share").size(), 1);

  click("ai-share-use-s1");
  ASSERT_TRUE(waitFor([&] { return snacks.lastText() == "Now using Noor's desktop's AI. It also appears in your fallback order."; }));
  // Only the PUT requests count, as reading the configuration uses the same path.
  QList<RecordedRequest> config;
  for (const RecordedRequest& r : backend.requestsTo("/AiProvider/config"))
    if (r.method == "PUT") config << r;
  ASSERT_EQ(config.size(), 1);
  EXPECT_EQ(config[0].json().value("provider").toString(), "shared");
  EXPECT_EQ(config[0].json().value("sharedProviderId").toString(), "s1");
}

TEST_F(ShareControlsTest, AFailingStoreSaysSoAndKeepsTheList) {
  // A store that cannot be written: every write answers false.
  QFile blocker(dir.filePath("not-a-dir"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Preferences failing(QDir(dir.filePath("not-a-dir")).filePath("prefs.db"));
  ASSERT_FALSE(failing.setString("probe", "x"));
  // Held in memory only, as a store that could not write keeps it.
  AiShareGrant kim = grant("g9", "Kim", AiShareStatus::active);
  AiSharePolicy held;
  held.grants = {kim};
  (void)failing.setString(AiShareStore(failing, "u1").storageKey(), held.encode());
  // Made here and not by the page, so that it works on the failing store and the test can read its
  // policy afterwards.
  auto* controller = new AiShareControlsController(AiShareStore(failing, "u1"), AiShareControlsPorts::backend());
  ASSERT_NO_FATAL_FAILURE(open([controller](QWidget* from) {
    fireAndForget(AiShareControlsScreen::openWith(from, controller), "test.open");
  }));
  click("ai-share-new");
  ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
  type("connected-user-picker-field", "kim@example.com");
  click("ai-share-editor-save");
  // The sheet closes even though saving fails; the failure is told by the snack on the page.
  ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
  settle();
  EXPECT_EQ(snacks.lastText(), "Could not save your AI shares. Nothing was changed.");
  EXPECT_EQ(controller->policy().grants.size(), 1);  // the stored list, not the one that failed
  // The announcement depends on a successful save. Otherwise the backend would tell someone about
  // a share that is not stored.
  EXPECT_TRUE(backend.requestsTo("/AiProvider/share").isEmpty());

  click("ai-share-grant-revoke-g9");
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-confirm") != nullptr; }));
  click("halvix-dialog-confirm");
  // A failed revoke names the person who still has access, and the grant stays on the page because
  // it is still in force.
  ASSERT_TRUE(waitFor([&] { return snacks.lastText() == "Could not revoke access. Kim can still use your AI."; }));
  EXPECT_TRUE(find("ai-share-grant-g9"));
}

}  // namespace
