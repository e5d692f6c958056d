// The gate in the running shell: nothing of the app shows before the
// start-up decision, the lock screen takes a password and signs out, and a
// call lays its surface over the lock.

#include "app_lock_support.h"

#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/services/app_lock/app_lock.h"
#include "core/services/app_lock/app_lock_gate.h"
#include "features/calls/services/call_manager.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/navigation/app_layer.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "core/theme/app_theme.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Runs the whole MyApp on the test world's fakes. The app is not built in SetUp: a test first puts
// the session, preferences and biometrics in place, since the start-up decision reads them, and
// then calls open().
class AppLockGateTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // Set before a test opens the app, so that what the app shows through the presenter is
    // recorded from the start.
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  void TearDown() override {
    // The window goes first, while the presenter and the world it runs on are still there. The
    // presenter is then unset because snacks belongs to this fixture and ends with it.
    app.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }
  void open() {
    app = std::make_unique<MyApp>();
    app->resize(800, 700);
    app->show();
  }
  // Turns the event loop and the fake clock until `done`.
  bool drive(const std::function<bool()>& done, Millis step = Millis(5)) {
    // The limit of 5000 ms is real time, while the fake clock moves by step on each turn. The
    // clock and the events come before the question, so even a condition that is already true gets
    // one full turn; some tests call it with just that to let pending work run.
    return QTest::qWaitFor(
        [&] {
          clock.advance(step);
          QCoreApplication::processEvents();
          return done();
        },
        5000);
  }
  // The app's own surface beneath the lock. It reads through the gate's layer without a check, so
  // the app must be open.
  QWidget* content() const { return AppLayer::named("app-lock-gate")->child(); }
  // Looked up anew on each call, because the screen comes and goes with the lock and is rebuilt on
  // a language change; null when there is none.
  AppLockScreen* lockScreen() const { return app->findChild<AppLockScreen*>(); }
  template <typename T>
  T* find(const char* name) const {
    return app->findChild<T*>(QString::fromLatin1(name));
  }
  // A failed assertion leaves only this function, and the calling test goes on.
  void press(const char* name) {
    auto* button = find<HalvixButton>(name);
    ASSERT_TRUE(button && button->isVisible()) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  void lockedStart() {
    signIn("u1");
    (void)runTask(SecureCredentials::rememberSignInNameOnly("u1", "ann@example.com"));
    // 31 minutes is one past the limit of 30, so the decision made after open() is to lock. It has
    // to be written before that.
    Preferences::instance().setInt(AppLock::lastActiveKey, clock.nowMsSinceEpoch() - Millis(31min).count());
    open();
  }
  void shot(const QString& name) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("app_lock"));
    // The image save does not create folders, so the path is made first.
    QDir().mkpath(dir.path());
    EXPECT_TRUE(app->grab().save(dir.filePath(name + ".png")));
  }

  // Declared before app, so it is destroyed after it.
  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

// Follows one locked start to its end: the cover, the lock screen in two languages and themes,
// then the unlock. The app's content must stay hidden at each step until the lock has opened.
TEST_F(AppLockGateTest, TheCoverIsUpBeforeTheDecisionAndTheLockScreenAfterALongPause) {
  lockedStart();
  // At once, before any decision: covered, the app off stage.
  EXPECT_TRUE(find<AppPrivacyCover>("app-privacy-cover")->isVisible());
  EXPECT_FALSE(content()->isVisible());
  ASSERT_TRUE(drive([&] { return lockScreen() && lockScreen()->isVisible(); }));
  EXPECT_FALSE(content()->isVisible());
  // The subtitle names the account, and the name is read in the background; until loading ends the
  // text is the one without a name.
  ASSERT_TRUE(drive([&] { return !lockScreen()->controller()->loading(); }));
  EXPECT_EQ(find<QLabel>("app-lock-title")->text(), "Halvix is locked");
  EXPECT_EQ(find<QLabel>("app-lock-subtitle")->text(), "Enter the password for ann@example.com to continue.");
  auto* field = find<HalvixTextField>("app-lock-password");
  ASSERT_TRUE(field);
  auto* line = qobject_cast<QLineEdit*>(field->editor());
  EXPECT_TRUE(line->text().isEmpty()) << "no password is ever filled in";
  EXPECT_FALSE(find<QWidget>("app-lock-biometric")->isVisible()) << "no biometrics on Linux";
  shot("lock_light_en");
  (void)runTask(AppTheme::setMode(HalvixThemeMode::dark));
  (void)runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  clock.advance(Millis(1000));
  drive([] { return true; });
  shot("lock_dark_ar");
  EXPECT_EQ(lockScreen()->layoutDirection(), Qt::RightToLeft);
  // Every text of the lock in the language now shown, the button's too.
  EXPECT_EQ(find<QLabel>("app-lock-subtitle")->text(), QString::fromUtf8("أدخل كلمة مرور ann@example.com للمتابعة."));
  EXPECT_EQ(find<HalvixButton>("app-lock-unlock")->label(), QString::fromUtf8("فتح القفل"));
  {
    const auto persian = lookupAppLocalizations(AppLocale("fa"));
    // A controller just built has read no name yet, so it shows the waiting text without a window
    // or any timing.
    const AppLockScreenController starting;
    EXPECT_EQ(starting.subtitle(*persian), QString::fromUtf8("برای ادامه، تأیید کنید که خودتان هستید."))
        << "while the sign-in name is still being read";
  }
  (void)runTask(LocaleController::instance().setLocale(std::nullopt));
  (void)runTask(AppTheme::setMode(HalvixThemeMode::system));

  backend.on("POST", "/token/create",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"token", "access-2"}, {"refreshToken", "r2"}, {"userId", "u1"},
                                                              {"expireDate", "2030-01-01T00:00:00Z"}}}}));
  // The language switch rebuilt the screen: the field is a new one.
  drive([] { return true; });
  line = qobject_cast<QLineEdit*>(find<HalvixTextField>("app-lock-password")->editor());
  QTest::keyClicks(line, "secret");
  press("app-lock-unlock");
  // Two waits, as the lock's value changes first and the gate brings the content back on a later
  // turn.
  ASSERT_TRUE(drive([&] { return !AppLock::instance().locked().value(); }));
  ASSERT_TRUE(drive([&] { return content()->isVisible(); }));
  EXPECT_FALSE(lockScreen());
}

// The device question never answers, so only the time limit can end the start-up. The clock is
// moved by hand because drive() would add 5 ms a turn and blur the limit: after 4900 ms the cover
// is still up, and 100 ms more make the full 5 seconds and bring the lock screen.
TEST_F(AppLockGateTest, AStalledDecisionNeverRevealsTheApp) {
  auto& biometrics = ScriptedBiometrics::install();
  biometrics.stallDeviceQuestion = true;
  signIn("u1");
  open();
  // Events run while the clock stands still, so work that needs no time gets its chance to reveal
  // the content.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(content()->isVisible());
  clock.advance(Millis(4900));
  EXPECT_FALSE(content()->isVisible());
  EXPECT_TRUE(find<AppPrivacyCover>("app-privacy-cover")->isVisible());
  clock.advance(Millis(100));
  ASSERT_TRUE(drive([&] { return lockScreen() != nullptr; }));
  EXPECT_FALSE(content()->isVisible());

  // The platform answering late lifts nothing: the lock screen stays up.
  EXPECT_TRUE(lockScreen()->controller()->loading());
  // Frees the question the lock screen is also waiting for: loading ends, and the lock must stay.
  biometrics.stalled.complete(false);
  ASSERT_TRUE(drive([&] { return !lockScreen()->controller()->loading(); }));
  EXPECT_TRUE(AppLock::instance().locked().value());
  EXPECT_FALSE(content()->isVisible());
}

TEST_F(AppLockGateTest, SignOutNeedsTwoPressesAndClearsTheSavedName) {
  lockedStart();
  ASSERT_TRUE(drive([&] { return lockScreen() && !lockScreen()->controller()->loading(); }));
  auto* signOut = find<HalvixButton>("app-lock-sign-out");
  EXPECT_EQ(signOut->label(), "Sign out and sign in again");
  press("app-lock-sign-out");
  // The first press only changes the label on the same button; the account is still locked until
  // the second.
  ASSERT_TRUE(drive([&] { return signOut->label() == "Tap again to sign out"; }));
  EXPECT_TRUE(AppLock::instance().locked().value());
  press("app-lock-sign-out");
  ASSERT_TRUE(drive([&] { return !AppLock::instance().locked().value(); }));
  EXPECT_FALSE(runTask(SecureCredentials::peekUsername()).value_or(std::nullopt).has_value());
  EXPECT_TRUE(drive([&] { return content()->isVisible(); }));
}

TEST_F(AppLockGateTest, ARingingCallShowsItsSurfaceOverTheLock) {
  lockedStart();
  ASSERT_TRUE(drive([&] { return lockScreen() != nullptr; }));
  EXPECT_FALSE(find<QWidget>("locked-call-surface"));
  // An empty offer is enough, since the surface depends on an offer being there and not on what it
  // holds.
  CallManager::instance().setPendingIncoming(PendingCallOffer{});
  ASSERT_TRUE(drive([&] { return find<QWidget>("locked-call-surface") != nullptr; }));
  QWidget* surface = find<QWidget>("locked-call-surface");
  EXPECT_TRUE(surface->isVisible());
  EXPECT_GT(surface->height(), 0);
  shot("lock_call_surface");
  CallManager::instance().setPendingIncoming(std::nullopt);
  // The surface has to be gone, not just hidden, and the lock screen beneath it must have
  // outlasted the call.
  ASSERT_TRUE(drive([&] { return find<QWidget>("locked-call-surface") == nullptr; }));
  EXPECT_TRUE(lockScreen()->isVisible());
}

// With the shell's own presenter: a dialog and a snack bar asked for while
// locked stay off screen until the unlock, then show.
TEST_F(AppLockGateTest, ADialogOrMessageRaisedWhileLockedWaitsForTheUnlock) {
  // Takes out the recording presenter from SetUp, before the app opens.
  HalvixOverlayPresenter::setInstance(nullptr);
  lockedStart();
  ASSERT_TRUE(drive([&] { return lockScreen() && !lockScreen()->controller()->loading(); }));
  // Searches the whole window, as overlays need not lie inside the app widget, and counts visible
  // labels only: a waiting dialog may exist already.
  const auto shown = [&](const QString& text) {
    const auto labels = app->window()->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel* l) { return l->isVisible() && l->text().contains(text); });
  };
  auto* nav = app->findChild<Navigator*>();
  ASSERT_TRUE(nav);
  // One dialog is asked for from the navigator and one from the lock screen, so both ways in are
  // held back. The tasks are kept, as they end only with an answer.
  auto inNavigator = start(HalvixDialog::show<bool>(nav, "Start a call?", new QLabel("Only continue if you requested this."), "Call"));
  auto onWindow = start(HalvixDialog::show<bool>(lockScreen(), "Run shortcut?", new QLabel("It will switch the heater on."), "Run"));
  MessageService::show("Heater switched on");
  // Twenty turns of 10 ms are 200 ms, so the message is missing because it is held and not because
  // its time ran out.
  for (int i = 0; i < 20; ++i) {  // well inside the snack bar's four seconds
    clock.advance(Millis(10));
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(shown("Start a call?"));
  EXPECT_FALSE(shown("Run shortcut?"));
  EXPECT_FALSE(shown("Heater switched on"));
  EXPECT_TRUE(lockScreen()->isVisible());

  AppLock::instance().locked().setValue(false);
  // Either dialog will do, as the order in which they come up is left open.
  EXPECT_TRUE(drive([&] { return shown("Start a call?") || shown("Run shortcut?"); }));
  EXPECT_TRUE(drive([&] { return shown("Heater switched on"); }));
  EXPECT_FALSE(inNavigator.done() && onWindow.done()) << "both still wait for an answer";
  // The window goes while both dialogs are unanswered and their tasks are still in scope.
  app.reset();
  QCoreApplication::processEvents();
}

// Even without an account the content waits for the decision. Afterwards both lookups must give
// null, so neither the cover nor a lock screen is left in the tree.
TEST_F(AppLockGateTest, SignedOutTheAppShowsAfterTheDecision) {
  open();
  EXPECT_FALSE(content()->isVisible());
  ASSERT_TRUE(drive([&] { return content()->isVisible(); }));
  EXPECT_FALSE(find<AppPrivacyCover>("app-privacy-cover")) << "the cover goes once it is down";
  EXPECT_FALSE(lockScreen());
}

}  // namespace
