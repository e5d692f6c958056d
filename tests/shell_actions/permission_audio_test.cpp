// The permission flow over a scripted platform adapter and scripted dialog
// answers, the one-per-run audio session, and the playback failure kinds.

#include "panel_harness.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/services/audio_session_config.h"
#include "core/shared/services/ensure_permission.h"
#include "core/shared/utils/audio_playback_failure.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <deque>
#include <optional>
#include <vector>

namespace {

// States answered in order; `missing` stands for a platform without a service.
class ScriptedPermissions final : public PermissionAdapter {
public:
  // Kept apart from the adapter because the adapter is handed over to `setInstance`. The test
  // holds its own share and can read the counts without reaching the adapter.
  struct Log {
    std::vector<qint64> statusReadsAt;
    int requests = 0;
    int settingsOpened = 0;
  };
  ScriptedPermissions(std::shared_ptr<Log> log, std::deque<std::optional<PermissionState>> states,
                      std::optional<PermissionState> requested)
      : m_log(std::move(log)), m_states(std::move(states)), m_requested(requested) {}

  // Each read takes the next scripted state, and an exhausted script answers denied: {denied,
  // granted} gives denied, granted, then denied from there on. As this is a coroutine, the
  // exception for a missing service reaches the caller when it awaits the task.
  QCoro::Task<PermissionState> status(AppPermission) override {
    // Noted before the state is chosen, so a read that ends in an exception is counted too.
    m_log->statusReadsAt.push_back(Clock::instance().monotonicMs());
    const auto next = m_states.empty() ? std::optional<PermissionState>(PermissionState::denied) : m_states.front();
    if (!m_states.empty()) m_states.pop_front();
    if (!next) throw PermissionServiceMissing();
    co_return *next;
  }
  // Gives the same answer on each call. The count goes up before the exception, so "the prompt has
  // no service" still expects one request.
  QCoro::Task<PermissionState> request(AppPermission) override {
    ++m_log->requests;
    if (!m_requested) throw PermissionServiceMissing();
    co_return PermissionState(*m_requested);
  }
  QCoro::Task<> openAppSettings() override {
    ++m_log->settingsOpened;
    co_return;
  }

private:
  std::shared_ptr<Log> m_log;
  std::deque<std::optional<PermissionState>> m_states;
  std::optional<PermissionState> m_requested;
};

// Tells a flow that ended without permission from one still waiting; `granted` is false in both.
struct FlowOutcome {
  bool done = false;
  bool granted = false;
};

// The two texts are the explanation and the settings hint. The cases expect these same strings as
// dialog messages, which shows which of the two dialogs was opened.
QCoro::Task<> runEnsure(QWidget* context, std::shared_ptr<FlowOutcome> out) {
  out->granted = co_await ensurePermission(context, AppPermission::microphone, QStringLiteral("why"),
                                           QStringLiteral("open settings"));
  out->done = true;
}

// Uses just a fake clock, the harness and a bare widget as context, as the flow here needs neither
// a backend nor a signed-in user.
class PermissionTest : public ::testing::Test {
protected:
  void SetUp() override { HalvixOverlayPresenter::setInstance(&harness); }
  // The presenter points at a member of this fixture and the adapter belongs to one test, so both
  // are removed before the next test.
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    PermissionAdapter::setInstance(nullptr);
  }
  // No time passes here, so the wait after opening the settings cannot end by accident while
  // dialogs are being handled.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(0));
      QCoreApplication::processEvents();
    }
  }
  // Needs an open panel, as it reads through `open()` unchecked; the test asserts that there is
  // one before calling it.
  QString openMessage() const {
    auto* label = harness.open()->widget->findChild<QLabel*>("permission-dialog-message");
    return label ? label->text() : QString();
  }
  void answer(bool yes) {
    auto* button = harness.open()->widget->findChild<HalvixButton*>(yes ? "halvix-dialog-confirm" : "halvix-dialog-cancel");
    ASSERT_TRUE(button);
    button->activate();
    settle();
  }

  // Declared first, so the clock is in place before the harness and the screen are built and goes
  // away after them.
  ScopedFakeClock clock;
  PanelHarness harness;
  QWidget screen;
};

TEST_F(PermissionTest, TheFlowAsksExplainsAndLeadsToTheSettings) {
  using S = PermissionState;
  struct Case {
    const char* label;
    std::deque<std::optional<S>> states;  // read before and after the settings
    std::optional<S> requested;           // the system prompt's answer; none: no service
    std::vector<bool> answers;            // yes or no to each dialog, in order
    QStringList messages;                 // what the dialogs said
    bool granted;
    int requests;
    int settingsOpened;
  };
  // In "denied, refused, settings granted" the first read is denied, "why" is accepted, the prompt
  // refuses, "open settings" is accepted, and the second read grants. A platform without a
  // permission service counts as granted. In "denied, not now" the prompt would have granted, so
  // asking it by mistake would change the result.
  const std::vector<Case> cases = {
      {"no permission service", {std::nullopt}, S::denied, {}, {}, true, 0, 0},
      {"granted", {S::granted}, S::denied, {}, {}, true, 0, 0},
      {"limited", {S::limited}, S::denied, {}, {}, true, 0, 0},
      {"denied, not now", {S::denied}, S::granted, {false}, {"why"}, false, 0, 0},
      {"denied, then granted by the prompt", {S::denied}, S::granted, {true}, {"why"}, true, 1, 0},
      {"denied, the prompt has no service", {S::denied}, std::nullopt, {true}, {"why"}, true, 1, 0},
      {"denied, refused, settings granted", {S::denied, S::granted}, S::denied, {true, true}, {"why", "open settings"},
       true, 1, 1},
      {"refused for good, not now", {S::permanentlyDenied}, S::granted, {false}, {"open settings"}, false, 0, 0},
      {"restricted, settings still off", {S::restricted, S::denied}, S::granted, {true}, {"open settings"}, false, 0,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto log = std::make_shared<ScriptedPermissions::Log>();
    PermissionAdapter::setInstance(std::make_unique<ScriptedPermissions>(log, c.states, c.requested));
    // The harness keeps closed panels in its list, so it is emptied here to let `panels.size()`
    // count the dialogs of this case.
    harness.panels.clear();
    auto out = std::make_shared<FlowOutcome>();
    fireAndForget(runEnsure(&screen, out), QStringLiteral("test.permission"));
    QStringList messages;
    for (bool yes : c.answers) {
      settle();
      ASSERT_TRUE(harness.open());
      EXPECT_EQ(harness.title(), "Permission required");
      messages.append(openMessage());
      EXPECT_EQ(harness.open()->widget->findChild<HalvixButton*>("halvix-dialog-cancel")->label(), "Not now");
      EXPECT_EQ(harness.open()->widget->findChild<HalvixButton*>("halvix-dialog-confirm")->label(), "Give access");
      ASSERT_NO_FATAL_FAILURE(answer(yes));
      // Passes the wait that follows the settings. It is done after each answer, because a flow
      // that opened no settings is not changed by it.
      clock.advance(kPermissionSettingsRecheck);
      settle();
    }
    settle();
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->granted, c.granted);
    EXPECT_EQ(messages, c.messages);
    // Also catches a dialog too many, which the loop over the expected answers would not notice.
    EXPECT_EQ(harness.panels.size(), c.answers.size());
    EXPECT_EQ(log->requests, c.requests);
    EXPECT_EQ(log->settingsOpened, c.settingsOpened);
  }
}

TEST_F(PermissionTest, AfterTheSettingsTheStateIsReadOnceAfterTheWait) {
  auto log = std::make_shared<ScriptedPermissions::Log>();
  // Granted only on a third read: too late for the one read after the wait.
  PermissionAdapter::setInstance(std::make_unique<ScriptedPermissions>(
      log, std::deque<std::optional<PermissionState>>{PermissionState::permanentlyDenied, PermissionState::denied,
                                                      PermissionState::granted},
      PermissionState::granted));
  auto out = std::make_shared<FlowOutcome>();
  fireAndForget(runEnsure(&screen, out), QStringLiteral("test.permission"));
  settle();
  // Zero-length advances leave the clock where it is, so this is also the moment at which the
  // settings are opened.
  const qint64 askedAt = Clock::instance().monotonicMs();
  ASSERT_NO_FATAL_FAILURE(answer(true));
  // One millisecond short of the wait, nothing may have been read yet; the next single millisecond
  // must trigger the read, giving a difference of exactly 600.
  clock.advance(Millis(599));
  settle();
  EXPECT_FALSE(out->done);
  EXPECT_EQ(log->statusReadsAt.size(), 1u);
  clock.advance(Millis(1));
  settle();
  ASSERT_TRUE(out->done);
  // The second scripted state is still denied and the third would grant, so a flow that kept
  // polling would end differently.
  EXPECT_FALSE(out->granted);
  ASSERT_EQ(log->statusReadsAt.size(), 2u);
  EXPECT_EQ(log->statusReadsAt[1] - askedAt, 600);
}

TEST(AudioSession, OneSharedAttemptAndARetryAfterAFailure) {
  EXPECT_TRUE(runTask(AudioSessionConfig::ensureConfigured())) << "the desktop default ends without failing";
  EXPECT_FALSE(AudioSessionConfig::isApplied()) << "and claims nothing";

  int calls = 0;
  bool fail = true;
  // Holds the first attempt open until the test completes it, so that the second call arrives
  // while the first is still running.
  auto gate = std::make_shared<Completer<bool>>();
  AudioSessionConfig::setApplyContext([&calls, &fail, gate](AudioContext context) -> QCoro::Task<> {
    ++calls;
    EXPECT_EQ(context.android.usage, "media");
    EXPECT_EQ(context.apple.category, "playback");
    (void)co_await gate->future();
    // Read after the gate and through a reference, so the test decides the result of each attempt
    // by changing `fail` beforehand.
    if (fail) throw std::runtime_error("audio focus busy");
  });
  auto first = std::make_shared<bool>(false);
  auto second = std::make_shared<bool>(false);
  // The flag is passed as a parameter, not captured. Parameters are copied into the coroutine's
  // frame, while captures would vanish with the temporary lambda at the end of this statement,
  // before the gate opens.
  fireAndForget([](std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await AudioSessionConfig::ensureConfigured();
    *done = true;
  }(first), QStringLiteral("test.audio"));
  fireAndForget([](std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await AudioSessionConfig::ensureConfigured();
    *done = true;
  }(second), QStringLiteral("test.audio"));
  EXPECT_EQ(calls, 1) << "the second caller shares the running attempt";
  EXPECT_FALSE(*first || *second);
  // Resumes the attempt and both waiting callers before it returns; the flags are checked right
  // away, without running the event loop.
  gate->complete(true);
  EXPECT_TRUE(*first && *second) << "a failure ends the attempt without failing the callers";
  EXPECT_FALSE(AudioSessionConfig::isApplied());

  // The gate stays completed, so the next attempt passes it at once and this time does not throw.
  fail = false;
  EXPECT_TRUE(runTask(AudioSessionConfig::ensureConfigured()));
  EXPECT_EQ(calls, 2) << "a failed attempt is tried again";
  EXPECT_TRUE(AudioSessionConfig::isApplied());
  EXPECT_TRUE(runTask(AudioSessionConfig::ensureConfigured()));
  EXPECT_EQ(calls, 2) << "once applied, the facility is not touched again";
}

// The tag is checked along with the kind, as both must stay in step for the same input.
TEST(AudioPlaybackFailure, KindsAndTags) {
  using K = AudioPlaybackFailure;
  struct Case {
    std::optional<qint64> decoded;
    const char* error;
    qint64 length;
    K kind;
    const char* tag;
  };
  // The order of the checks matters. A length of 0 wins over 123 decoded bytes and "busy", and a
  // missing decoded size wins over "busy". For a payload with bytes, "Unsupported format, decoder
  // busy" matches both groups of words and must be a busy session. The capitals in "IN USE BY
  // ANOTHER" show that case is ignored.
  const std::vector<Case> cases = {
      {123, "busy", 0, K::emptyPayload, "empty_payload"},
      {0, "decoder", 10, K::emptyPayload, "empty_payload"},
      {std::nullopt, "busy", 10, K::undecodablePayload, "undecodable_payload"},
      {512, "AVAudioSession error -12985", 10, K::audioSessionBusy, "audio_session_busy"},
      {512, "Player is IN USE BY ANOTHER app", 10, K::audioSessionBusy, "audio_session_busy"},
      {512, "Unsupported format, decoder busy", 10, K::audioSessionBusy, "audio_session_busy"},
      {512, "MediaCodec failed", 10, K::unsupportedFormat, "unsupported_format"},
      {512, "setDataSource failed: -11828", 10, K::unsupportedFormat, "unsupported_format"},
      {512, "timeout", 10, K::unknown, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const K kind = classifyAudioPlaybackFailure(c.decoded, QString::fromLatin1(c.error), c.length);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(audioPlaybackFailureTag(kind), c.tag);
  }
}

}  // namespace
