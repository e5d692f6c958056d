/*
 * Checks the settings screen for answered calls against a scripted backend: what it shows for each
 * loaded state, how a choice is applied and sent, and what a failed load or save does. A choice
 * shows on the screen at once while its save waits in a queue until answerNext() gives the result.
 * The loaded state has to be set before open(), as the screen loads while it settles; a later
 * change takes effect through the retry.
 */
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/ai_calls/presentation/screens/ai_calls_settings_screen.h"
#include "l10n/keys/ai.h"
#include "support/device_screen_world.h"
#include "support/look_shots.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <deque>

namespace {

// A backend whose answers the test hands out one by one.
struct ScriptedSettings {
  // Empty stands for a load that failed.
  std::optional<InboundState> loaded;
  QList<InboundSettings> saves;  // in the order sent
  // Saves still waiting for an answer, oldest first.
  std::deque<Completer<bool>> open;
  bool confirmAnswer = false;
  int confirmAsked = 0;
};

InboundState entitledState(AiAnswerPolicy policy = AiAnswerPolicy::askMe) {
  InboundState s;
  s.entitled = true;
  s.settings.policy = policy;
  // Three entries, so that tests can see the list survive a change of policy or mode and check the
  // count in its row.
  s.settings.neverAnswerFor = QStringList{"a", "b", "c"};
  return s;
}

class SettingsScreenTest : public DeviceScreenWorld {
protected:
  AiCallsSettingsScreen* open() {
    AiCallsSettingsScreen::Backend backend;
    backend.load = [s = script]() -> QCoro::Task<std::optional<InboundState>> {
      std::optional<InboundState> out = s->loaded;
      co_return out;
    };
    backend.save = [s = script](InboundSettings settings) -> QCoro::Task<bool> {
      s->saves << settings;
      s->open.emplace_back();
      // A copy, because answerNext() removes the queue's own entry before this wait ends.
      const Completer<bool> pending = s->open.back();
      const bool ok = co_await pending.future();
      co_return ok;
    };
    auto confirm = [s = script](QWidget*) -> QCoro::Task<bool> {
      ++s->confirmAsked;
      const bool yes = s->confirmAnswer;
      co_return yes;
    };
    auto* screen = host(new AiCallsSettingsScreen(nullptr, backend, confirm), QSize(720, 900));
    settle();
    return screen;
  }
  void answerNext(bool ok) {
    ASSERT_FALSE(script->open.empty());
    // Taken off the queue before it is completed: the answer can make the screen send its next
    // save, which adds to this same queue.
    Completer<bool> next = script->open.front();
    script->open.pop_front();
    next.complete(ok);
    settle();
  }
  template <typename T = QWidget>
  T* find(const char* name) const {
    // Gives null when no child has both the name and the type, which tests use to check that a row
    // is absent.
    return hosted->findChild<T*>(QString::fromLatin1(name));
  }

  std::shared_ptr<ScriptedSettings> script = std::make_shared<ScriptedSettings>();
};

}  // namespace

TEST_F(SettingsScreenTest, NotEntitledShowsTheSwitchOffAndDisabledWithoutRows) {
  // The policy would turn the switch on, so an off switch here comes from the missing entitlement
  // alone.
  InboundState state = entitledState(AiAnswerPolicy::always);
  state.entitled = false;
  script->loaded = state;
  auto* screen = open();
  ASSERT_FALSE(screen->loading());
  auto* toggle = find<HalvixSwitch>("ai-settings-switch");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->value());
  EXPECT_FALSE(toggle->isEnabled());
  EXPECT_EQ(find("ai-settings-policy-askMe"), nullptr);
  EXPECT_NE(find("ai-settings-phone"), nullptr);
}

TEST_F(SettingsScreenTest, SwitchPolicyAndModeApplyAtOnceAndAlwaysAsksFirst) {
  script->loaded = entitledState(AiAnswerPolicy::never);
  auto* screen = open();
  EXPECT_EQ(find("ai-settings-policy-askMe"), nullptr);
  // Turning the switch on picks askMe. The new policy and its rows show before the save is
  // answered two steps later.
  find<HalvixSwitch>("ai-settings-switch")->tap();
  settle();
  EXPECT_EQ(screen->state()->settings.policy, AiAnswerPolicy::askMe);
  ASSERT_NE(find("ai-settings-policy-askMe"), nullptr);
  answerNext(true);

  // "always" cancelled sends nothing.
  find<HalvixRadio>("ai-settings-policy-always")->tap();
  settle();
  EXPECT_EQ(script->confirmAsked, 1);
  EXPECT_EQ(script->saves.size(), 1);
  EXPECT_EQ(screen->state()->settings.policy, AiAnswerPolicy::askMe);

  script->confirmAnswer = true;
  find<HalvixRadio>("ai-settings-policy-always")->tap();
  settle();
  ASSERT_EQ(script->saves.size(), 2);
  EXPECT_EQ(script->saves.last().policy, AiAnswerPolicy::always);
  answerNext(true);
  find<HalvixRadio>("ai-settings-mode-converse")->tap();
  settle();
  EXPECT_EQ(script->saves.last().mode, AiAnswerMode::converse);
  // A change of mode sends the whole settings, so the list of three must still be in them.
  EXPECT_EQ(script->saves.last().neverAnswerFor.size(), 3);
  answerNext(true);
  auto* never = find("ai-settings-never-for");
  ASSERT_NE(never, nullptr);
  EXPECT_EQ(never->findChild<QLabel*>("ai-settings-row-detail")->text(),
            AppLocalizations::of(nullptr).text(tx::aiCallsNeverAnswerForCount, 3));
}

TEST_F(SettingsScreenTest, OneSaveAtATimeAndOnlyTheLastFailureReverts) {
  script->loaded = entitledState(AiAnswerPolicy::askMe);
  auto* screen = open();
  // Three choices in a row lead to two saves, the one in flight and the latest. The choice in
  // between is not sent.
  screen->choosePolicy(AiAnswerPolicy::afterRings);
  screen->choosePolicy(AiAnswerPolicy::whenDeclined);
  screen->choosePolicy(AiAnswerPolicy::askMe);
  settle();
  ASSERT_EQ(script->saves.size(), 1) << "one save in flight";
  // This failure must not revert the screen, because a newer choice is waiting and is sent next.
  answerNext(false);  // the first fails; the latest follows
  ASSERT_EQ(script->saves.size(), 2);
  EXPECT_EQ(script->saves.last().policy, AiAnswerPolicy::askMe);
  answerNext(true);
  EXPECT_EQ(screen->state()->settings.policy, AiAnswerPolicy::askMe);
  EXPECT_FALSE(screen->saving());

  // A final failure goes back to what the backend accepted.
  screen->choosePolicy(AiAnswerPolicy::whenDeclined);
  settle();
  EXPECT_EQ(screen->state()->settings.policy, AiAnswerPolicy::whenDeclined);
  // Nothing newer is waiting this time, so the screen falls back to askMe, the last value a save
  // confirmed.
  answerNext(false);
  EXPECT_EQ(screen->state()->settings.policy, AiAnswerPolicy::askMe);
}

TEST_F(SettingsScreenTest, AFailedLoadShowsARetryAndKeepsTheControlsOff) {
  auto* screen = open();
  EXPECT_TRUE(screen->loadFailed());
  ASSERT_NE(find("ai-settings-load-failed"), nullptr);
  EXPECT_FALSE(find<HalvixSwitch>("ai-settings-switch")->isEnabled());
  // Without loaded settings there is nothing to build on, so even a direct call must send nothing.
  screen->apply(InboundSettings{});
  EXPECT_TRUE(script->saves.isEmpty());

  // Set now, so that the retry finds a state where the first load found none.
  script->loaded = entitledState(AiAnswerPolicy::askMe);
  auto* retry = find("ai-settings-retry");
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
  settle();
  EXPECT_FALSE(screen->loadFailed());
  EXPECT_EQ(find("ai-settings-load-failed"), nullptr);
  EXPECT_TRUE(find<HalvixSwitch>("ai-settings-switch")->isEnabled());
}

TEST_F(SettingsScreenTest, Shots) {
  script->loaded = entitledState(AiAnswerPolicy::afterRings);
  LookShots looks(clock);
  looks.take("ai_call_live", "settings", [this] {
    AiCallsSettingsScreen::Backend backend;
    backend.load = [s = script]() -> QCoro::Task<std::optional<InboundState>> {
      std::optional<InboundState> out = s->loaded;
      co_return out;
    };
    // Answers at once; this test has no use for the queue of open saves.
    backend.save = [](InboundSettings) -> QCoro::Task<bool> { co_return true; };
    auto* screen = new AiCallsSettingsScreen(nullptr, backend);
    // Runs the event loop for a moment so that the load is done and the rows exist before the
    // picture.
    QTest::qWait(30);
    return screen;
  }, QSize(720, 900),
             {.parts = {"ai-settings-title", "ai-settings-switch-row", "ai-settings-switch", "ai-settings-policies",
                        "ai-settings-modes", "ai-settings-footnote"}});
}
