// The LAN call trigger over its own controller and a switch that records
// each step and can hold an enable open.

#include "lan_world.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/lan_call_trigger.h"
#include "core/shared/services/auth/account_store.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace {

// Checks that changes of connectivity mode or account become enable and disable steps in the right
// order and never overlap. The switch below replaces the real signaling: it logs each step, counts
// how many run at once, and can hold an enable open or make it fail. Some tests attach the trigger
// and change the controller's mode, while others await reconcile() directly. The expected steps
// read "enable name/user" or "disable".
class RecordingSwitch final : public LanSignalingSwitch {
public:
  bool hasLanSignaling() const override { return m_on; }
  QCoro::Task<> enableLanSignaling(QString displayName, QString userId) override {
    return run(this, QStringLiteral("enable ") + displayName + u'/' + userId, true);
  }
  QCoro::Task<> disableLanSignaling() override { return run(this, QStringLiteral("disable"), false); }

  QStringList steps;
  int running = 0;
  int mostAtOnce = 0;
  bool holdEnable = false;
  bool failEnable = false;
  AsyncEvent release;

private:
  // The step is logged before the possible wait, so an enable that is held open already shows in
  // the list.
  static QCoro::Task<> run(RecordingSwitch* self, QString step, bool on) {
    self->steps << step;
    self->mostAtOnce = std::max(self->mostAtOnce, ++self->running);
    if (on && self->holdEnable) co_await self->release.wait();
    // Lowered before the throw, so a failed enable does not count as still running. The on state
    // changes only after that point and therefore stays as it was on failure.
    --self->running;
    if (on && self->failEnable) throw std::runtime_error("port in use");
    self->m_on = on;
  }
  bool m_on = false;
};

}  // namespace

class LanCallTriggerTest : public LanWorld {
protected:
  void SetUp() override {
    LanWorld::SetUp();
    trigger = std::make_unique<LanCallTrigger>(controller, calls);
  }
  void TearDown() override {
    // The trigger was built on the controller and the switch and goes first, before the base
    // fixture is torn down.
    trigger.reset();
    LanWorld::TearDown();
  }
  void saveAccount(const QString& userId, const QString& displayName) {
    SavedAccount account;
    account.userId = userId;
    account.displayName = displayName;
    account.token = QStringLiteral("access-1");
    ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(account)));
  }
  // Real time for the event loop to run pending work. It also gives an unwanted step the chance to
  // appear before a test checks that there was none.
  void settle() { QTest::qWait(30); }

  ConnectivityController controller;
  RecordingSwitch calls;
  std::unique_ptr<LanCallTrigger> trigger;
};

TEST_F(LanCallTriggerTest, TakesQuickModeChangesOneStepAtATime) {
  saveAccount("u1", "Ann");
  calls.holdEnable = true;
  trigger->attachOnce();
  trigger->attachOnce();  // once only
  struct Step {
    ConnMode mode;
    QStringList stepsAfter;
  };
  controller.setValue(ConnMode::localOnly);
  // These two changes arrive while the first enable is held open and have to wait for it.
  controller.setValue(ConnMode::offline);
  controller.setValue(ConnMode::localOnly);
  settle();
  // The first enable is still open: nothing else has started.
  EXPECT_EQ(calls.steps, QStringList{"enable Ann/u1"});
  calls.holdEnable = false;
  calls.release.notify();
  settle();
  // Both waiting changes are carried out in order after the release, even though the last mode
  // equals the first.
  const QStringList expected{"enable Ann/u1", "disable", "enable Ann/u1"};
  EXPECT_EQ(calls.steps, expected);
  // One at most shows that each step had ended before the next began.
  EXPECT_EQ(calls.mostAtOnce, 1);
  EXPECT_TRUE(calls.hasLanSignaling());

  controller.setValue(ConnMode::online);
  settle();
  EXPECT_EQ(calls.steps.last(), "disable");
  EXPECT_FALSE(calls.hasLanSignaling());
}

TEST_F(LanCallTriggerTest, EnablesOnlyForASignedInUserNamedByTheirAccount) {
  struct Case {
    const char* what;
    std::optional<QString> savedName;
    bool signedIn;
    QStringList steps;
  };
  // The user id stands in for the name if no account is saved, hence "u1/u1". Without a signed-in
  // user there is no step at all.
  const QList<Case> cases = {
      {"saved account", QStringLiteral("Ann"), true, {"enable Ann/u1"}},
      {"no saved account", std::nullopt, true, {"enable u1/u1"}},
      {"nobody signed in", std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(runTask(AccountStore::clearAll()));
    if (c.savedName) saveAccount("u1", *c.savedName);
    if (c.signedIn) signIn("u1");
    else (void)runTask(AuthStorage::clear());
    // Drops the steps left by the previous row, whose closing return to online can add a
    // "disable".
    calls.steps.clear();
    ASSERT_TRUE(runTask(trigger->reconcile(ConnMode::localOnly)));
    EXPECT_EQ(calls.steps, c.steps);
    // Returning to online switches signaling off, so the next row does not start with it running.
    ASSERT_TRUE(runTask(trigger->reconcile(ConnMode::online)));
  }
}

TEST_F(LanCallTriggerTest, AFailedEnableIsSwallowedAndTriedOnTheNextEntry) {
  calls.failEnable = true;
  // The task must still complete with a result although the enable throws.
  ASSERT_TRUE(runTask(trigger->reconcile(ConnMode::localOnly)));
  EXPECT_FALSE(calls.hasLanSignaling());
  calls.failEnable = false;
  ASSERT_TRUE(runTask(trigger->reconcile(ConnMode::offline)));
  ASSERT_TRUE(runTask(trigger->reconcile(ConnMode::localOnly)));
  EXPECT_TRUE(calls.hasLanSignaling());
  // There is no "disable" between the two, because the failed enable left nothing to switch off.
  EXPECT_EQ(calls.steps, (QStringList{"enable u1/u1", "enable u1/u1"}));
}

TEST_F(LanCallTriggerTest, RestartsARunningSessionForANewAccount) {
  trigger->attachOnce();
  controller.setValue(ConnMode::localOnly);
  settle();
  ASSERT_TRUE(calls.hasLanSignaling());
  calls.steps.clear();
  // Only the account changes here, not the mode. The running session has to stop before the new
  // one starts, and the name is the user id because no account is saved for u2.
  signIn("u2");
  settle();
  EXPECT_EQ(calls.steps, (QStringList{"disable", "enable u2/u2"}));
}
