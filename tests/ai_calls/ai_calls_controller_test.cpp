/*
 * Runs AiCallsController against the fake gateway and checks two things after each step: the state
 * a screen would draw, and the gateway's log of what was asked, in order. Refreshing sorts the
 * calls into live and history, confirming sets or clears the error code, and placing needs an ok
 * confirmation before the gateway is reached. A successful placement is followed by a refresh,
 * while a refused or failed one leaves the lists alone.
 */
#include "ai_calls_fakes.h"

#include "features/ai_calls/presentation/controller/ai_calls_controller.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class AiCallsControllerTest : public TestWorld {
protected:
  // Must stay above the controller: members are initialised in the order they are declared, and
  // the controller is built from this pointer.
  std::shared_ptr<FakeAiCallsGateway> gateway = std::make_shared<FakeAiCallsGateway>();
  AiCallsController controller{gateway};

  // The smallest confirmation that counts as ok, with an id and a message. The tests below blank
  // the message to get one that doesn't.
  static AiCallConfirmation approved() {
    AiCallConfirmation c;
    c.approvalId = QStringLiteral("ap-1");
    c.message = QStringLiteral("Calls you about the calendar");
    return c;
  }
};

}  // namespace

TEST_F(AiCallsControllerTest, RefreshSplitsLiveCallsFromTheRest) {
  // "c" is ringing but has a blocked reason, so it belongs to the history. "d" has a reason that
  // is present but empty, and that must not count as blocked.
  gateway->calls = QList<AiCall>{fakeCall("a", AiCallState::ringing), fakeCall("b", AiCallState::ended),
                                 fakeCall("c", AiCallState::ringing, QStringLiteral("no_credits")),
                                 fakeCall("d", AiCallState::aiSpeaking, QString())};
  QSignalSpy changes(&controller, &ChangeNotifier::changed);
  taskResult(controller.refresh());
  ASSERT_EQ(controller.state().live.size(), 2);
  EXPECT_EQ(controller.state().live[0].id, "a");
  EXPECT_EQ(controller.state().live[1].id, "d");
  ASSERT_EQ(controller.state().history.size(), 2);
  EXPECT_EQ(controller.state().history[1].id, "c");
  EXPECT_FALSE(controller.state().loadFailed);
  // One refresh tells its listeners twice, so an added or dropped notification shows here.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(gateway->asked, QStringList{"history:50"});

  // No value stands for a failed load. The lists from before are emptied too, so a screen has to
  // look at loadFailed to tell this from having no calls.
  gateway->calls.reset();
  taskResult(controller.refresh());
  EXPECT_TRUE(controller.state().isEmpty());
  EXPECT_TRUE(controller.state().loadFailed);
}

TEST_F(AiCallsControllerTest, ConfirmSetsOrClearsTheErrorCode) {
  struct Case {
    AiCallConfirmation answer;
    std::optional<QString> code;
  };
  // An approval id with nothing readable to show the user is no confirmation.
  AiCallConfirmation blankMessage = approved();
  blankMessage.message = QStringLiteral("  ");
  const std::vector<Case> cases = {
      {approved(), std::nullopt},
      {AiCallConfirmation::refused({}, AiCallTransport::server, QStringLiteral("reason_too_vague")), QStringLiteral("reason_too_vague")},
      {AiCallConfirmation(), QStringLiteral("confirmation_unavailable")},
      {blankMessage, QStringLiteral("confirmation_unavailable")},
  };
  for (const Case& c : cases) {
    gateway->confirmation = c.answer;
    (void)taskResult(controller.confirm(QStringLiteral("you"), AiCallObjective{QStringLiteral("the calendar"), {}, {}, {}}));
    EXPECT_EQ(controller.state().errorCode, c.code) << c.code.value_or("none").toStdString();
  }
  EXPECT_EQ(gateway->asked.first(), "confirm:you:the calendar");
}

TEST_F(AiCallsControllerTest, PlacingNeedsAnApprovalAndRefreshesOnlyAfterSuccess) {
  AiCallConfirmation noMessage = approved();
  noMessage.message.clear();
  AiCallResult r = taskResult(controller.placeApproved(noMessage));
  EXPECT_EQ(r.reasonCode.value_or(""), "approval_required");
  // A confirmation's own code wins; without one the answer is "approval_required".
  AiCallConfirmation refused = noMessage;
  refused.reasonCode = QStringLiteral("approval_expired");
  EXPECT_EQ(taskResult(controller.placeApproved(refused)).reasonCode.value_or(""), "approval_expired");
  EXPECT_EQ(controller.state().errorCode.value_or(""), "approval_expired");
  EXPECT_TRUE(gateway->asked.isEmpty()) << "nothing is placed without an ok confirmation";

  gateway->calls = QList<AiCall>{fakeCall("a", AiCallState::ringing)};
  r = taskResult(controller.placeApproved(approved()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(controller.state().errorCode.value_or(""), "no_credits");
  EXPECT_EQ(gateway->asked, QStringList{"place:ap-1"}) << "a refusal leaves the lists alone";

  gateway->placeAnswer = [] {
    AiCallResult ok;
    ok.ok = true;
    return ok;
  };
  r = taskResult(controller.placeApproved(approved()));
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(controller.state().errorCode.has_value());
  // The history request comes after the second placement and there is just one, so the refused
  // attempt did not cause it.
  EXPECT_EQ(gateway->asked, (QStringList{"place:ap-1", "place:ap-1", "history:50"}));
  EXPECT_EQ(controller.state().live.size(), 1);

  // A request that fails is a refusal the sheet can retry.
  gateway->placeAnswer = []() -> AiCallResult { throw std::runtime_error("down"); };
  // The exception must not leave the controller. It becomes a code of its own, and the live call
  // loaded earlier stays.
  r = taskResult(controller.placeApproved(approved()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reasonCode.value_or(""), "place_unreachable");
  EXPECT_EQ(controller.state().errorCode.value_or(""), "place_unreachable");
  EXPECT_EQ(controller.state().live.size(), 1);
}
