// Phone verification: the sheet is a route of the navigator over the
// caller; the sixth digit verifies at once, a wrong code keeps the sheet
// open, Verify resends the code completed last, the busy flag serialises
// Verify and Resend, and every way out but a confirmed code answers false.

#include "signup_world.h"

#include "core/design_system/widgets/halvix_otp_field.h"
#include "features/auth/services/phone_verification_service.h"
#include "features/settings/presentation/widgets/phone_verify_sheet.h"

#include <QLabel>

#include <memory>

namespace {

// Shared between the waiting coroutine and the test. The done flag tells a sheet that answered
// false from one that has not answered yet, as verified is false in both cases.
struct SheetOutcome {
  bool done = false;
  bool verified = false;
};

// Takes its arguments by value so that they live in the coroutine's frame while the sheet is open.
// The answer is stored before done is set, so whoever waits for done reads the final value.
QCoro::Task<> awaitSheet(QPointer<QWidget> context, QString phone, std::shared_ptr<SheetOutcome> out) {
  out->verified = co_await showPhoneVerifySheet(context, phone);
  out->done = true;
}

class PhoneVerifyTest : public SignupWorld {
protected:
  // Returns once the sheet is found under the top route. A function with a result cannot use
  // ASSERT, so a sheet that never came is only recorded here, and the tests that go on to use it
  // assert sheet() themselves.
  std::shared_ptr<SheetOutcome> openSheet() {
    auto out = std::make_shared<SheetOutcome>();
    fireAndForget(awaitSheet(QPointer<QWidget>(top()), QStringLiteral("+447400123456"), out), QStringLiteral("test.sheet"));
    EXPECT_TRUE(driveUntil([&] { return sheet() != nullptr; }));
    settle();
    return out;
  }
  PhoneVerifySheet* sheet() const { return top() ? top()->findChild<PhoneVerifySheet*>() : nullptr; }
  // Needs an open sheet, as the lookup is not checked for null.
  QLineEdit* digits() const { return sheet()->findChild<HalvixOtpField*>("phone-verify-code")->input(); }
  // Keys are added to what the field already holds: "12345" followed by "6" makes the full code.
  void typeDigits(const QString& text) {
    QLineEdit* input = digits();
    input->setFocus();
    QTest::keyClicks(input, text);
  }
  // Checks that the button is enabled first, because a click on a disabled one would do nothing
  // and the test would fail later for a less obvious reason.
  void pressInSheet(const char* name) {
    auto* button = sheet()->findChild<HalvixButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  std::optional<QString> sheetError() const { return sheet()->controller()->error(); }
  // False when there is no sheet, so a wait for idle cannot succeed just because the sheet has
  // closed.
  bool idle() const { return sheet() && !sheet()->controller()->isBusy(); }
};

TEST_F(PhoneVerifyTest, TheSixthDigitVerifiesAndAConfirmedCodeClosesWithTrue) {
  ASSERT_NO_FATAL_FAILURE(open());
  signIn("u1", "access-1");
  // Answers are used in the order they were queued: the first confirmation is refused and the
  // second accepted.
  backend.enqueue("POST", "/phone/verify/confirm", refused(400, "Invalid code"));
  backend.enqueue("POST", "/phone/verify/confirm", ok());
  auto out = openSheet();
  ASSERT_TRUE(sheet());
  EXPECT_EQ(nav()->currentRoute()->kind(), Route::Kind::sheet);
  EXPECT_EQ(sheet()->findChild<QLabel*>("phone-verify-body")->text(),
            "We texted a 6-digit code to +447400123456. It expires in 10 minutes.");
  EXPECT_TRUE(backend.requestsTo("/phone/verify/request").isEmpty()) << "opening sends nothing";

  // Pressed with no digits, and again below with five; neither may send a request.
  pressInSheet("phone-verify-submit");
  settle();
  typeDigits("12345");
  pressInSheet("phone-verify-submit");
  settle();
  EXPECT_TRUE(backend.requestsTo("/phone/verify/confirm").isEmpty()) << "fewer than six digits send nothing";

  // No button is pressed here: the request has to come from the sixth digit itself.
  typeDigits("6");
  ASSERT_TRUE(driveUntil([&] { return sheetError().has_value() && idle(); }));
  EXPECT_EQ(sheetError(), std::optional<QString>("That code didn’t work — check it and try again."));
  EXPECT_EQ(digits()->text(), "123456") << "the typed digits stay";
  clock.advance(Millis(1000));
  settle();
  shot("phone_verify_wrong_code");
  auto sent = backend.requestsTo("/phone/verify/confirm");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].body, R"({"phone":"+447400123456","code":"123456"})");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer access-1");

  // A changed digit without a new completion: Verify sends the code completed last.
  QTest::keyClick(digits(), Qt::Key_Backspace);
  // The field now holds "12345", yet the second request must again carry "123456".
  pressInSheet("phone-verify-submit");
  ASSERT_TRUE(driveUntil([&] { return out->done; }));
  EXPECT_TRUE(out->verified);
  sent = backend.requestsTo("/phone/verify/confirm");
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1].json().value("code"), "123456");
  EXPECT_EQ(nav()->currentName(), "/login") << "the sheet closed";
}

TEST_F(PhoneVerifyTest, ResendIsSerialisedByTheBusyFlagAndSaysWhenItFailed) {
  ASSERT_NO_FATAL_FAILURE(open());
  signIn();
  // The delay keeps the first request running while the busy state is checked below.
  backend.enqueue("POST", "/phone/verify/request", ok().after(Millis(500)));
  backend.enqueue("POST", "/phone/verify/request", refused(503, "down"));
  auto out = openSheet();
  ASSERT_TRUE(sheet());
  pressInSheet("phone-verify-resend");
  settle();
  auto* resend = sheet()->findChild<HalvixButton*>("phone-verify-resend");
  EXPECT_FALSE(resend->isEnabled()) << "busy while the request runs";
  EXPECT_FALSE(sheet()->findChild<HalvixButton*>("phone-verify-later")->isEnabled());
  EXPECT_EQ(sheet()->findChild<HalvixButton*>("phone-verify-submit")->label(), "Verifying…");
  // Called on the controller directly, since the disabled button would swallow a click before the
  // busy check in the controller is reached.
  fireAndForget(sheet()->controller()->resend(), QStringLiteral("test.resend"));
  fireAndForget(sheet()->controller()->completed(QStringLiteral("123456")), QStringLiteral("test.complete"));
  ASSERT_TRUE(driveUntil([&] { return idle(); }));
  EXPECT_EQ(backend.requestsTo("/phone/verify/request").size(), 1) << "two quick taps send one request";
  EXPECT_TRUE(backend.requestsTo("/phone/verify/confirm").isEmpty()) << "a completion while busy does nothing";
  EXPECT_FALSE(sheetError());
  EXPECT_EQ(backend.requestsTo("/phone/verify/request")[0].body, R"({"phone":"+447400123456"})");

  // The blocked resend used up no answer, so this press gets the queued 503.
  pressInSheet("phone-verify-resend");
  ASSERT_TRUE(driveUntil([&] { return idle() && sheetError().has_value(); }));
  EXPECT_EQ(sheetError(), std::optional<QString>("Couldn’t send a new code — try again in a moment."));
  EXPECT_FALSE(out->done) << "the sheet stays open";
}

TEST_F(PhoneVerifyTest, EveryOtherWayOutAnswersFalse) {
  ASSERT_NO_FATAL_FAILURE(open());
  signIn();
  struct Case {
    const char* label;
    std::function<void()> leave;
  };
  // No answer is queued for a confirmation, as neither way out may ask for one.
  const std::vector<Case> cases = {
      {"Verify later", [this] { pressInSheet("phone-verify-later"); }},
      {"back", [this] {
         // The navigator is handed over as a parameter and not captured: a coroutine keeps its
         // parameters in its own frame, while captures would go with the temporary lambda.
         fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
           if (n) (void)co_await n->maybePop();
         }(QPointer<Navigator>(nav())), QStringLiteral("test.back"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto out = openSheet();
    ASSERT_TRUE(sheet());
    c.leave();
    // Waits for the animation too, so that the next round opens its sheet from a resting sign-in
    // screen.
    ASSERT_TRUE(driveUntil([&] { return out->done && !nav()->isAnimating(); }));
    EXPECT_FALSE(out->verified);
    EXPECT_EQ(nav()->currentName(), "/login");
  }
  EXPECT_TRUE(backend.requestsTo("/phone/verify/confirm").isEmpty());
}

TEST_F(PhoneVerifyTest, TheServiceGivesTheSuccessFlagAndPassesFailuresOn) {
  // Calls the service without a screen or a sheet, so the result is seen before any controller
  // turns it into a message.
  signIn();
  backend.enqueue("POST", "/phone/verify/request", ok());
  // Compared with a filled optional, so a task that gave no value fails the check as well as one
  // that gave false.
  EXPECT_EQ(runTask(PhoneVerificationService::requestCode(QStringLiteral("+15550100"))), std::optional<bool>(true));
  backend.enqueue("POST", "/phone/verify/confirm", refused(400, "bad"));
  EXPECT_THROW(runTask(PhoneVerificationService::confirmCode(QStringLiteral("+15550100"), QStringLiteral("1"))),
               ApiException)
      << "a refusal reaches the caller";
}

}  // namespace
