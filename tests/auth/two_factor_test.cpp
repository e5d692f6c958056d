// The second-factor step of a sign-in, through the real screens against the
// fake backend: the method chips, the code and its failures, the countdown
// after a rate limit on the fake clock, cancelling, and the sign-in screen's
// post-sign-in steps running once after a good code; the account's
// two-factor calls; shots.

#include "auth_test_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "core/services/realtime/realtime_warmup.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "shell/links/app_link_service.h"
#include "core/theme/app_theme.h"
#include "features/auth/presentation/controller/login_controller.h"
#include "features/auth/presentation/controller/login_two_factor_controller.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/login_two_factor_screen.h"
#include "features/auth/services/two_factor_service.h"
#include "l10n/app_localizations.h"
#include "support/recording_presenter.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <vector>

namespace {

// Builds the backend's answer that asks for a second factor. Fields in `extra` are inserted last,
// so they replace a default of the same name; an empty object leaves just the flag and the
// challenge id.
FakeReply challenge(const QJsonObject& extra) {
  QJsonObject data{{"twoFactorRequired", true}, {"challengeId", "ch-1"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) data.insert(it.key(), it.value());
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

class TwoFactorTest : public SignInScreensWorld {
protected:
  // Signs in with a password that the backend answers with `answer`, and
  // waits for the second-factor step.
  void reachTheStep(const FakeReply& answer) {
    backend.on("POST", "/token/create", answer);
    startApp(QSize(900, 900));
    ASSERT_TRUE(driveUntil(clock, [&] { return !app->findChildren<LoginScreen*>().isEmpty(); }));
    settle();
    type("login-identifier", "ann");
    type("login-password", "pw");
    press("login-submit");
    ASSERT_TRUE(driveUntil(clock, [&] { return step() != nullptr; }));
    settle();
  }
  // Null until the step exists, which is what reachTheStep polls for. With several in the tree,
  // the last one found is taken.
  LoginTwoFactorScreen* step() const {
    auto list = app->findChildren<LoginTwoFactorScreen*>();
    return list.isEmpty() ? nullptr : list.back();
  }
  // The sign-in screen stays in the tree beneath the step, so its controller can be read while the
  // step is open. There must be at least one such screen, as front() on an empty list is
  // undefined.
  LoginController* login() const { return app->findChildren<LoginScreen*>().front()->controller(); }
  template <typename T>
  T* find(const char* name) const {
    // The search covers the current route's page alone, so the same helpers serve the sign-in
    // screen and then the step, and a widget on a covered page is not found by mistake.
    auto* page = nav()->currentRoute()->page();
    return page->findChild<T*>(QString::fromLatin1(name));
  }
  void type(const char* field, const QString& text) {
    auto* f = find<HalvixTextField>(field);
    ASSERT_TRUE(f) << field;
    // Works on the inner line edit with real key presses, so the field's own reactions to typing
    // run. The old text is deleted first: "654321" typed over "1" gives "654321", not "1654321".
    auto* line = qobject_cast<QLineEdit*>(f->editor());
    line->selectAll();
    line->del();
    QTest::keyClicks(line, text);
  }
  void press(const char* name) {
    auto* button = find<QWidget>(name);
    ASSERT_TRUE(button) << name;
    // Qt drops a click on a disabled widget silently. Checking here names the button at once,
    // where the test would otherwise fail later in some wait.
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  // A hidden label counts as no error, even if it still holds the text of an earlier one.
  QString fieldError() const {
    auto* message = find<HalvixTextField>("two-factor-code")->messageLabel();
    return message->isVisible() ? message->text() : QString();
  }
};

TEST_F(TwoFactorTest, AGoodCodeAfterFailuresSignsInAndThePostSignInStepsRunOnce) {
  // A fatal assertion inside a helper only leaves the helper. This wrapper ends the test as well,
  // before the lines below use a step that was never reached.
  ASSERT_NO_FATAL_FAILURE(reachTheStep(challenge({{"methods", QJsonArray{"totp", "email"}}, {"primaryMethod", "email"}})));
  EXPECT_TRUE(login()->isBusy()) << "the sign-in screen waits for the step";
  EXPECT_TRUE(find<QWidget>("two-factor-methods")->isVisible());
  EXPECT_TRUE(find<HalvixChip>("two-factor-method-email")->isSelected()) << "the primary method first";
  EXPECT_EQ(find<QLabel>("two-factor-hint")->text(), "Enter the code we emailed you.");
  // The choice made here must survive every failure below: the body sent at the end still says
  // "totp", although the challenge named email as primary.
  press("two-factor-method-totp");
  settle();
  EXPECT_FALSE(find<HalvixChip>("two-factor-method-email")->isSelected());
  EXPECT_EQ(find<QLabel>("two-factor-hint")->text(), "Enter the 6-digit code from your authenticator app.");

  press("two-factor-verify");
  settle();
  EXPECT_EQ(fieldError(), "Enter your verification code");
  EXPECT_TRUE(backend.requestsTo("/Token/CompleteTwoFactor").isEmpty()) << "an empty code is never sent";

  struct Failure {
    const char* label;
    FakeReply reply;
    QString error;
  };
  const std::vector<Failure> failures = {
      {"a refusal without its own words",
       FakeReply::json(QJsonObject{{"success", false}, {"message", "Request failed"}}, 401), "Invalid or expired code"},
      {"the server's own words", FakeReply::json(QJsonObject{{"success", false}, {"message", "Code expired."}}, 400),
       "Code expired."},
      {"an answer without a token", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{}}}),
       "That code didn't work — please try again"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.label);
    backend.enqueue("POST", "/Token/CompleteTwoFactor", f.reply);
    // Typing also clears the error of the previous round, so the wait below can be met only by the
    // error of this attempt.
    type("two-factor-code", " 123456 ");
    press("two-factor-verify");
    ASSERT_TRUE(driveUntil(clock, [&] { return !step()->controller()->isBusy() && !fieldError().isEmpty(); }));
    EXPECT_EQ(fieldError(), f.error);
    EXPECT_FALSE(session().token) << "nothing is stored";
  }
  type("two-factor-code", "1");
  EXPECT_TRUE(fieldError().isEmpty()) << "typing clears the error";

  backend.enqueue("POST", "/Token/CompleteTwoFactor",
                  FakeReply::json(QJsonObject{{"success", false}}, 429).withHeader("Retry-After", "2"));
  type("two-factor-code", "654321");
  press("two-factor-verify");
  // The clock step of 0 keeps app time still during the wait. Otherwise the two-second countdown
  // could run on before its first value is seen.
  ASSERT_TRUE(driveUntil(clock, [&] { return step()->controller()->rateLimitRemaining() == 2; }, kDriveLimitMs, Millis(0)));
  settle();
  // The same pointer is read through the whole countdown, so the button has to be relabelled in
  // place and not rebuilt.
  auto* verify = find<HalvixButton>("two-factor-verify");
  EXPECT_EQ(verify->label(), "Try again in 2s");
  EXPECT_FALSE(verify->isEnabled());
  EXPECT_TRUE(find<QWidget>("two-factor-rate-limit-banner"));
  EXPECT_TRUE(find<QWidget>("two-factor-method-email")->isEnabled()) << "the countdown holds only the button";
  // One second at a time: the label goes from 2s to 1s and then back to "Verify", with the button
  // enabled again once the full 2 seconds have passed.
  clock.advance(Millis(1000));
  settle();
  EXPECT_EQ(verify->label(), "Try again in 1s");
  clock.advance(Millis(1000));
  settle();
  EXPECT_EQ(verify->label(), "Verify");
  EXPECT_TRUE(verify->isEnabled());

  // The counter may already have moved before this point, so the test looks at the difference.
  const int warmBefore = RealtimeWarmup::warmCount();
  backend.enqueue("POST", "/Token/CompleteTwoFactor", tokensFor("u7"));
  // The code is not typed again: "654321" is still in the field after the countdown, as the body
  // checked below shows.
  press("two-factor-verify");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));
  settle();
  EXPECT_EQ(session().token.value_or(""), "access-u7");
  const auto sent = backend.requestsTo("/Token/CompleteTwoFactor");
  // back() on an empty list is undefined. The list also holds the three failed tries and the
  // rate-limited one, so the good request is the last.
  ASSERT_FALSE(sent.isEmpty());
  EXPECT_EQ(sent.back().json(), (QJsonObject{{"challengeId", "ch-1"}, {"method", "totp"}, {"code", "654321"}}));
  EXPECT_EQ(sent.back().query.queryItemValue("useCookies"), "false");
  EXPECT_FALSE(sent.back().hasHeader("Authorization"));
  const auto success = authEvents("login.success");
  // Four refused attempts came before, and none of them may be logged as a success.
  ASSERT_EQ(success.size(), 1);
  EXPECT_EQ(success[0].value("method"), "2fa:totp");
  EXPECT_EQ(RealtimeWarmup::warmCount() - warmBefore, 1) << "the dashboard is entered once";
  EXPECT_EQ(AppLinkService::instance().recheckCount(), 1);
  // "ann" was typed on the sign-in screen and the user id arrived only with the tokens, so the
  // name has to be carried across the step to be saved under u7.
  EXPECT_EQ(store->contents().value("sc_user:u7"), "ann") << "the password sign-in's name is remembered";
  // Polled, because the active account may be written after the dashboard is already showing.
  ASSERT_TRUE(driveUntil(clock, [&] { return store->contents().value(AccountStore::activeAccountKey) == "u7"; }));
  // The dashboard is the sole route left, so going back cannot lead to the sign-in screen or to a
  // challenge already used.
  EXPECT_EQ(nav()->routes().size(), 1);
}

TEST_F(TwoFactorTest, CancellingReturnsToTheSignInScreenWithNothingStored) {
  ASSERT_NO_FATAL_FAILURE(reachTheStep(challenge({})));
  EXPECT_FALSE(find<QWidget>("two-factor-methods")->isVisible()) << "no methods: no choice";
  // With neither a list nor a primary method in the challenge, the step falls back to "totp".
  EXPECT_EQ(step()->controller()->method(), "totp");
  press("two-factor-cancel");
  // Both conditions count: the route can change while the sign-in controller is still busy, and a
  // screen left busy could not be used for another try.
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/login" && !login()->isBusy(); }));
  EXPECT_FALSE(session().token);
  EXPECT_TRUE(authEvents("login.success").isEmpty());
}

// Builds the controller directly, with no app or backend. A non-empty primary wins even when it is
// not in the list; otherwise the first method is taken, and "totp" when there is none. The choice
// is shown for two methods and hidden for one or none, whatever the primary says.
TEST(TwoFactorMethods, FollowTheChallenge) {
  struct Case {
    const char* label;
    QStringList methods;
    std::optional<QString> primary;
    QString chosen;
    bool choice;
  };
  const std::vector<Case> cases = {
      {"nothing offered", {}, std::nullopt, "totp", false},
      {"one method", {"sms"}, std::nullopt, "sms", false},
      {"two methods", {"totp", "email"}, std::nullopt, "totp", true},
      {"a primary outside the list", {"totp", "email"}, QString("recovery"), "recovery", true},
      {"an empty primary", {"email", "totp"}, QString(""), "email", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LoginTwoFactorController step("ch", c.methods, c.primary, {});
    EXPECT_EQ(step.method(), c.chosen);
    EXPECT_EQ(step.showsChoice(), c.choice);
  }
  const auto& t = AppLocalizations::of(nullptr);
  EXPECT_EQ(LoginTwoFactorController::label(t, "recovery"), "Recovery code");
  // A method the app has no words for still works: its raw name becomes the label, and the hint
  // falls back to a general sentence.
  EXPECT_EQ(LoginTwoFactorController::label(t, "push"), "push");
  EXPECT_EQ(LoginTwoFactorController::hint(t, "push"), "Enter your verification code.");
}

TEST_F(TwoFactorTest, TheAccountsTwoFactorCallsSendTheirBodiesAndReadSuccess) {
  signIn("u1");
  backend.on("GET", "/twofactor/status",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"totpEnabled", true}}}}));
  backend.on("POST", "/twofactor/totp/disable", FakeReply::json(QJsonObject{{"success", true}}));
  backend.on("POST", "/twofactor/email/send", FakeReply::json(QJsonObject{{"success", false}}));
  const auto status = runTask(TwoFactorService::status());
  // Two levels are checked, the outcome of runTask and the optional the service returns, because
  // the next line reads through both.
  ASSERT_TRUE(status && *status);
  EXPECT_TRUE((*status)->value("totpEnabled").toBool());
  // An empty outcome counts as a failure here, so the check passes only on a real true.
  EXPECT_TRUE(runTask(TwoFactorService::totpDisable("111222")).value_or(false));
  EXPECT_EQ(backend.requestsTo("/twofactor/totp/disable")[0].json(), QJsonObject({{"code", "111222"}}));
  EXPECT_EQ(backend.requestsTo("/twofactor/totp/disable")[0].header("Authorization"), "Bearer access-1");
  EXPECT_THROW(runTask(TwoFactorService::emailSend()), ApiException) << "an unsuccessful answer is the caller's to handle";

  EXPECT_TRUE(TwoFactorService::phoneIsVerified(QJsonObject{{"isPhoneConfirmed", true}}));
  EXPECT_FALSE(TwoFactorService::phoneIsVerified(QJsonObject{{"phoneNumberConfirmed", "true"}})) << "text is not a yes";
  // Having no account data at all also reads as not verified.
  EXPECT_FALSE(TwoFactorService::phoneIsVerified(std::nullopt));
}

// The step as drawn, light and dark, English and Arabic, for a look.
TEST_F(TwoFactorTest, Shots) {
  // Three methods and no primary: the first in the list, "totp", is the one selected in the
  // pictures.
  ASSERT_NO_FATAL_FAILURE(reachTheStep(challenge({{"methods", QJsonArray{"totp", "email", "recovery"}}})));
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("auth"));
  // QPixmap::save does not create folders, so without this each save would return false on a first
  // run.
  QDir().mkpath(dir.path());
  for (const char* lang : {"en", "ar"}) {
    runTask(LocaleController::instance().setLocale(AppLocale(lang)));
    settle();
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      // Gives changes timed on the app clock a full second to finish before the picture is taken.
      clock.advance(Millis(1000));
      settle();
      // Language and mode are both part of the name, so the four pictures do not overwrite one
      // another, for example two_factor_ar_dark.png.
      const QString name = QString("two_factor_%1_%2.png").arg(mode == HalvixThemeMode::light ? "light" : "dark", lang);
      EXPECT_TRUE(app->grab().save(dir.filePath(name)));
    }
  }
  // Arabic was the last language in the loop, so the open step must have turned right to left.
  // This has to be checked before the locale is reset below.
  EXPECT_EQ(step()->layoutDirection(), Qt::RightToLeft);
  // The locale and the theme mode are set on shared objects, so both are put back; otherwise a
  // test running later in the same process could start in Arabic and dark.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

}  // namespace
