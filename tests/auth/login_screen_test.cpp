// The sign-in screen offscreen, driven through its real widgets: typing and
// pressing the button signs in against the fake backend and enters the
// dashboard; failures show their message; a rate limit counts down on the
// fake clock; add-account mode keeps the current account; shots.

#include "auth_test_support.h"

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "features/calls/services/call_manager.h"
#include "core/services/realtime/realtime_warmup.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/storage/secure_store.h"
#include "core/theme/app_theme.h"
#include "shell/dashboard/account_switcher.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "features/auth/presentation/controller/login_controller.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "support/demo_backend_process.h"
#include "support/recording_presenter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QResizeEvent>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Runs the app offscreen and signs in through its real widgets, against a fake backend or, in the
// last three tests, a demo backend process. The fixture opens the app signed out, finds the newest
// sign-in screen and types into or clicks its widgets by object name, then drives the clock or
// waits until a condition holds. Results are read from the navigator, the session, the secure
// store, the snack bars and the recorded requests. The coroutine here opens the same screen in
// add-account mode on top of the current route, and does nothing if the navigator is gone.
QCoro::Task<> pushAddAccount(QPointer<Navigator> nav) {
  QVariantMap arguments;
  arguments.insert(QStringLiteral("fromAddAccount"), true);
  if (nav) co_await nav->push(QStringLiteral("/login"), arguments);
}

class LoginScreenTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  void TearDown() override {
    // The app goes first, while the presenter it shows snack bars through and the fake world are
    // still there.
    app.reset();
    // The presenter is a member of this fixture, so the shared pointer to it must not outlive the
    // test.
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }
  // Starts the app signed out: the splash opens the sign-in screen.
  void open() {
    app = std::make_unique<MyApp>();
    app->resize(900, 900);
    app->show();
    // A failed assertion leaves only this helper, which is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(driveUntil(clock, [&] { return screen() != nullptr; }));
    settleScreen();
    ASSERT_TRUE(screen());
  }
  Navigator* nav() const { return app->navigator(); }
  LoginScreen* screen() const {
    // Two sign-in screens can exist at once in add-account mode; the last child is the one opened
    // latest. Null means there is none yet, which the waiting conditions rely on.
    auto list = app->findChildren<LoginScreen*>();
    return list.isEmpty() ? nullptr : list.back();
  }
  // Needs an open sign-in screen; so do find() and everything built on it, since none of them
  // checks for null.
  LoginController* controller() const { return screen()->controller(); }
  template <typename T>
  T* find(const char* name) const {
    // Searches only inside the newest screen, so an older one underneath cannot answer for it.
    return screen()->findChild<T*>(QString::fromLatin1(name));
  }
  QLineEdit* editor(const char* field) const {
    // Null both when the field is missing and when its editor is not a line edit.
    auto* f = find<HalvixTextField>(field);
    return f ? qobject_cast<QLineEdit*>(f->editor()) : nullptr;
  }
  void type(const char* field, const QString& text) {
    QLineEdit* line = editor(field);
    ASSERT_TRUE(line);
    // Emptying the field first makes a second call replace the text; the demo tests use this to
    // follow a wrong password with the right one.
    line->selectAll();
    line->del();
    QTest::keyClicks(line, text);
  }
  void press(const char* name) {
    auto* button = find<HalvixButton>(name);
    ASSERT_TRUE(button);
    // A click on a disabled button does nothing, so without this check a test would fail later,
    // far from the cause.
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  void settleScreen() {
    // Advancing by zero runs timers that are already due without moving time on. Several rounds
    // are made because one round's work can post more.
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(0));
      QCoreApplication::processEvents();
    }
  }
  bool finishedSignIn() { return !controller()->isBusy(); }
  bool shows(const char* name) const {
    // False for a widget that was never made as well as for one that is hidden, itself or through
    // a parent.
    auto* w = find<QWidget>(name);
    return w && w->isVisible();
  }
  // The place of one of the form's rows in the panel.
  int rowOf(QWidget* row) const {
    // The result is -1 for a null row, a parent without a box layout, or a widget that is not a
    // direct item of that layout. A row that is given must have a parent.
    auto* panel = row ? qobject_cast<QBoxLayout*>(row->parentWidget()->layout()) : nullptr;
    return panel ? panel->indexOf(row) : -1;
  }

  // Declared before the app so that, as members are destroyed in reverse order, it also outlives
  // the app there.
  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

TEST_F(LoginScreenTest, TypingAndPressingSignInEntersTheDashboard) {
  backend.on("POST", "/token/create", tokensFor("u1"));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FALSE(shows("login-sign-in-faster")) << "no biometrics: the option is not offered";
  EXPECT_FALSE(shows("login-biometric"));
  type("login-identifier", "  Ann@Example.COM ");
  type("login-password", "s3cret pw");
  press("login-submit");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));

  const auto requests = backend.requestsTo("/token/create");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].query.queryItemValue("useCookies"), "false");
  const QJsonObject body = requests[0].json();
  EXPECT_EQ(body.value("userName"), "ann@example.com");
  EXPECT_EQ(body.value("password"), "s3cret pw");
  for (const char* key : {"deviceId", "deviceName", "product"}) EXPECT_FALSE(body.value(key).toString().isEmpty()) << key;

  EXPECT_EQ(session().token.value_or(""), "access-u1");
  // Waited for on its own, because reaching the dashboard does not prove that the account has been
  // saved yet.
  ASSERT_TRUE(driveUntil(clock, [&] { return store->contents().value(AccountStore::activeAccountKey) == "u1"; }));
  const auto accounts = runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{});
  ASSERT_EQ(accounts.size(), 1);
  EXPECT_EQ(accounts[0].token, "access-u1") << "the session is captured into the saved accounts";
  EXPECT_EQ(AccountStore::activeChanged().value(), "u1");
  EXPECT_EQ(nav()->routes().size(), 1) << "the sign-in screen is replaced";
  EXPECT_GE(CallManager::instance().initializeCount(), 1);
  EXPECT_GE(RealtimeWarmup::warmCount(), 1);
  EXPECT_EQ(AppLinkService::instance().recheckCount(), 1);
  EXPECT_TRUE(AgentRelayInbox::instance().isListening()) << "relays reach this account without the splash";
  EXPECT_TRUE(bool(AgentRelayInbox::instance().onOpen));
  EXPECT_EQ(store->contents().value("sc_user:u1"), "ann@example.com") << "the name is remembered";
  EXPECT_FALSE(store->contents().contains("sc_pass:u1")) << "no password without a biometric check";
}

TEST_F(LoginScreenTest, FailuresShowTheirMessageAndCredentialRefusalsAreNeverReported) {
  struct Case {
    const char* label;
    FakeReply reply;
    QString message;
    // Whether this attempt must leave an event in the crash reporter; a refusal of the credentials
    // must not.
    bool reported;
  };
  const auto failure = [](int status, const char* message) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
  };
  // The server's text is shown for 400 and 403. The bare "Request failed" of the 401 and the empty
  // text of the 404 give way to the general credentials message. For 418 and 503 the server's text
  // is not shown, and the failure is reported.
  const std::vector<Case> cases = {
      {"400 with a text", failure(400, "Account locked"), "Account locked", false},
      {"401 Request failed", failure(401, "Request failed"), "Incorrect email/username or password", false},
      {"403 with a text", failure(403, "Verify your e-mail first"), "Verify your e-mail first", false},
      {"404", failure(404, ""), "Incorrect email/username or password", false},
      {"418", failure(418, "teapot"), "Couldn't sign in — please try again", true},
      {"503", failure(503, "down"), "Server is having trouble — please try again in a moment", true},
      {"a success without tokens", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"userId", "u"}}}}),
       "Couldn't sign in — please try again", true},
  };
  // Opened once for all the cases, so each attempt also shows that the one before left the form
  // usable.
  ASSERT_NO_FATAL_FAILURE(open());
  type("login-identifier", "ann");
  type("login-password", "pw");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Leaves only this attempt's events to be compared with the reported flag.
    crashes->events.clear();
    backend.enqueue("POST", "/token/create", c.reply);
    // Messages pile up across the cases and some are the same, so a new one is recognised by the
    // count, not by its text.
    const auto before = snacks.shown.size();
    press("login-submit");
    ASSERT_TRUE(driveUntil(clock, [&] { return snacks.shown.size() > before && finishedSignIn(); }));
    EXPECT_EQ(snacks.lastText(), c.message);
    EXPECT_EQ(nav()->currentName(), "/login");
    EXPECT_EQ(editor("login-identifier")->text(), "ann") << "the entered texts stay";
    EXPECT_FALSE(session().token) << "nothing is stored";
    EXPECT_TRUE(find<HalvixButton>("login-submit")->isEnabled());
    EXPECT_EQ(!crashes->events.isEmpty(), c.reported);
  }
}

TEST_F(LoginScreenTest, AfterAFailedSignInTheKeyboardStaysInTheFieldAndReturnTriesAgain) {
  ASSERT_NO_FATAL_FAILURE(open());
  // A widget has the keyboard focus only while its window is active, and showing the window
  // offscreen is not relied on for that.
  QApplication::setActiveWindow(app.get());
  type("login-identifier", "ann");
  type("login-password", "pw");
  QLineEdit* password = editor("login-password");
  password->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(password->hasFocus());
  // The second round is the real check: its Return key sends a request only if the field and the
  // form came through the first refusal.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    backend.enqueue("POST", "/token/create",
                    FakeReply::json(QJsonObject{{"success", false}, {"message", "Request failed"}}, 401));
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(driveUntil(clock, [&] {
      return backend.requestsTo("/token/create").size() == attempt && finishedSignIn();
    }));
    // Lets posted work run first, so a focus change that comes late is still caught.
    settleScreen();
    EXPECT_TRUE(password->hasFocus());
  }
}

TEST_F(LoginScreenTest, ThePasswordToggleIsNamedForScreenReadersByWhatItDoes) {
  ASSERT_NO_FATAL_FAILURE(open());
  auto* toggle = find<QWidget>("login-password-toggle");
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->accessibleName(), "Show password");
  QTest::mouseClick(toggle, Qt::LeftButton);
  settleScreen();
  // The name tells what the next press does, so it changes once the password is shown.
  EXPECT_EQ(toggle->accessibleName(), "Hide password");
}

// A keyring that first asks its user (creating or unlocking it) takes longer
// than a secure-storage call is usually given: the sign-in waits for it and
// says so; one that fails cancels the sign-in and the server's tokens.
TEST_F(LoginScreenTest, ASlowKeyringIsWaitedForAndOneThatFailsRevokesTheTokens) {
  // With no keyring prompt pending, the limit a caller asks for comes back unchanged; the same
  // question is asked again further down, during the wait.
  EXPECT_EQ(SecureStorePatience::limitFor(Millis(5000)), Millis(5000));
  backend.on("POST", "/token/create", tokensFor("u1"));
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{{"success", true}}));
  ASSERT_NO_FATAL_FAILURE(open());
  type("login-identifier", "ann");
  type("login-password", "pw");

  // The write of the token takes a second and then fails, so the server has already given out
  // tokens when storing them goes wrong.
  store->inject(FakeSecureStore::Op::write, FakeSecureStore::Fault{Millis(1000), FakeSecureStore::Outcome::fail}, "auth_token");
  press("login-submit");
  ASSERT_TRUE(driveUntil(clock, [&] { return finishedSignIn() && !snacks.shown.empty(); }, kDriveLimitMs, Millis(50)));
  EXPECT_EQ(snacks.lastText(),
            "Your sign-in could not be stored securely, so it was cancelled. Unlock or set up your keyring, then try again.");
  const auto revoked = backend.requestsTo("/token/logout");
  ASSERT_EQ(revoked.size(), 1) << "tokens that cannot be kept are revoked";
  EXPECT_EQ(revoked[0].json().value("refreshToken"), "refresh-u1");
  EXPECT_FALSE(session().token);
  EXPECT_EQ(nav()->currentName(), "/login");

  store->clearFaults();
  // Twenty seconds is well past the 5000 ms asked about above, so this sign-in can only succeed if
  // the wait is extended.
  store->setLatency(FakeSecureStore::Op::write, Millis(20000), "auth_token");
  press("login-submit");
  ASSERT_TRUE(driveUntil(clock, [&] { return shows("login-keyring-wait"); }, kDriveLimitMs, Millis(50)));
  auto* wait = find<QLabel>("login-keyring-wait");
  EXPECT_EQ(wait->text(), "Waiting for your keyring — answer its prompt to finish signing in.");
  EXPECT_EQ(rowOf(wait), rowOf(find<QWidget>("login-submit")) + 1) << "under the sign-in button";
  // The same 5000 ms now comes back as the longer prompt limit, because a keyring answer is being
  // waited for.
  EXPECT_EQ(SecureStorePatience::limitFor(Millis(5000)), SecureStorePatience::promptLimit);
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }, kDriveLimitMs, Millis(50)));
  EXPECT_EQ(session().token.value_or(""), "access-u1");
  // Still the one call from the failed attempt: a slow write that succeeds must not revoke
  // anything.
  EXPECT_EQ(backend.requestsTo("/token/logout").size(), 1);
}

// The form holds only what it shows: the rows most sign-ins never see are
// made when they first show.
TEST_F(LoginScreenTest, TheFormMakesNoRowItDoesNotShow) {
  ASSERT_NO_FATAL_FAILURE(open());
  QStringList hidden;
  // Searches at every depth and collects class and object name, so a failure lists which widgets
  // were made too early.
  for (QWidget* w : find<QWidget>("login-panel")->findChildren<QWidget*>())
    if (!w->isVisible()) hidden << QString::fromLatin1(w->metaObject()->className()) + "#" + w->objectName();
  EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
}

// The first frame lays the form out once, at the size it keeps.
TEST_F(LoginScreenTest, TheFormIsLaidOutOnceWhenTheWindowShows) {
  // Does not use open(), which shows the window at once; the event filter has to be in place
  // before the first show.
  app = std::make_unique<MyApp>();
  app->resize(900, 600);
  // The screen is built while the window is still hidden, which is what lets the button be found
  // ahead of the first layout.
  ASSERT_TRUE(driveUntil(clock, [&] { return screen() != nullptr; }));
  auto* submit = find<QWidget>("login-submit");
  ASSERT_TRUE(submit);
  struct Sizes : QObject {
    QList<QSize> seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) seen.append(static_cast<QResizeEvent*>(event)->size());
      // Returning false passes the event on, so watching the button does not change how it is laid
      // out.
      return false;
    }
  } sizes;
  submit->installEventFilter(&sizes);
  app->show();
  settleScreen();
  // A second resize would mean that the form was first laid out at a size it did not keep.
  ASSERT_EQ(sizes.seen.size(), 1);
  // In a window only 600 high the button must still get its full height and not be squeezed.
  EXPECT_EQ(sizes.seen[0].height(), submit->sizeHint().height());
  submit->removeEventFilter(&sizes);
}

TEST_F(LoginScreenTest, EmptyFieldsShowBothErrorsAndSendNothing) {
  ASSERT_NO_FATAL_FAILURE(open());
  press("login-submit");
  settleScreen();
  EXPECT_EQ(controller()->identifierError(), std::optional<QString>("Enter your email or username"));
  EXPECT_EQ(controller()->passwordError(), std::optional<QString>("Enter your password"));
  EXPECT_TRUE(backend.requestsTo("/token/create").isEmpty());
  auto* message = find<HalvixTextField>("login-identifier")->messageLabel();
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), "Enter your email or username");
  // Only the field typed into loses its error; the password's must stay, as it is still empty.
  type("login-identifier", "a");
  EXPECT_FALSE(controller()->identifierError()) << "typing clears the error";
  EXPECT_TRUE(controller()->passwordError());
}

TEST_F(LoginScreenTest, ARateLimitDisablesTheButtonForItsSeconds) {
  ASSERT_NO_FATAL_FAILURE(open());
  type("login-identifier", "ann");
  type("login-password", "pw");
  // Zero is the edge case: the attempt is refused, yet there are no seconds to count, so no
  // countdown may start.
  backend.enqueue("POST", "/token/create", FakeReply::json(QJsonObject{{"success", false}}, 429).withHeader("Retry-After", "0"));
  press("login-submit");
  ASSERT_TRUE(driveUntil(clock, [&] { return finishedSignIn() && backend.requestsTo("/token/create").size() == 1; }, kDriveLimitMs,
                         Millis(0)));
  auto* button = find<HalvixButton>("login-submit");
  EXPECT_TRUE(button->isEnabled()) << "retry-after 0 leaves the button usable";
  EXPECT_EQ(button->label(), "Sign in");

  backend.enqueue("POST", "/token/create", FakeReply::json(QJsonObject{{"success", false}}, 429).withHeader("Retry-After", "3"));
  press("login-submit");
  // The zero step keeps the fake clock still while waiting, so none of the three seconds is used
  // up before the loop looks at them.
  ASSERT_TRUE(driveUntil(clock, [&] { return finishedSignIn() && controller()->rateLimitRemaining() == 3; }, kDriveLimitMs,
                         Millis(0)));
  // Each round checks the text for the seconds left and then moves one second on: 3, 2, 1, and
  // after the third step the button is back to normal.
  for (int left : {3, 2, 1}) {
    SCOPED_TRACE(left);
    EXPECT_EQ(button->label(), QString("Try again in %1s").arg(left));
    EXPECT_FALSE(button->isEnabled());
    auto* banner = find<QWidget>("login-rate-limit-banner");
    ASSERT_TRUE(banner);
    // The banner sits inside a wrapper, and it is the wrapper that is a row of the form, so its
    // parent is looked up.
    EXPECT_EQ(rowOf(banner->parentWidget()), rowOf(find<QWidget>("login-submit")) - 1) << "above the sign-in button";
    QStringList texts;
    for (auto* l : banner->findChildren<QLabel*>()) texts.append(l->text());
    EXPECT_TRUE(texts.contains(QString("Too many attempts — try again in %1s").arg(left))) << texts.join("|").toStdString();
    clock.advance(Millis(1000));
    settleScreen();
  }
  EXPECT_EQ(button->label(), "Sign in");
  EXPECT_TRUE(button->isEnabled());
  // The banner must be gone and not just hidden, in keeping with a form that holds only what it
  // shows.
  EXPECT_FALSE(find<QWidget>("login-rate-limit-banner"));
}

TEST_F(LoginScreenTest, AChallengePushesTheSecondFactorStepAndItsDismissalStoresNothing) {
  backend.on("POST", "/token/create",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"twoFactorRequired", true}, {"challengeId", "c"}}}}));
  ASSERT_NO_FATAL_FAILURE(open());
  type("login-identifier", "ann");
  type("login-password", "pw");
  press("login-submit");
  // The second route is the second-factor step; the sign-in screen stays below it and waits for
  // its result.
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->routes().size() == 2; }));
  EXPECT_TRUE(controller()->isBusy()) << "busy while the second-factor step is open";
  EXPECT_EQ(nav()->routes().back()->arguments().toMap().value("challengeId"), "c");
  // Closing the step without a code is the dismissal: the sign-in has to end by itself, with no
  // session left behind.
  nav()->pop();
  ASSERT_TRUE(driveUntil(clock, [&] { return finishedSignIn(); }));
  EXPECT_EQ(nav()->currentName(), "/login");
  EXPECT_FALSE(session().token);
}

TEST_F(LoginScreenTest, AddAccountModeKeepsTheCurrentAccount) {
  backend.on("POST", "/token/create", tokensFor("b"));
  ASSERT_NO_FATAL_FAILURE(open());
  signIn("a", "access-a", "refresh-a");
  // Saves the first pair of tokens, so the entry is out of date once the next line changes the
  // live session. The check at the end then shows whether leaving the account updated it.
  runTask(AccountStore::captureActiveSession());
  signIn("a", "access-a2", "refresh-a2");  // a refresh rotated a's tokens since
  // A remembered name for the current account, which the empty field checked below must not pick
  // up.
  store->seed("sc_user:a", "ann@example.com");
  fireAndForget(pushAddAccount(nav()), QStringLiteral("test.push"));
  // The first sign-in screen is still open below, so the route count and the back button, absent
  // from that screen, tell that the new one has arrived.
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->routes().size() == 2 && screen() && find<QWidget>("login-back"); }));
  settleScreen();

  // Back returns to the current account without signing out.
  auto* back = find<QWidget>("login-back");
  QTest::mouseClick(back, Qt::LeftButton);
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));
  EXPECT_EQ(session().token.value_or(""), "access-a2");

  fireAndForget(pushAddAccount(nav()), QStringLiteral("test.push"));
  // The dashboard was on top before this push, so here the route's name is enough to know the
  // screen changed.
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/login" && find<QWidget>("login-back"); }));
  settleScreen();
  // The fallback is true, so a task that gave no answer fails the check instead of passing as a
  // refusal.
  EXPECT_FALSE(runTask(nav()->maybePop()).value_or(true)) << "the route is never popped";
  EXPECT_EQ(editor("login-identifier")->text(), "") << "the current account's name is not offered for another";
  type("login-identifier", "bob");
  type("login-password", "pw");
  press("login-submit");
  ASSERT_TRUE(driveUntil(clock, [&] { return store->contents().value(AccountStore::activeAccountKey) == "b"; }));
  const auto accounts = runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{});
  ASSERT_EQ(accounts.size(), 2);
  EXPECT_EQ(accounts[0].userId, "a");
  EXPECT_EQ(accounts[0].refreshToken, "refresh-a2") << "the account left keeps its latest tokens";
  EXPECT_EQ(accounts[1].userId, "b");
  EXPECT_EQ(session().userId.value_or(""), "b");
}

// The screen as drawn, light and dark, English and Arabic, for a look.
TEST_F(LoginScreenTest, Shots) {
  ASSERT_NO_FATAL_FAILURE(open());
  type("login-identifier", "ann@example.com");
  // The pictures go into an "auth" folder under HALVIX_SHOT_DIR, or under the temporary directory
  // when that is not set.
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("auth"));
  QDir().mkpath(dir.path());
  // Arabic has to come last: the title and the direction checked after the loop are those of the
  // last language set.
  for (const char* lang : {"en", "ar"}) {
    runTask(LocaleController::instance().setLocale(AppLocale(lang)));
    settleScreen();
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      // Moves a second on before the picture is taken, so changes timed within that second are
      // over.
      clock.advance(Millis(1000));
      settleScreen();
      const QString name = QString("login_%1_%2.png").arg(mode == HalvixThemeMode::light ? "light" : "dark", lang);
      EXPECT_TRUE(app->grab().save(dir.filePath(name)));
    }
  }
  EXPECT_EQ(find<QLabel>("login-title")->text(), "مرحبًا بعودتك");
  EXPECT_EQ(screen()->layoutDirection(), Qt::RightToLeft);
  // Language and theme belong to the whole process and not to this window, so they are put back
  // for the tests that follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

}  // namespace

namespace {

// The demo's account signs in through the real screen and reaches the dashboard.
TEST_F(LoginScreenTest, TheDemoBackendsAccountReachesTheDashboard) {
  // The demo backend is a separate program, so a build without it skips the test and does not fail
  // it.
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  DemoBackend demo;
  ASSERT_TRUE(demo.start());

  ASSERT_NO_FATAL_FAILURE(open());
  type("login-identifier", demo.printed("account"));
  // A wrong password goes first, so the later success shows that the backend really compares what
  // was typed.
  type("login-password", "wrong");
  press("login-submit");
  // The answer comes from another process in real time, so this waits up to ten real seconds and
  // does not drive the fake clock.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.shown.empty() && finishedSignIn(); }, 10000));
  EXPECT_EQ(snacks.lastText(), "Incorrect email/username or password");
  type("login-password", demo.printed("password"));
  press("login-submit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav()->currentName() == "/dashboard"; }, 10000));
  EXPECT_EQ(session().userId.value_or(""), "demo-user");
}

// After five refused sign-ins the demo asks for a pause, as the server does:
// the sixth attempt shows the countdown in its place above the button.
TEST_F(LoginScreenTest, TheDemoBackendPausesSignInAfterFiveRefusals) {
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  DemoBackend demo;
  ASSERT_TRUE(demo.start());

  ASSERT_NO_FATAL_FAILURE(open());
  type("login-identifier", demo.printed("account"));
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    // Every refusal shows the same text, so the list is emptied to make sure the message seen
    // belongs to this attempt.
    snacks.shown.clear();
    type("login-password", QString("wrong %1").arg(attempt));
    press("login-submit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.shown.empty() && finishedSignIn(); }, 10000));
    EXPECT_EQ(snacks.lastText(), "Incorrect email/username or password");
  }
  EXPECT_FALSE(shows("login-rate-limit-banner"));
  // The right password is used for the sixth attempt, so it is the pause that stops it and not the
  // credentials.
  type("login-password", demo.printed("password"));
  press("login-submit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return finishedSignIn() && controller()->rateLimitRemaining() > 0; }, 10000));
  // Only a range of 1 to 30 is checked, since real time may pass between the answer and this line.
  EXPECT_LE(controller()->rateLimitRemaining(), 30);
  EXPECT_TRUE(shows("login-rate-limit-banner"));
  EXPECT_FALSE(find<HalvixButton>("login-submit")->isEnabled());
  EXPECT_EQ(nav()->currentName(), "/login");
}

// Sign in as the first demo account, add the second, switch back, sign out:
// once the client has left an account, the backend sees no request that
// speaks for it but the call hub's while it stays saved, and none at all once
// it is signed out.
TEST_F(LoginScreenTest, AfterEachAccountChangeNoRequestSpeaksForTheAccountLeft) {
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  DemoBackend demo;
  ASSERT_TRUE(demo.start());
  const QString first = QStringLiteral("demo-user");
  const QString second = QStringLiteral("demo-user-2");
  // Assertions inside a lambda leave only the lambda, so each call is wrapped in
  // ASSERT_NO_FATAL_FAILURE to stop the test too.
  const auto signInOnTheScreen = [&](const QString& account) {
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/login" && screen() && editor("login-identifier"); }));
    settleScreen();
    type("login-identifier", account);
    type("login-password", demo.printed("password"));
    press("login-submit");
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));
  };
  // The paths `user` asked for since the `from`th request.
  const auto requestsSince = [&](qsizetype from, const QString& user) {
    QStringList paths;
    // The start is a position in the request log: a size noted at some moment selects just the
    // requests that came after it.
    for (const auto& r : demo.requests().mid(from))
      if (r.user == user) paths.append(r.path);
    return paths;
  };
  // The same, less the call hub: an account that is left but stays saved
  // keeps a call-hub connection of its own, so its calls still ring.
  const auto requestsBesideCallsSince = [&](qsizetype from, const QString& user) {
    QStringList paths = requestsSince(from, user);
    paths.removeIf([](const QString& path) { return path.startsWith(u"/CallHub"); });
    return paths;
  };
  // Until the dashboard of `user` has asked for something and then the log
  // has been quiet for a second: nothing is on its way when the account
  // changes next, so whatever arrives after the change was sent after it.
  const auto settleFor = [&](const QString& user, qsizetype from) {
    ASSERT_TRUE(driveUntil(clock, [&] { return !requestsSince(from, user).isEmpty(); })) << qPrintable(user);
    // No log has this size, so the first round always starts the timer before its elapsed time is
    // read.
    qsizetype seen = -1;
    // Measures real time, because the backend process does not follow the fake clock.
    QElapsedTimer quiet;
    (void)driveUntil(clock, [&] {
      const qsizetype now = demo.requests().size();
      if (now != seen) {
        seen = now;
        quiet.restart();
      }
      // Any new request restarts the second of quiet. If the log never falls quiet within the
      // limit, the test goes on anyway; the result is dropped on purpose.
      return quiet.elapsed() >= 1000;
    }, 20000, Millis(20));
  };

  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(signInOnTheScreen(demo.printed("account")));
  ASSERT_EQ(session().userId.value_or(""), first);
  ASSERT_NO_FATAL_FAILURE(settleFor(first, 0));

  // Add the second account from the switcher: the first one's session ends.
  runTask(ActiveAccountChange::addAccount());
  // Noted after the change has finished, so requests the first account sent while it was being
  // left are not held against it.
  const qsizetype added = demo.requests().size();
  ASSERT_NO_FATAL_FAILURE(signInOnTheScreen(demo.printed("second account")));
  ASSERT_EQ(session().userId.value_or(""), second);
  ASSERT_NO_FATAL_FAILURE(settleFor(second, added));
  EXPECT_EQ(requestsBesideCallsSince(added, first), QStringList()) << "the first account spoke after it was left";

  // Back to the first through the switcher.
  AccountSwitcher switcher({});
  runTask(switcher.load());
  const QList<SavedAccount> saved = runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{});
  const auto target = std::find_if(saved.begin(), saved.end(), [&](const SavedAccount& a) { return a.userId == first; });
  // Guards the next step, which dereferences the entry that was found.
  ASSERT_NE(target, saved.end());
  runTask(switcher.switchTo(*target));
  const qsizetype switched = demo.requests().size();
  ASSERT_EQ(session().userId.value_or(""), first);
  ASSERT_NO_FATAL_FAILURE(settleFor(first, switched));
  EXPECT_EQ(requestsBesideCallsSince(switched, second), QStringList()) << "the second account spoke after the switch";

  // Sign out of the first: the client moves on to the saved second one.
  nav()->pushNamedAndRemoveAll("/dashboard/logout");
  // The route was already the dashboard before signing out, so the name alone could be true too
  // early; the current user has to have changed as well.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return nav()->currentName() == "/dashboard" && AccountSession::current().userId() == second;
  }));
  const qsizetype left = demo.requests().size();
  ASSERT_NO_FATAL_FAILURE(settleFor(second, left));
  // Uses the full list, call hub included: a signed-out account is no longer saved, so its calls
  // have no reason to ring either.
  EXPECT_EQ(requestsSince(left, first), QStringList()) << "the first account spoke after signing out";

  // And out of the second: nothing speaks for anyone.
  nav()->pushNamedAndRemoveAll("/dashboard/logout");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/login"; }));
  const qsizetype signedOut = demo.requests().size();
  (void)driveUntil(clock, [] { return false; }, 1500, Millis(20));
  // A request that carries no account is logged with the user "-". A log without new requests
  // passes too, as nothing has to be sent once everyone is signed out.
  for (const auto& r : demo.requests().mid(signedOut))
    EXPECT_EQ(r.user, "-") << qPrintable(r.path) << " carried a bearer after the last sign-out";
}

}  // namespace
