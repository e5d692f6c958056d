// Password reset in two steps through the real screens: the e-mail rule,
// the bodies, the "Network" rule for failures, every error of the reset
// form at once, the way back to sign-in, and shots.

#include "signup_world.h"

#include "features/auth/presentation/controller/forgot_reset_controllers.h"
#include "features/auth/presentation/screens/forgot_reset_screens.h"

#include <QLabel>

#include <vector>

namespace {

class PasswordResetTest : public SignupWorld {
protected:
  // Both casts give null when the top route shows another screen, so the tests also use them as a
  // check of which screen is up.
  ForgotPasswordScreen* forgot() const { return qobject_cast<ForgotPasswordScreen*>(top()); }
  ResetPasswordScreen* reset() const { return qobject_cast<ResetPasswordScreen*>(top()); }
  // Gives nullopt for a hidden message, whatever text its label still holds. Visibility is asked
  // relative to the top screen, so the answer does not depend on the window itself being shown.
  std::optional<QString> shownError(const char* field) const {
    QLabel* message = find<HalvixTextField>(field)->messageLabel();
    if (!message->isVisibleTo(top())) return std::nullopt;
    return message->text();
  }
};

TEST_F(PasswordResetTest, TheCodeIsAskedForThenThePasswordIsSetAndSignInIsBackOnTop) {
  backend.on("POST", "/Password/ForgetPassword", ok());
  backend.on("POST", "/Password/ResetPassword", ok());
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(push("/forgot-password"));

  // Each address breaks the rule in its own way: nothing typed, a domain without a dot, a space
  // inside, and two at signs.
  for (const char* refused : {"", "ann@example", "ann smith@example.com", "ann@@example.com"}) {
    SCOPED_TRACE(refused);
    type("forgot-password-email", refused);
    press("forgot-password-submit");
    settle();
    EXPECT_EQ(shownError("forgot-password-email"), std::optional<QString>("Enter a valid email address"));
  }
  type("forgot-password-email", "x");
  EXPECT_FALSE(forgot()->controller()->error()) << "typing clears the error";
  // Covers the four refused submits above as well: none of them may have reached the backend.
  EXPECT_TRUE(backend.requestsTo("/Password/ForgetPassword").isEmpty());

  type("forgot-password-email", "  Ann@Example.COM ");
  press("forgot-password-submit");
  // Waits for the route's name and for the screen on top, since the checks that follow use the
  // reset screen's fields.
  ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == "/reset-password" && reset(); }));
  auto sent = backend.requestsTo("/Password/ForgetPassword");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].body, R"({"userName":"ann@example.com","sendSms":false})");
  EXPECT_FALSE(sent[0].hasHeader("authorization"));
  EXPECT_EQ(snackText(), "If your email exists, a reset code was sent.");
  EXPECT_EQ(editor("reset-password-email")->text(), "") << "the reset screen starts empty";

  // Every field is judged at once; two empty passwords are equal.
  press("reset-password-submit");
  settle();
  EXPECT_EQ(shownError("reset-password-email"), std::optional<QString>("Enter a valid email address"));
  EXPECT_EQ(shownError("reset-password-code"), std::optional<QString>("Enter the reset code"));
  EXPECT_EQ(shownError("reset-password-new"), std::optional<QString>("Enter a new password"));
  EXPECT_EQ(shownError("reset-password-confirm"), std::nullopt);
  type("reset-password-code", "9");
  EXPECT_FALSE(reset()->controller()->error(ResetPasswordController::Field::code)) << "typing clears that field's error";
  EXPECT_TRUE(reset()->controller()->error(ResetPasswordController::Field::email)) << "and only that one";
  // The passwords "a" and "b" are both filled in but differ, so the error moves to the confirm
  // field. The e-mail is still empty, so this submit sends nothing either.
  type("reset-password-new", "a");
  type("reset-password-confirm", "b");
  press("reset-password-submit");
  settle();
  EXPECT_EQ(shownError("reset-password-confirm"), std::optional<QString>("Passwords do not match"));
  EXPECT_TRUE(backend.requestsTo("/Password/ResetPassword").isEmpty());

  type("reset-password-email", " Ann@Example.com");
  type("reset-password-code", " 123456 ");
  // A single space counts as a password and goes out unchanged, while the spaces around the e-mail
  // and the code are cut off.
  type("reset-password-new", " ");
  type("reset-password-confirm", " ");
  press("reset-password-submit");
  // Also waits for the animation to end, so that the route count below is taken once the navigator
  // has come to rest.
  ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == "/login" && !nav()->isAnimating(); }));
  sent = backend.requestsTo("/Password/ResetPassword");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].body, R"({"userName":"ann@example.com","code":"123456","newPassword":" ","confirmnewPassword":" "})");
  EXPECT_EQ(snackText(), "Password reset successful. You can log in now.");
  EXPECT_EQ(nav()->routes().size(), 1) << "every route above sign-in was popped";
  EXPECT_FALSE(session().userId) << "nobody was signed in";
}

TEST_F(PasswordResetTest, FailuresKeepTheScreenAndNameTheNetworkOnlyWhenItFailed) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct Case {
    const char* label;
    const char* route;
    const char* path;
    std::optional<FakeReply> reply;  // none: the transport fails
    QString message;
  };
  // The refusals carry a text of their own, such as "No such user", but the user is to see only
  // the general message.
  const std::vector<Case> cases = {
      {"code request refused", "/forgot-password", "/Password/ForgetPassword", refused(404, "No such user"),
       "Request failed"},
      {"code request without transport", "/forgot-password", "/Password/ForgetPassword", std::nullopt,
       "Network not connected"},
      {"reset refused", "/password/reset-password", "/Password/ResetPassword", refused(400, "Code expired"),
       "Request failed"},
      {"reset without transport", "/password/reset-password", "/Password/ResetPassword", std::nullopt,
       "Network not connected"},
  };
  // Each round pushes its screen over sign-in and pops it at the end, so the next one starts from
  // the same place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NO_FATAL_FAILURE(push(c.route));
    // Read once after the push; it picks the fields, the button and the controller for the rest of
    // the round.
    const bool isReset = reset() != nullptr;
    if (isReset) {
      type("reset-password-email", "ann@example.com");
      type("reset-password-code", "1");
      type("reset-password-new", "pw");
      type("reset-password-confirm", "pw");
    } else {
      type("forgot-password-email", "ann@example.com");
    }
    if (c.reply)
      backend.enqueue("POST", c.path, *c.reply);
    else
      breakTransport();
    // The list of snacks grows over all rounds, so only a higher count proves that this submit has
    // shown one. The text alone could be left from an earlier round.
    const auto before = snacks.shown.size();
    press(isReset ? "reset-password-submit" : "forgot-password-submit");
    ASSERT_TRUE(driveUntil(
        [&] {
          // The snack alone is not enough: the round goes on only when the controller is idle
          // again, so the pop below does not cut into a running request.
          const bool busy = isReset ? reset()->controller()->isBusy() : forgot()->controller()->isBusy();
          return snacks.shown.size() > before && !busy;
        },
        10000));
    // Undone before the next round, whose scripted answer needs a working transport.
    if (!c.reply) mendTransport();
    EXPECT_EQ(snackText(), c.message);
    EXPECT_EQ(nav()->currentName(), c.route);
    // The typed address must survive the failure, so the user can simply try again.
    EXPECT_EQ(editor(isReset ? "reset-password-email" : "forgot-password-email")->text(), "ann@example.com");
    nav()->pop();
    ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == "/login" && !nav()->isAnimating(); }));
  }
}

TEST_F(PasswordResetTest, AResetScreenThatIsTheFirstRoutePopsNothing) {
  backend.on("POST", "/Password/ResetPassword", ok());
  ASSERT_NO_FATAL_FAILURE(open());
  // Leaves the reset screen as the only route, with no sign-in route under it to go back to.
  nav()->pushNamedAndRemoveAll("/reset-password");
  ASSERT_TRUE(driveUntil([&] { return reset() && nav()->routes().size() == 1 && !nav()->isAnimating(); }));
  type("reset-password-email", "ann@example.com");
  type("reset-password-code", "1");
  type("reset-password-new", "pw");
  type("reset-password-confirm", "pw");
  press("reset-password-submit");
  // The route stays the same here, so the end of the request is seen by the snack and the idle
  // controller instead of by a change of name.
  ASSERT_TRUE(driveUntil([&] { return !reset()->controller()->isBusy() && !snacks.shown.empty(); }));
  EXPECT_EQ(nav()->currentName(), "/reset-password");
  EXPECT_EQ(nav()->routes().size(), 1);
}

// The reset screen with its errors, light and dark, English and Arabic.
TEST_F(PasswordResetTest, Shots) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(push("/reset-password"));
  type("reset-password-email", "ann@example");
  type("reset-password-new", "secret");
  // Submitted with a domain without a dot, no code and an unconfirmed password, so that the
  // pictures show errors.
  press("reset-password-submit");
  settle();
  shoot("reset");
  // The error was raised before the pictures were taken and is now expected in Arabic, the
  // language the shots end in, without another submit.
  EXPECT_EQ(shownError("reset-password-code"), std::optional<QString>("أدخل رمز إعادة التعيين"))
      << "a shown error follows the language";
  ASSERT_NO_FATAL_FAILURE(push("/forgot-password"));
  shoot("forgot");
  // The shots leave their last look switched on, so it is put back before the test ends.
  restoreLook();
}

}  // namespace
