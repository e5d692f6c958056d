// The access-request and step-up sheets over the caller's window, driven
// the way a staff member would: typing, choosing, pressing.

#include "support_console_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/async.h"
#include "features/support_console/presentation/widgets/support_access_sheets.h"
#include "support/recording_presenter.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// Shows the real sheets in a window and works them through their object names, with the fake
// backend behind them. Opening a sheet starts it and returns at once with a shared record that is
// filled in when the sheet closes; the test then types, presses and waits for widgets to appear or
// go. The session belongs to the host window, so it outlives a dismissed sheet but not the window.
// Each test checks the screen together with what was sent or what the session now holds.
class SupportSheetsTest : public SupportConsoleWorld {
protected:
  void SetUp() override {
    SupportConsoleWorld::SetUp();
    // Reduced motion is a global switch, set before any widget is shown and put back in TearDown
    // so that other tests are not affected.
    HalvixMotion::setReduced(true);
    // The recording presenter hands panels to the in-window presenter, so sheets really appear and
    // can be found among the widgets.
    presenter.panels = &HalvixOverlayPresenter::inWindow();
    HalvixOverlayPresenter::setInstance(&presenter);
    host = std::make_unique<QWidget>();
    host->resize(700, 1000);
    host->show();
    // Parented to the host, which deletes it; the raw pointer in the fixture must not be deleted
    // by hand.
    session = new SupportConsoleSession(HttpSupportConsoleGateway::shared(), host.get());
    ASSERT_TRUE(finish(session->load()));
  }
  void TearDown() override {
    // The window goes first, taking the session and any open sheet with it while the presenter is
    // still installed. The base world is torn down last because the widgets rely on it.
    host.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    HalvixMotion::setReduced(false);
    SupportConsoleWorld::TearDown();
  }

  // Finds a visible widget by name and type. A hidden one counts as missing, so a null result
  // means the user cannot see it. Callers that use the result directly rely on the widget being on
  // screen.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == name && w->isVisible())
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
  }
  // The condition is never true, so the loop runs for its full allowance and lets pending events
  // and timers do their work.
  void settle() { (void)driveUntil(clock, [] { return false; }, 60, Millis(20)); }
  // Replaces the whole text of the field instead of adding to it. A failed assertion leaves just
  // this helper; the test itself goes on and reports its later failures as well.
  void type(const QString& field, const QString& text) {
    auto* f = find<HalvixTextField>(field);
    ASSERT_TRUE(f) << field.toStdString();
    f->setText(text);
  }
  void press(const QString& name) {
    auto* b = find<HalvixButton>(name);
    ASSERT_TRUE(b) << name.toStdString();
    // A disabled button could not be pressed by a person, so activating it from code would test a
    // path that does not exist.
    ASSERT_FALSE(b->isDisabled()) << name.toStdString();
    b->activate();
    settle();
  }
  // Gives an empty string when the banner or its label is missing, so comparing with the expected
  // words also proves that the banner is shown.
  QString bannerText(const QString& name) const {
    QWidget* w = find(name);
    auto* label = w ? w->findChild<QLabel*>("halvix-banner-message") : nullptr;
    return label ? label->text() : QString();
  }

  // The sheet's answer, once it has closed.
  struct Shown {
    bool closed = false;
    bool result = false;
  };
  // Does not wait for the sheet to close, as the test has yet to act on it. The record is shared
  // with the running coroutine, so it stays valid whichever of the two ends first.
  std::shared_ptr<Shown> open(QCoro::Task<bool> sheet) {
    auto shown = std::make_shared<Shown>();
    auto run = [](QCoro::Task<bool> t, std::shared_ptr<Shown> s) -> QCoro::Task<> {
      // The result is stored before `closed` is set, so a test that has seen `closed` can read the
      // final result.
      s->result = co_await std::move(t);
      s->closed = true;
    };
    fireAndForget(run(std::move(sheet), shown), "test.sheet");
    settle();
    return shown;
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }

  RecordingPresenter presenter;
  std::unique_ptr<QWidget> host;
  SupportConsoleSession* session = nullptr;
};

TEST_F(SupportSheetsTest, ABlankCustomerSendsNothingAndTheChosenScopeIsAsked) {
  auto shown = open(SupportAccessRequestSheet::show(host.get(), session, "ai-models"));
  auto* sheet = find<SupportAccessRequestSheet>("support-request-sheet");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->scope(), "ai-models");
  EXPECT_TRUE(find<HalvixChip>("support-request-scope-ai-models")->isSelected());
  type("support-request-target", "   ");
  press("support-request-send");
  // A target of blanks is stopped in the sheet: no request leaves, and no error banner appears
  // either.
  EXPECT_TRUE(backend.requestsTo("/support/access/request").isEmpty());
  EXPECT_FALSE(find("support-request-error"));

  // Switches to full and back, so the scope sent below comes from the chips and not merely from
  // the value the sheet was opened with.
  find<HalvixChip>("support-request-scope-full")->accessibleActivate();
  find<HalvixChip>("support-request-scope-ai-models")->accessibleActivate();
  type("support-request-target", " cust-7 ");
  press("support-request-send");
  ASSERT_TRUE(waitFor([&] { return find("support-request-code") != nullptr; }));
  EXPECT_EQ(backend.requestsTo("/support/access/request").last().json().value("scope").toString(), "ai-models");
  EXPECT_EQ(backend.requestsTo("/support/access/request").last().json().value("targetUserId").toString(), "cust-7");
  EXPECT_FALSE(find("support-request-scope-full")) << "the scope is fixed once asked";
  // The 10 is the lifetime in minutes that the fake gives a request, shown to the staff member in
  // the banner.
  EXPECT_TRUE(bannerText("support-request-sent").contains("10"));
  press("support-request-cancel");
  ASSERT_TRUE(waitFor([&] { return shown->closed; }));
  // Sending a request is not success; without a verified code the sheet answers false.
  EXPECT_FALSE(shown->result);
}

TEST_F(SupportSheetsTest, AWrongCodeShowsTheServersWordsAndTheRightOneSelectsTheGrant) {
  fake->nextCodes = {"314159"};
  auto shown = open(SupportAccessRequestSheet::show(host.get(), session));
  type("support-request-target", "cust-7");
  press("support-request-send");
  ASSERT_TRUE(waitFor([&] { return find("support-request-code") != nullptr; }));
  type("support-request-code", "111111");
  press("support-request-verify");
  ASSERT_TRUE(waitFor([&] { return find("support-request-error") != nullptr; }));
  // One wrong code out of the five allowed leaves four.
  EXPECT_EQ(bannerText("support-request-error"), "That code is not right. 4 tries left.");
  EXPECT_EQ(find<HalvixTextField>("support-request-code")->text(), "111111") << "the typed code stays";
  // The blanks around the code are typed on purpose; they must be trimmed before it is sent, or
  // the right code would be refused.
  type("support-request-code", " 314159 ");
  press("support-request-verify");
  ASSERT_TRUE(waitFor([&] { return shown->closed; }));
  EXPECT_TRUE(shown->result);
  // The sheet hands its verification to the session, so the grant is selected and gives consent
  // without a refresh by the test.
  ASSERT_TRUE(session->selectedGrant());
  EXPECT_EQ(session->selectedGrant()->targetUserId, "cust-7");
  EXPECT_EQ(session->consentFor(SupportTier::t2).state, SupportConsentState::active);
}

TEST_F(SupportSheetsTest, FiveWrongCodesLockTheRequestAndTheRightCodeIsRefusedToo) {
  fake->nextCodes = {"271828"};
  auto shown = open(SupportAccessRequestSheet::show(host.get(), session));
  type("support-request-target", "cust-7");
  press("support-request-send");
  ASSERT_TRUE(waitFor([&] { return find("support-request-code") != nullptr; }));
  // Uses up the fake's own attempt limit, so the test follows if that limit changes.
  for (int i = 0; i < SupportConsoleFake::kAttemptCap; ++i) {
    type("support-request-code", "000000");
    press("support-request-verify");
    // Waits for the sheet to stop being busy, not for the error banner: from the second round on a
    // banner from the previous attempt could satisfy that wait too early.
    ASSERT_TRUE(waitFor([&] { return !find<SupportAccessRequestSheet>("support-request-sheet")->isBusy(); }));
  }
  EXPECT_EQ(bannerText("support-request-error"),
            "Too many wrong codes. This request is locked; ask the customer again.");
  type("support-request-code", "271828");
  // The code is correct this time, but the lock is on the request, so the sheet stays open with
  // the same words.
  press("support-request-verify");
  ASSERT_TRUE(waitFor([&] { return !find<SupportAccessRequestSheet>("support-request-sheet")->isBusy(); }));
  EXPECT_FALSE(shown->closed);
  EXPECT_TRUE(bannerText("support-request-error").startsWith("Too many wrong codes"));
  EXPECT_FALSE(session->selectedGrant());
  ASSERT_TRUE(finish(session->refreshGrants()));
  EXPECT_TRUE(session->grants().isEmpty()) << "a locked request never becomes a grant";
  press("support-request-cancel");
}

TEST_F(SupportSheetsTest, AVerificationAnsweredAfterTheSheetClosedStillUpdatesTheSession) {
  fake->nextCodes = {"161803"};
  auto shown = open(SupportAccessRequestSheet::show(host.get(), session));
  type("support-request-target", "cust-7");
  press("support-request-send");
  ASSERT_TRUE(waitFor([&] { return find("support-request-code") != nullptr; }));
  // The verification is held back; the staff member dismisses the sheet meanwhile.
  const QString grantId = find<SupportAccessRequestSheet>("support-request-sheet")->result()->grantId;
  backend.enqueue("POST", "/support/access/verify",
                  FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"grantId", grantId}}}})
                      .after(Millis(2000)));
  // The queued answer replaces the fake's own handling, so the fake would not activate the grant.
  // Without this line the session's next read of the list would not contain it.
  fake->grant(grantId)->state = SupportConsoleFake::Grant::State::active;
  type("support-request-code", "161803");
  press("support-request-verify");
  // The request must be on its way before the sheet is dismissed, otherwise Escape would simply
  // cancel a sheet that had sent nothing.
  ASSERT_TRUE(backend.waitForRequest("/support/access/verify"));
  QWidget* layer = find("halvix-sheet-layer");
  ASSERT_TRUE(layer);
  QTest::keyClick(layer, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return shown->closed; }));
  // The sheet's answer is settled at dismissal and does not change when the verification succeeds
  // later.
  EXPECT_FALSE(shown->result) << "a dismissed sheet gives false";
  // The call goes on in the session, which the host owns, so the late success still selects the
  // grant.
  ASSERT_TRUE(waitFor([&] { return session->selectedGrant().has_value(); }));
  EXPECT_EQ(session->selectedGrant()->targetUserId, "cust-7");
  EXPECT_FALSE(find("support-request-sheet"));
}

TEST_F(SupportSheetsTest, TheStepUpSheetSendsConfirmsAndTellsARoleItCannot) {
  // An Agent may not confirm: only Cancel remains, without an error.
  auto refused = open(SupportStepUpSheet::show(host.get(), session));
  press("support-stepup-send");
  ASSERT_TRUE(waitFor([&] { return find("support-stepup-not-permitted") != nullptr; }));
  EXPECT_FALSE(find("support-stepup-error"));
  EXPECT_FALSE(find("support-stepup-send"));
  EXPECT_FALSE(find("support-stepup-confirm"));
  press("support-stepup-cancel");
  ASSERT_TRUE(waitFor([&] { return refused->closed; }));
  EXPECT_FALSE(refused->result);

  signIn("lead-1", "lead-1");
  // The role is read when a session loads, so signing in as lead needs a new session; the
  // fixture's one still holds the Agent identity.
  auto* lead = new SupportConsoleSession(HttpSupportConsoleGateway::shared(), host.get());
  ASSERT_TRUE(finish(lead->load()));
  // Also a 403, but with a code of its own. It must show as an error that can be retried, not as
  // the notice for a role that may not confirm.
  backend.enqueue("POST", "/support/stepup/challenge",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "Confirm again first."},
                                              {"code", "step_up_required"}}, 403));
  auto shown = open(SupportStepUpSheet::show(host.get(), lead));
  press("support-stepup-send");
  ASSERT_TRUE(waitFor([&] { return find("support-stepup-error") != nullptr; }));
  EXPECT_EQ(bannerText("support-stepup-error"), "Confirm again first.");
  EXPECT_TRUE(find("support-stepup-send")) << "a failed send keeps the send button";
  EXPECT_FALSE(find("support-stepup-not-permitted"));

  // 90 seconds are shown as "1 minute": the window is cut to whole minutes, and the singular is
  // used for one.
  fake->stepUpWindowSeconds = 90;
  // The same sheet sends again after the failure, without being reopened; the queued refusal is
  // used up, so the fake answers.
  press("support-stepup-send");
  ASSERT_TRUE(waitFor([&] { return find("support-stepup-code") != nullptr; }));
  auto* window = find<QLabel>("support-stepup-window");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->text(), "Once confirmed you can act for a customer for 1 minute.");
  type("support-stepup-code", "999999");
  press("support-stepup-confirm");
  ASSERT_TRUE(waitFor([&] { return find("support-stepup-error") != nullptr; }));
  EXPECT_EQ(bannerText("support-stepup-error"), "That code is not right.");
  // Read from the fake only after the send, since that is when the code is made.
  type("support-stepup-code", fake->lastStepUpCode());
  press("support-stepup-confirm");
  ASSERT_TRUE(waitFor([&] { return shown->closed; }));
  EXPECT_TRUE(shown->result);
}

}  // namespace
