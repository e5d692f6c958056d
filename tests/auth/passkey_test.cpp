// Passkey sign-in: the failure classes as a table, the backend's passkey
// calls, and the sign-in screen's passkey flow with a scripted platform
// authenticator (this platform's own answers "not available").

#include "auth_test_support.h"

#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "features/auth/presentation/controller/login_controller.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/services/passkey_outcome.h"
#include "features/auth/services/passkey_platform.h"
#include "features/auth/services/passkey_service.h"
#include "l10n/app_localizations.h"
#include "platform/passkey_authenticator.h"
#include "support/recording_presenter.h"

#include <QJsonArray>

#include <functional>
#include <vector>

namespace {

using Kind = PasskeyFacilityError::Kind;

// The platform prompt, scripted: gives an assertion or throws.
class ScriptedPasskeys final : public PasskeyAuthenticator {
public:
  // Set this before a sign-in that reaches the prompt: calling an empty std::function throws
  // std::bad_function_call, which would look like one more platform failure.
  std::function<QJsonObject(const QJsonObject&)> prompt;
  // Raised before the script runs, so a prompt that throws is counted too.
  int prompts = 0;
  // Answering true is what makes the sign-in controller report passkeys as available, the
  // condition open() waits for.
  QCoro::Task<bool> canAuthenticate() override { co_return true; }
  // The options are taken by value, so they live in the coroutine's frame while the script reads
  // them. An exception from the script travels through the task to whoever awaits it, as a real
  // platform failure would.
  QCoro::Task<QJsonObject> authenticate(QJsonObject options) override {
    ++prompts;
    co_return prompt(options);
  }
  QCoro::Task<QJsonObject> createCredential(QJsonObject) override { co_return QJsonObject(); }
};

// This has no "type" and no "extensions". The sign-in test finds both in the request sent to the
// backend, so it proves that the flow fills them in rather than passing the platform's answer on
// as it came.
const QJsonObject kAssertion{{"id", "cred-1"},
                             {"rawId", "cred-1"},
                             {"response", QJsonObject{{"clientDataJSON", "cdj"},
                                                      {"authenticatorData", "ad"},
                                                      {"signature", "sig"},
                                                      {"userHandle", "uh"}}}};

// Wraps the data in the success envelope, so each test spells out just the part that it varies.
FakeReply passkeyOk(const QJsonObject& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Each row turns one exception into an outcome and that outcome into its reason code. The three
// groups cover a typed facility kind, a platform code and bare text, in the order in which they
// are meant to decide.
TEST(PasskeyFailureClasses, FollowTheFacilityTheCodeAndThenTheText) {
  struct Case {
    const char* label;
    // Held as an exception_ptr so that three unrelated exception types fit in one table and reach
    // classify with their dynamic type intact.
    std::exception_ptr failure;
    PasskeyOutcome outcome;
    const char* reason;
  };
  // The text is "x" in each of these, which matches no known wording, so the kind alone can lead
  // to the expected outcome.
  const auto facility = [](Kind k) { return std::make_exception_ptr(PasskeyFacilityError(k, "x")); };
  // As above, the text says nothing, which leaves the code to decide.
  const auto code = [](const char* c) { return std::make_exception_ptr(PasskeyPlatformError(c, "x")); };
  // A plain runtime_error carries neither kind nor code, so classification has to fall back on its
  // text.
  const auto text = [](const char* t) { return std::make_exception_ptr(std::runtime_error(t)); };
  // The text rows pin the matching rules: "Cancelled" with a capital still matches,
  // "NotSupportedError" matches without spaces, and "cancelled: no credentials" holds two known
  // phrases, of which the missing credentials must win. A text with no known phrase, like an
  // unlisted code, ends as unknown with "passkey_failed".
  const std::vector<Case> cases = {
      {"no create option", facility(Kind::noCreateOption), PasskeyOutcome::unsupported, "passkey_unsupported"},
      {"facility time-out", facility(Kind::timeout), PasskeyOutcome::timedOut, "passkey_timeout"},
      {"no credentials", facility(Kind::noCredentialsAvailable), PasskeyOutcome::noCredentials, "passkey_no_credentials"},
      {"cancelled", facility(Kind::authenticationCancelled), PasskeyOutcome::cancelled, "passkey_cancelled"},
      {"malformed user id", facility(Kind::malformedUserId), PasskeyOutcome::badOptions, "passkey_bad_options"},
      {"domain not associated", facility(Kind::domainNotAssociated), PasskeyOutcome::badOptions, "passkey_bad_options"},
      {"code android-timeout", code("android-timeout"), PasskeyOutcome::timedOut, "passkey_timeout"},
      {"code android-no-credential", code("android-no-credential"), PasskeyOutcome::noCredentials, "passkey_no_credentials"},
      {"code deviceNotSupported", code("deviceNotSupported"), PasskeyOutcome::unsupported, "passkey_unsupported"},
      {"code malformed-base64-url-challenge", code("malformed-base64-url-challenge"), PasskeyOutcome::badOptions,
       "passkey_bad_options"},
      {"an unknown code", code("weird"), PasskeyOutcome::unknown, "passkey_failed"},
      {"text: the user cancelled", text("The user Cancelled the request"), PasskeyOutcome::cancelled, "passkey_cancelled"},
      {"text: no credentials beats cancel", text("cancelled: no credentials"), PasskeyOutcome::noCredentials,
       "passkey_no_credentials"},
      {"text: timed out", text("Operation timed out"), PasskeyOutcome::timedOut, "passkey_timeout"},
      {"text: not supported", text("NotSupportedError"), PasskeyOutcome::unsupported, "passkey_unsupported"},
      {"text: malformed", text("malformed request"), PasskeyOutcome::badOptions, "passkey_bad_options"},
      {"the completion's own failure", text("Passkey authentication failed"), PasskeyOutcome::unknown, "passkey_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const PasskeyOutcome outcome = PasskeyFailure::classify(c.failure);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(PasskeyOutcomes::reasonCode(outcome), c.reason);
  }
  // There is no widget here to take a language from, so the strings are looked up with a null
  // context.
  const auto& t = AppLocalizations::of(nullptr);
  EXPECT_EQ(LoginController::passkeyOutcomeMessage(t, PasskeyOutcome::timedOut), "Passkey sign-in timed out — please try again.");
  EXPECT_EQ(LoginController::passkeyOutcomeMessage(t, PasskeyOutcome::unknown),
            "Passkey sign-in didn’t complete — please sign in with your password.");
}

// Adds a scripted authenticator to the sign-in world. A test sets its backend replies, calls
// open(), scripts the prompt and then calls runSignIn(), which carries the flow to its end on the
// fake clock.
class PasskeyTest : public SignInScreensWorld {
protected:
  // The app goes first, while the authenticator that its screens may use still exists. The
  // scripted one is then removed, because its prompt can hold references to locals of the test
  // body that has just ended.
  void TearDown() override {
    app.reset();
    PasskeyAuthenticator::setInstance(nullptr);
    SignInScreensWorld::TearDown();
  }
  // The sign-in screen with `passkeys` as the platform's authenticator.
  ScriptedPasskeys* open() {
    auto owned = std::make_unique<ScriptedPasskeys>();
    // The raw pointer is taken before ownership moves to setInstance. It stays good just as long
    // as this authenticator is the installed one, so a second open() makes an earlier pointer
    // stale.
    ScriptedPasskeys* passkeys = owned.get();
    PasskeyAuthenticator::setInstance(std::move(owned));
    // The app starts after the authenticator is installed, so the screen's availability check
    // meets the scripted answer.
    startApp(QSize(900, 900));
    // Availability arrives asynchronously. The screen is tested first because controller()
    // dereferences it.
    EXPECT_TRUE(driveUntil(clock, [&] { return screen() && controller()->isPasskeyAvailable(); }));
    return passkeys;
  }
  // Null while no sign-in screen exists, for example before the first route is built or after a
  // sign-in has left it. With several alive, the last one found is used.
  LoginScreen* screen() const {
    auto list = app->findChildren<LoginScreen*>();
    return list.isEmpty() ? nullptr : list.back();
  }
  // Needs a live screen; callers check screen() first or know that the sign-in failed and the
  // screen stayed.
  LoginController* controller() const { return screen()->controller(); }
  // Starts the sign-in without awaiting it, then drives the clock until it has ended either way: a
  // success may remove the screen, a failure leaves it there with the controller no longer busy. A
  // false result means that neither happened in time.
  bool runSignIn() {
    fireAndForget(controller()->loginWithPasskey(), QStringLiteral("test.passkey"));
    return driveUntil(clock, [&] { return !screen() || !controller()->isBusy(); });
  }
};

// Does not call open(), so the platform's own authenticator answers here.
TEST_F(PasskeyTest, ThisPlatformHasNoPasskeysAndTheButtonStaysHidden) {
  // The fallback is true so that a task which yields no value fails the check instead of passing
  // for "not available".
  EXPECT_FALSE(runTask(PasskeyPlatform::isAvailable()).value_or(true));
  // Asking for an assertion anyway must raise the typed facility error, which the flow can
  // classify, and runTask lets it through to the test.
  EXPECT_THROW(runTask(PasskeyPlatform::authenticate(QJsonObject{{"challenge", "c"}})), PasskeyFacilityError);
  startApp();
  ASSERT_TRUE(driveUntil(clock, [&] { return screen() != nullptr; }));
  settle();
  auto* passkey = screen()->findChild<QWidget*>("login-passkey");
  // A button that was not created and one that exists but is hidden are both accepted.
  EXPECT_TRUE(!passkey || !passkey->isVisible());
  EXPECT_EQ(PasskeyService::defaultDeviceName(), "Windows");
}

// The whole successful path: begin, the platform prompt, complete, the stored session, the
// dashboard and the reported event. Each request is checked for what the step before it should
// have handed on.
TEST_F(PasskeyTest, BeginAndCompleteSignInAndEnterTheDashboard) {
  // The rpId is there to be recognised again when the prompt receives the options, and the session
  // id when the completion is sent.
  backend.on("POST", "/Passkey/authenticate/begin",
             passkeyOk({{"sessionId", "pk-1"}, {"options", QJsonObject{{"challenge", "abc"}, {"rpId", "halvix.test"}}}}));
  backend.on("POST", "/Passkey/authenticate/complete", tokensFor("u-pk"));
  ScriptedPasskeys* passkeys = open();
  settle();
  // Made once the platform answers, in its place under Sign in and next
  // after it on Tab.
  auto* submit = screen()->findChild<QWidget*>("login-submit");
  auto* button = screen()->findChild<QWidget*>("login-passkey");
  // Fatal on failure, since the next lines dereference the button.
  ASSERT_TRUE(button && button->isVisible());
  EXPECT_GT(button->y(), submit->y());
  QWidget* next = submit->nextInFocusChain();
  // The focus chain also holds hidden, disabled and click-only widgets, which Tab passes over, so
  // the walk skips them as well. The chain is circular, and stopping at the submit button keeps
  // the loop finite when nothing else accepts Tab.
  while (next != submit && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
    next = next->nextInFocusChain();
  EXPECT_EQ(next, button) << next->metaObject()->className() << "#" << next->objectName().toStdString();
  QJsonObject optionsSeen;
  // Captures by reference, which holds because the prompt runs during runSignIn, while optionsSeen
  // is still in scope.
  passkeys->prompt = [&](const QJsonObject& options) {
    optionsSeen = options;
    return kAssertion;
  };
  // The blanks around the name must be gone in the begin request, which expects exactly "ann".
  controller()->setIdentifier("  ann  ");
  ASSERT_TRUE(runSignIn());
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));
  EXPECT_EQ(backend.requestsTo("/Passkey/authenticate/begin")[0].json(), QJsonObject({{"username", "ann"}}));
  EXPECT_EQ(optionsSeen.value("rpId"), "halvix.test") << "the options go to the platform unchanged";
  const QJsonObject complete = backend.requestsTo("/Passkey/authenticate/complete")[0].json();
  // The id from the begin reply ties the completion to the same attempt.
  EXPECT_EQ(complete.value("sessionId"), "pk-1");
  const QJsonObject assertion = complete.value("assertionResponse").toObject();
  EXPECT_EQ(assertion.value("type"), "public-key");
  EXPECT_EQ(assertion.value("response").toObject().value("signature"), "sig");
  // Compared with an empty object, because a missing key would give an undefined value, and that
  // is not equal to one.
  EXPECT_EQ(assertion.value("extensions"), QJsonObject());
  EXPECT_EQ(session().token.value_or(""), "access-u-pk");
  ASSERT_FALSE(authEvents("login.success").isEmpty());
  EXPECT_EQ(authEvents("login.success").back().value("method"), "passkey");
}

// Expected endings such as a time-out, a cancel or an unsupported device count as an abandoned
// sign-in, while an unexplained one goes to the crash reports. Each round checks that exactly one
// of the two was recorded.
TEST_F(PasskeyTest, FailuresShowTheirMessageAndOnlyDefectsAreReported) {
  backend.on("POST", "/Passkey/authenticate/begin", passkeyOk({{"sessionId", "pk-2"}, {"options", QJsonObject{{"challenge", "c"}}}}));
  struct Case {
    const char* label;
    std::function<QJsonObject(const QJsonObject&)> prompt;
    // Empty when the prompt throws, because the flow then ends before the completion request.
    std::optional<FakeReply> complete;
    QString message;
    QString reportedAs;  // empty: not reported, an abandoned sign-in instead
    // Set for the unsupported outcome, after which offering the button again would be pointless;
    // the other failures leave it for another try.
    bool hidesButton;
  };
  // The last row passes the prompt and fails afterwards: the backend reports success but sends no
  // data, so there is no session to store and the outcome is unknown.
  const std::vector<Case> cases = {
      {"platform time-out", [](const QJsonObject&) -> QJsonObject { throw PasskeyPlatformError("android-timeout", "t"); },
       std::nullopt, "Passkey sign-in timed out — please try again.", "", false},
      {"cancelled by the user", [](const QJsonObject&) -> QJsonObject { throw std::runtime_error("user cancelled"); },
       std::nullopt, "Sign-in canceled", "", false},
      {"unsupported", [](const QJsonObject&) -> QJsonObject { throw PasskeyFacilityError(Kind::unsupported, "u"); },
       std::nullopt, "Passkeys aren’t supported on this device — please sign in with your password.", "", true},
      {"a completion without a session", [](const QJsonObject&) { return kAssertion; },
       FakeReply::json(QJsonObject{{"success", true}}), "Passkey sign-in didn’t complete — please sign in with your password.",
       "unknown", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous round's app must be gone before open() replaces the authenticator, and a fresh
    // app also brings back a button that an earlier round has hidden.
    app.reset();
    // These recorders belong to the fixture and outlive the app, so they are emptied by hand.
    crashes->events.clear();
    snacks.shown.clear();
    // The event log is not cleared, so its length is remembered instead. If it held one entry
    // before the round and two after, mid(1) leaves just the new one.
    const auto abandonedBefore = authEvents("login.abandoned").size();
    if (c.complete) backend.enqueue("POST", "/Passkey/authenticate/complete", *c.complete);
    ScriptedPasskeys* passkeys = open();
    passkeys->prompt = c.prompt;
    ASSERT_TRUE(runSignIn());
    EXPECT_EQ(snacks.lastText(), c.message);
    const auto reports = crashes->at("auth.passkey");
    const auto abandoned = authEvents("login.abandoned").mid(abandonedBefore);
    if (c.reportedAs.isEmpty()) {
      EXPECT_TRUE(reports.isEmpty());
      ASSERT_EQ(abandoned.size(), 1);
      EXPECT_EQ(abandoned[0].value("method"), "passkey");
    } else {
      ASSERT_EQ(reports.size(), 1);
      EXPECT_EQ(reports[0].tags.value("passkey_outcome"), c.reportedAs);
      EXPECT_TRUE(abandoned.isEmpty());
    }
    // The sign-in failed, so the screen is still there for controller() to use.
    EXPECT_EQ(controller()->isPasskeyAvailable(), !c.hidesButton);
    EXPECT_FALSE(session().token);
  }
}

TEST_F(PasskeyTest, UnusableBeginOptionsAreADefectAndNeverStartThePrompt) {
  // The challenge is present but empty, which makes the options unusable. The report has to call
  // it missing, yet still list its key with the others in alphabetical order.
  backend.on("POST", "/Passkey/authenticate/begin",
             passkeyOk({{"sessionId", "pk-3"}, {"options", QJsonObject{{"rpId", "r"}, {"challenge", ""}, {"allow", 1}}}}));
  ScriptedPasskeys* passkeys = open();
  // This prompt would succeed if it were called, so a wrongly started one shows up in the count
  // and not as some other failure.
  passkeys->prompt = [](const QJsonObject&) { return kAssertion; };
  ASSERT_TRUE(runSignIn());
  EXPECT_EQ(passkeys->prompts, 0);
  EXPECT_EQ(backend.requestsTo("/Passkey/authenticate/begin")[0].json(), QJsonObject()) << "a blank name sends nothing";
  EXPECT_EQ(snacks.lastText(), "Passkey sign-in isn’t set up correctly for this app — please sign in with your password.");
  const auto reports = crashes->at("auth.passkey");
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].tags.value("passkey_outcome"), "badOptions");
  // Joined so that the check holds whether the details are in the report's message or in the
  // error's text.
  const QString text = reports[0].message + reports[0].thrownError;
  EXPECT_TRUE(text.contains("sessionId=present, challenge=missing, optionKeys=[allow, challenge, rpId]")) << text.toStdString();

  // Replaces the standing reply for a second attempt on the same screen. With no data at all, the
  // user gets a different sentence, and the report count stays at the one from the first attempt.
  backend.on("POST", "/Passkey/authenticate/begin", FakeReply::json(QJsonObject{{"success", true}}));
  ASSERT_TRUE(runSignIn());
  EXPECT_EQ(snacks.lastText(), "Could not start passkey sign-in — please try again");
  EXPECT_EQ(crashes->at("auth.passkey").size(), 1) << "a missing begin answer is not reported";
}

TEST_F(PasskeyTest, TheAccountsPasskeysAreListedFromAnyShape) {
  signIn("u1");
  struct Case {
    const char* label;
    QJsonObject data;
    int count;
  };
  // Entries that are not objects are dropped: the 3 in "items" leaves two of three, and "n" in the
  // map of maps leaves one. Where "items" and "data" hold plain values, the list is empty.
  const std::vector<Case> cases = {
      {"items", {{"items", QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}, 3}}}, 2},
      {"data", {{"data", QJsonArray{QJsonObject{{"id", "a"}}}}}, 1},
      {"a map of maps", {{"a", QJsonObject{{"id", "a"}}}, {"n", 1}}, 1},
      {"neither lists nor maps", {{"items", "x"}, {"data", 2}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    backend.enqueue("GET", "/Passkey/list", passkeyOk(c.data));
    EXPECT_EQ(runTask(PasskeyService::list()).value_or(QList<QJsonObject>{}).size(), c.count);
  }
  backend.on("DELETE", "/Passkey/*", FakeReply::json(QJsonObject{{"success", true}}));
  // The slash in the id must be sent as %2F; left as it is, it would split the id into two path
  // segments.
  EXPECT_TRUE(runTask(PasskeyService::deletePasskey("a/b")).value_or(false));
  EXPECT_EQ(backend.requestsTo("/Passkey/a%2Fb").size(), 1) << "the id is one path segment";
}

}  // namespace
