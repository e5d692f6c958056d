// Sign-up and code verification through the real screens against the fake
// backend: client checks, the request body, the hand-over of the new user id
// to the verification screen, add-account mode, the countdown on the fake
// clock, the automatic submit of a linked code, and shots.

#include "signup_world.h"

#include "core/app_root/account_session.h"
#include "core/design_system/widgets/halvix_phone_field.h"
#include "features/auth/presentation/controller/signup_verify_controllers.h"
#include "features/auth/presentation/screens/signup_verify_screens.h"
#include "features/auth/presentation/social_login_controller.h"
#include "features/auth/presentation/widgets/social_auth_buttons.h"
#include "support/recording_url_launcher.h"

#include <QUrlQuery>

#include <QLabel>

#include <vector>

namespace {

class SignupTest : public SignupWorld {
protected:
  // Null while another screen is on top, like verify() below, so either can serve as a check of
  // the current screen.
  SignupScreen* signup() const { return qobject_cast<SignupScreen*>(top()); }
  VerifyCodeScreen* verify() const { return qobject_cast<VerifyCodeScreen*>(top()); }
  // Replaces the number with real key clicks, so the field's own logic runs on each key. It may be
  // called again on a filled field, because the old text is selected and deleted first.
  void typePhone(const QString& national) {
    auto* field = find<HalvixPhoneField>("signup-phone");
    ASSERT_TRUE(field);
    // Fixes the country, so that "07400 123456" is read as a British number whatever the field
    // would have chosen by itself.
    field->logic()->chooseCountry(*HalvixPhone::byIso(QStringLiteral("GB")));
    QLineEdit* input = field->nationalInput();
    input->selectAll();
    input->del();
    QTest::keyClicks(input, national);
    settle();
  }
  // Puts spaces around the names, the e-mail and the passwords on purpose, so a test can see which
  // of them are trimmed. A fatal failure in here ends only this helper, which is why callers wrap
  // it in ASSERT_NO_FATAL_FAILURE.
  void fillForm() {
    type("signup-first-name", "  Ann ");
    type("signup-last-name", " Lee  ");
    ASSERT_NO_FATAL_FAILURE(typePhone("07400 123456"));
    type("signup-email", "  Ann.Lee@Example.COM ");
    type("signup-password", " pw with spaces ");
    type("signup-confirm-password", " pw with spaces ");
  }
  // Also true once sign-up is no longer on top, so a wait does not touch the controller of a
  // screen that has been left.
  bool idle() const { return signup() == nullptr || !signup()->controller()->isBusy(); }
  void TearDown() override {
    SignupWorld::TearDown();
    // Takes out a launcher that a test has installed, so it does not carry over into the next
    // test.
    UrlLauncher::setInstance(nullptr);
  }
};

TEST_F(SignupTest, ClientChecksStopTheRequestAndAValidFormIsSentAsTyped) {
  // The id is a JSON number here; the route argument checked at the end must hold it as the text
  // "4711".
  backend.on("POST", "/user/add", ok(QJsonObject{{"value", 4711}}));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(push("/signup"));
  auto* submit = find<HalvixButton>("signup-submit");
  ASSERT_TRUE(submit);
  EXPECT_FALSE(submit->isEnabled()) << "no valid phone yet";
  ASSERT_NO_FATAL_FAILURE(typePhone("020 7946 0018"));
  EXPECT_FALSE(submit->isEnabled()) << "a landline is not a mobile number";
  ASSERT_NO_FATAL_FAILURE(typePhone("07400 123456"));
  EXPECT_TRUE(submit->isEnabled());

  struct Case {
    const char* label;
    QString first, last, password, confirm;
    QString message;
  };
  // Each row has one fault. A first name of spaces counts as missing, while the passwords "pw" and
  // "pw " are compared untrimmed and so differ. The phone stays valid from above, which keeps the
  // button enabled so that the press reaches these checks.
  const std::vector<Case> cases = {
      {"no first name", "   ", "Lee", "pw", "pw", "Please enter your first name"},
      {"no last name", "Ann", "", "pw", "pw", "Please enter your last name"},
      {"passwords differ by a space", "Ann", "Lee", "pw", "pw ", "Passwords do not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    type("signup-first-name", c.first);
    type("signup-last-name", c.last);
    type("signup-password", c.password);
    type("signup-confirm-password", c.confirm);
    const auto before = snacks.shown.size();
    press("signup-submit");
    settle();
    // Exactly one more snack: a press reports the fault once and does not go on to a second
    // message.
    ASSERT_EQ(snacks.shown.size(), before + 1);
    EXPECT_EQ(snackText(), c.message);
    EXPECT_TRUE(backend.requestsTo("/user/add").isEmpty());
    EXPECT_TRUE(crashes->events.isEmpty()) << "the user's typing is not reported";
  }

  ASSERT_NO_FATAL_FAILURE(fillForm());
  type("signup-email", "  Ann.Lee@Example.COM ");
  press("signup-submit");
  ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == "/verify-code"; }));
  const auto requests = backend.requestsTo("/user/add");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_FALSE(requests[0].hasHeader("authorization"));
  const QJsonObject body = requests[0].json();
  // The names lose their outer spaces, and the e-mail is trimmed, put in lower case and used as
  // the user name too.
  EXPECT_EQ(body.value("firstName"), "Ann");
  EXPECT_EQ(body.value("lastName"), "Lee");
  EXPECT_EQ(body.value("email"), "ann.lee@example.com");
  EXPECT_EQ(body.value("userName"), "ann.lee@example.com");
  // The national "07400 123456" goes out in international form: the leading 0 and the space are
  // gone and +44 stands in front.
  EXPECT_EQ(body.value("phone"), "+447400123456");
  // The password keeps its outer spaces, since cutting them would store another password than the
  // one typed.
  EXPECT_EQ(body.value("password"), " pw with spaces ");
  EXPECT_EQ(body.value("language"), "en");
  EXPECT_EQ(body.value("timezone"), SignupController::currentTimeZoneName());
  EXPECT_FALSE(body.value("timezone").toString().isEmpty());
  // Read from the raw bytes, because a parsed QJsonObject holds its keys sorted and no longer
  // shows the order in which they were sent.
  const QByteArray raw = requests[0].body;
  EXPECT_LT(raw.indexOf("\"firstName\""), raw.indexOf("\"timezone\"")) << "keys go out in the written order";

  EXPECT_EQ(snackText(), "Account created. Please verify.");
  // Sign-in and verification are left, so going back from verification does not lead to the filled
  // form.
  EXPECT_EQ(nav()->routes().size(), 2) << "the sign-up route was replaced";
  EXPECT_EQ(nav()->currentRoute()->arguments().toMap().value("userId"), "4711") << "the id in its text form";
  EXPECT_FALSE(session().token) << "sign-up stores nothing";
  EXPECT_FALSE(session().userId);
}

TEST_F(SignupTest, FailuresKeepTheFormAndNameTheNetworkOnlyWhenItFailed) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(push("/signup"));
  ASSERT_NO_FATAL_FAILURE(fillForm());
  struct Case {
    const char* label;
    std::optional<FakeReply> reply;  // none: the transport fails
    QString message;
  };
  // The 500 answer has the word "Network" in its text and is expected to show the same message as
  // a lost transport. The 400 answer has no such word and gives the general one; its own text is
  // not shown.
  const std::vector<Case> cases = {
      {"the backend refuses", refused(400, "E-mail taken"), "Signup failed"},
      {"the server fails", refused(500, "Network of servers down"), "Network not connected"},
      {"the transport fails", std::nullopt, "Network not connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.reply)
      backend.enqueue("POST", "/user/add", *c.reply);
    else
      breakTransport();
    // The last two rows expect the same text, so only the growing count tells a new snack from the
    // one before.
    const auto before = snacks.shown.size();
    press("signup-submit");
    ASSERT_TRUE(driveUntil([&] { return snacks.shown.size() > before && idle(); }, 10000));
    // The transport is repaired at once, so nothing after this round runs without it.
    if (!c.reply) mendTransport();
    EXPECT_EQ(snackText(), c.message);
    EXPECT_EQ(nav()->currentName(), "/signup");
    // Trimming applies to the request only; the field still shows the spaces as typed.
    EXPECT_EQ(editor("signup-first-name")->text(), "  Ann ") << "the form keeps its values";
    EXPECT_TRUE(find<HalvixButton>("signup-submit")->isEnabled());
  }
}

TEST_F(SignupTest, AnAddedAccountsSignUpLeavesTheCurrentSessionAndEpochAlone) {
  backend.on("POST", "/user/add", ok(QJsonObject{{"value", "new-7"}}));
  ASSERT_NO_FATAL_FAILURE(open());
  signIn("a", "access-a", "refresh-a");
  // Saves the signed-in account first, so the list checked below should hold exactly this one
  // after the sign-up.
  runTask(AccountStore::captureActiveSession());
  // Both numbers are read after the sign-in, so a difference later could only come from the steps
  // of adding an account.
  const quint64 epoch = AuthStorage::epoch();
  const quint64 scopeEpoch = AccountSession::current().number();
  // The flag is given to the sign-in route alone; sign-up is pushed over it without arguments of
  // its own.
  ASSERT_NO_FATAL_FAILURE(push("/login", QVariantMap{{"fromAddAccount", true}}));
  ASSERT_NO_FATAL_FAILURE(push("/signup"));
  ASSERT_NO_FATAL_FAILURE(fillForm());
  press("signup-submit");
  ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == "/verify-code"; }));
  EXPECT_EQ(AuthStorage::epoch(), epoch);
  EXPECT_EQ(AccountSession::current().number(), scopeEpoch);
  const AuthSession now = session();
  EXPECT_EQ(now.token.value_or(""), "access-a");
  EXPECT_EQ(now.refreshToken.value_or(""), "refresh-a");
  EXPECT_EQ(now.userId.value_or(""), "a");
  const auto accounts = runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{});
  ASSERT_EQ(accounts.size(), 1);
  EXPECT_EQ(accounts[0].userId, "a");

  // The verification screen sends the new user's id, not the signed-in one's.
  backend.on("POST", "/Verification/verify", ok());
  // Account "a" is signed in at this point, so an id taken from the session would show up in the
  // query in place of "new-7".
  type("verify-code", "123456");
  press("verify-submit");
  const auto sent = backend.waitForRequest("/Verification/verify");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->query.queryItemValue("userId"), "new-7");
  EXPECT_EQ(sent->query.queryItemValue("code"), "123456");
}

TEST_F(SignupTest, PrefillFillsOnlyEmptyFieldsAndTellsASocialUserOnce) {
  ASSERT_NO_FATAL_FAILURE(open());
  // The map has no first name, so that field must stay empty while the other two are filled.
  ASSERT_NO_FATAL_FAILURE(push("/signup", QVariantMap{{"email", "s@x.io"}, {"lastName", "Kay"}, {"social", "1"}}));
  ASSERT_TRUE(driveUntil([&] { return snackText() == "Almost there — set a password to finish creating your account."; }));
  EXPECT_EQ(editor("signup-email")->text(), "s@x.io");
  EXPECT_EQ(editor("signup-last-name")->text(), "Kay");
  EXPECT_EQ(editor("signup-first-name")->text(), "");
  EXPECT_TRUE(find<QWidget>("signup-social-slot")) << "the social sign-in buttons have their place";

  // A controller without a screen, which lets the test call applyPrefill several times and look at
  // each answer.
  SignupController own({});
  own.setEmail("typed@x.io");
  // Arguments that are not a map are refused without using up the one prefill: the next call still
  // succeeds.
  EXPECT_FALSE(own.applyPrefill(QStringLiteral("not a map")));
  // The true answer goes with the social flag being handled, and the e-mail typed before is kept
  // while the empty first name is filled.
  EXPECT_TRUE(own.applyPrefill(QVariantMap{{"email", "s@x.io"}, {"firstName", "Sam"}, {"social", "1"}}));
  EXPECT_EQ(own.email(), "typed@x.io") << "a typed value is never overwritten";
  EXPECT_EQ(own.firstName(), "Sam");
  EXPECT_FALSE(own.applyPrefill(QVariantMap{{"firstName", "Other"}, {"social", "1"}})) << "only once";
  EXPECT_EQ(own.firstName(), "Sam");
}

// A provider's button opens its sign-in address and holds the screen busy
// while the browser runs; the session poll goes with the screen.
TEST_F(SignupTest, AProviderButtonStartsItsBrowserSignInWhileTheScreenWaits) {
  auto opening = std::make_unique<RecordingUrlLauncher>(true);
  // Ownership moves to UrlLauncher on the next line, so a plain pointer is kept for reading the
  // log. It is valid until TearDown replaces the launcher.
  RecordingUrlLauncher* launcher = opening.get();
  UrlLauncher::setInstance(std::move(opening));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(push("/signup"));
  auto* slot = find<QWidget>("signup-social-slot");
  ASSERT_TRUE(slot);
  auto* buttons = slot->findChild<SocialAuthButtons*>();
  ASSERT_TRUE(buttons) << "the provider buttons sit in their place";
  for (const char* provider : {"google", "github", "microsoft"}) {
    ASSERT_TRUE(buttons->button(provider)) << provider;
    EXPECT_TRUE(buttons->button(provider)->isVisibleTo(signup())) << provider;
    EXPECT_TRUE(buttons->button(provider)->isEnabled()) << provider;
  }

  SocialButton* google = buttons->button("google");
  QTest::mouseClick(google, Qt::LeftButton, {}, google->rect().center());
  ASSERT_TRUE(driveUntil([&] { return !launcher->opened.isEmpty(); }));
  settle();
  ASSERT_EQ(launcher->opened.size(), 1);
  const QUrl url = launcher->opened[0];
  EXPECT_EQ(url.path(), "/Token/Google");
  // Decoded in full, because the colon and slashes of the return address may be percent-encoded
  // inside the query.
  EXPECT_EQ(QUrlQuery(url).queryItemValue("returnUrl", QUrl::FullyDecoded), "halvix://auth");
  EXPECT_TRUE(signup()->controller()->isBusy());
  EXPECT_TRUE(buttons->isBusy());
  EXPECT_FALSE(find<HalvixButton>("signup-submit")->isEnabled());
  // Clicked while the first sign-in is pending; the count below must stay at one.
  QTest::mouseClick(buttons->button("microsoft"), Qt::LeftButton);
  settle();
  EXPECT_EQ(launcher->opened.size(), 1) << "busy: a second provider waits";

  // Found among the screen's child objects, which is what ties the poll's life to the screen.
  const auto polls = signup()->findChildren<SocialLoginController*>();
  ASSERT_EQ(polls.size(), 1);
  EXPECT_TRUE(polls[0]->isPolling());
  // A QPointer turns null when its object is destroyed, so the wait below sees the deletion itself
  // and not just a stopped poll.
  QPointer<SocialLoginController> poll(polls[0]);
  nav()->pop();
  ASSERT_TRUE(driveUntil([&] { return poll.isNull(); })) << "the poll ends with the screen";
}

TEST_F(SignupTest, TheCountdownTicksOnTheClockAndStopsAtZero) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Only a user id is passed and no code, so the screen waits for input and nothing is sent.
  ASSERT_NO_FATAL_FAILURE(push("/verify-code", QVariantMap{{"userId", "u9"}}));
  auto* left = find<QLabel>("verify-time-left");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->text(), "Time remaining: 05:00");
  clock.advance(Millis(1000));
  settle();
  EXPECT_EQ(left->text(), "Time remaining: 04:59");
  // After the first second 299 are left, so 310 steps run 11 past the end and would show a count
  // that went below zero. The clock moves one second at a time, with a settle after each, so that
  // every tick can be handled.
  for (int i = 0; i < 310; ++i) {
    clock.advance(Millis(1000));
    settle();
  }
  EXPECT_EQ(left->text(), "Time remaining: 00:00");
  EXPECT_EQ(verify()->controller()->secondsLeft(), 0);
  EXPECT_TRUE(find<HalvixButton>("verify-submit")->isEnabled()) << "reaching zero disables nothing";
}

TEST_F(SignupTest, ALinkedCodeIsSentAtOnceAndFailuresShowTheirText) {
  backend.enqueue("POST", "/Verification/verify", ok());
  ASSERT_NO_FATAL_FAILURE(open());
  // The code is a number in the arguments, as opposed to typed text, and must reach the query as
  // "654321".
  ASSERT_NO_FATAL_FAILURE(push("/verify", QVariantMap{{"userId", "u9"}, {"code", 654321}}));
  ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == "/login"; }));
  auto requests = backend.requestsTo("/Verification/verify");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].query.queryItemValue("userId"), "u9");
  EXPECT_EQ(requests[0].query.queryItemValue("code"), "654321");
  EXPECT_TRUE(requests[0].body.isEmpty());

  // A token alone only fills the field.
  backend.clearLog();
  ASSERT_NO_FATAL_FAILURE(push("/verify", QVariantMap{{"token", "111222"}}));
  settle();
  EXPECT_EQ(editor("verify-code")->text(), "111222");
  EXPECT_TRUE(backend.requestsTo("/Verification/verify").isEmpty());

  struct Case {
    const char* label;
    std::optional<FakeReply> reply;
    QString message;
  };
  // The order matters: the first row needs a session without a user id, and the second signs one
  // in. The route was opened with a token only, so it offers no id either.
  const std::vector<Case> cases = {
      {"no user id anywhere", std::nullopt, "Exception: No user ID found"},
      {"a wrong code", refused(400, "Invalid code"), "ApiException(400): Invalid code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    backend.clearLog();
    if (c.reply) {
      signIn("u3");  // the stored user id is the fallback
      backend.enqueue("POST", "/Verification/verify", *c.reply);
    }
    press("verify-submit");
    ASSERT_TRUE(driveUntil([&] { return verify()->controller()->message().has_value() && !verify()->controller()->isBusy(); }));
    EXPECT_EQ(find<QLabel>("verify-message")->text(), c.message);
    // Without an id the check fails before the backend is asked, so that row expects no request at
    // all.
    EXPECT_EQ(backend.requestsTo("/Verification/verify").size(), c.reply ? 1 : 0);
    if (c.reply) {
      EXPECT_EQ(backend.requestsTo("/Verification/verify")[0].query.queryItemValue("userId"), "u3");
    }
    // A failure leaves the user on the screen, where the code can be corrected and sent again.
    EXPECT_EQ(nav()->currentName(), "/verify");
  }
}

// The screens as drawn, light and dark, English and Arabic, for a look.
TEST_F(SignupTest, Shots) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(push("/signup"));
  ASSERT_NO_FATAL_FAILURE(fillForm());
  shoot("signup");
  EXPECT_EQ(editor("signup-first-name")->text(), "  Ann ") << "a language change keeps the typed values";
  // The shots end in Arabic, so the screen must now be laid out from right to left; restoreLook
  // then undoes that look.
  EXPECT_EQ(top()->layoutDirection(), Qt::RightToLeft);
  restoreLook();
}

}  // namespace
