/*
 * Drives the app's start-up with a scripted back-end client, a fake clock and a fake secure store,
 * and checks the environment switch, consent, the coverage heartbeat, error reports, background
 * pushes and watch requests. Tests of timed work advance the clock and then call settle, which
 * runs the event loop so that woken tasks can go on. The back-end client is installed before
 * start-up begins, since start-up picks up the current instance. Most services are process-wide,
 * so the fixture sets them up anew and closes the app root before its folder and clock go.
 */
#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/cameras/watch_sync_service.h"
#include "core/services/devices/device_hub_switch.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/fresh_install_guard.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "shell/startup/app_startup.h"
#include "core/observability/coverage_heartbeat.h"
#include "features/privacy/services/analytics_consent_gate.h"
#include "platform/platform_name.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/memory_crash_transport.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <optional>
#include <stdexcept>

namespace {

// A back-end client that answers after `delay` on the process clock.
class ScriptedBackend : public BackendClient {
public:
  ScriptedBackend(Millis delay, QString project, bool fails = false)
      : m_delay(delay), m_project(std::move(project)), m_fails(fails) {}
  // The sleep ends when a test has advanced the fake clock by the whole delay. A failing client
  // throws after that same wait and before m_started is set, so it fails late and does not count
  // as started.
  QCoro::Task<> start() override {
    co_await Clock::instance().sleep(m_delay);
    if (m_fails) throw std::runtime_error("back-end client failed to start");
    m_started = true;
  }
  QString projectId() const override { return m_project; }

private:
  Millis m_delay;
  QString m_project;
  bool m_fails;
};

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override { setUpApp(); }
  // The services go before the folders and the clock.
  ~StartupTest() override { AppRoot::current().close(); }

  // Kept apart from SetUp so that restartApp can run it again. The staging address gives the
  // environment tests a value to recognise after a switch.
  void setUpApp() {
    Preferences::setInstance(std::make_unique<Preferences>(m_dir.filePath("prefs.json")));
    AppPaths::setRoot(m_dir.path());
    FakeSecureStore::install();
    BuildSettings::instance().setOverrides({{"stagingApiBaseUrl", "https://api.stg.test"}});
    // Start-up attaches the LAN call trigger: its traffic stays on the loopback.
    LanPeerEndpoint::set(LanPeerEndpoint{QHostAddress::LocalHost, QHostAddress::LocalHost, 0});
  }
  // A new start of the app: fresh services on the same folders.
  void restartApp() {
    // The old services are closed while their clock and preferences still exist; after that the
    // clock is installed again, so that the new services run on m_clock too.
    AppRoot::current().close();
    Clock::setInstance(&m_clock);
    setUpApp();
  }

  // Work handled in one pass may post more for the next, hence several passes. The clock does not
  // move here, so sleeping tasks stay asleep.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  QTemporaryDir m_dir;
  // Members are destroyed in reverse order after the destructor's body, so the clock goes before
  // the folder, and both outlive the closing of the app root.
  ScopedFakeClock m_clock;
};

TEST_F(StartupTest, LateBackendClientStillSwitchesEnvironmentAndAppliesConsent) {
  // Stored before start-up, so that collection switched on at the end can be traced to this
  // preference.
  Preferences::instance().setBool("analytics_consent_enabled", true);
  BackendClient::setInstance(std::make_unique<ScriptedBackend>(Millis(5000), "halvix-staging"));

  auto prepare = prepareSharedAppStartup(AppProduct{});
  settle();
  EXPECT_FALSE(prepare.isReady());
  EXPECT_FALSE(deviceHubEnabled);

  // The client needs 5000 ms. By 3000 ms the window has closed and start-up is ready without it,
  // still on the initial environment; the 2000 ms added below let the client finish late, and its
  // project id and the consent must then still take effect.
  m_clock.advance(Millis(3000));
  settle();
  ASSERT_TRUE(prepare.isReady()) << "the first screen must not wait past the window";
  EXPECT_FALSE(startupState().backendReady);
  EXPECT_FALSE(AppEnv::isStaging());
  EXPECT_FALSE(BackendClient::instance().analyticsCollectionEnabled()) << "no collection before consent is applied";

  m_clock.advance(Millis(2000));
  settle();
  EXPECT_TRUE(startupState().backendReady);
  // The fallback is the opposite of the expected result, so a client without an answer fails the
  // check. The failing-client test uses true for the same reason.
  EXPECT_EQ(startupState().backendClientReady.value().value_or(false), true);
  EXPECT_TRUE(AppEnv::isStaging());
  EXPECT_EQ(AppEnv::apiBaseUrl(), "https://api.stg.test");
  EXPECT_TRUE(startupState().consentApplied);
  EXPECT_TRUE(BackendClient::instance().analyticsCollectionEnabled());
}

TEST_F(StartupTest, PromptBackendClientAppliesConsentWithinTheWindow) {
  BackendClient::setInstance(std::make_unique<ScriptedBackend>(Millis(10), "halvix-prod"));
  auto prepare = prepareSharedAppStartup(AppProduct{});
  // Exactly the client's delay: preparation is ready as soon as the client has answered and does
  // not sit out the rest of the window.
  m_clock.advance(Millis(10));
  settle();
  ASSERT_TRUE(prepare.isReady());
  EXPECT_TRUE(startupState().consentApplied);
  EXPECT_FALSE(BackendClient::instance().analyticsCollectionEnabled()) << "consent missing counts as no";
  EXPECT_EQ(m_clock.pendingCount(), 0) << "no timer of the window outlives it";
}

TEST_F(StartupTest, FailingBackendClientKeepsInitialEnvironment) {
  // The project id asks for staging, but a client that failed must not have its id applied, so the
  // environment stays as it was and consent is not applied.
  BackendClient::setInstance(std::make_unique<ScriptedBackend>(Millis(100), "halvix-staging", true));
  auto prepare = prepareSharedAppStartup(AppProduct{});
  m_clock.advance(Millis(100));
  settle();
  ASSERT_TRUE(prepare.isReady());
  EXPECT_EQ(startupState().backendClientReady.value().value_or(true), false);
  EXPECT_FALSE(AppEnv::isStaging());
  EXPECT_FALSE(startupState().consentApplied);
}

TEST_F(StartupTest, CoverageHeartbeatSlotRules) {
  const QDateTime morning(QDate(2026, 3, 7), QTime(0, 5), Qt::UTC);
  const QDateTime lateEvening(QDate(2026, 3, 7), QTime(23, 59), Qt::UTC);
  const QString slot = coverageHeartbeatSlot("1.2.0+7", morning);
  EXPECT_EQ(slot, "app|" + QString(PlatformName::word) + "|1.2.0+7|2026-03-07");
  // The slot holds version and UTC day, so 00:05 and 23:59 of one day share it and nothing is due.
  // A new version on the same day, or the same version a day later, is enough to make a heartbeat
  // due.
  EXPECT_FALSE(shouldSendCoverageHeartbeat(coverageHeartbeatSlot("1.2.0+7", lateEvening), slot));
  EXPECT_TRUE(shouldSendCoverageHeartbeat(coverageHeartbeatSlot("1.2.1+8", lateEvening), slot));
  EXPECT_TRUE(shouldSendCoverageHeartbeat(coverageHeartbeatSlot("1.2.0+7", morning.addDays(1)), slot));
  // A local time zone does not move the UTC day.
  EXPECT_EQ(coverageHeartbeatSlot("v", QDateTime(QDate(2026, 3, 7), QTime(23, 30), QTimeZone(3600 * 5))),
            "app|" + QString(PlatformName::word) + "|v|2026-03-07");

  struct Switch {
    const char* value;
    bool on;
  } switches[] = {{"on", true}, {"", true}, {"OFF", false}, {"off", false}, {"Off ", false}, {"no", true}};
  // The value is trimmed and compared without regard to case, so "Off " switches the heartbeat
  // off, while another word such as "no" leaves it on.
  for (const auto& s : switches) {
    BuildSettings::instance().setOverrides({{"coverageHeartbeat", s.value}});
    EXPECT_EQ(coverageHeartbeatEnabled(), s.on) << s.value;
  }
}

TEST_F(StartupTest, CoverageHeartbeatStoresItsSlotOncePerDay) {
  runTask(sendCoverageHeartbeat());
  const auto stored = Preferences::instance().getString("coverage_heartbeat_slot");
  ASSERT_TRUE(stored.has_value());
  // The expected slot is built from the fake clock, which shows that the heartbeat takes its date
  // from there and not from the system.
  EXPECT_EQ(*stored, coverageHeartbeatSlot(appVersionWithBuild(), m_clock.nowUtc()));

  BuildSettings::instance().setOverrides({{"coverageHeartbeat", "OFF"}});
  // The slot stored by the first send has to go first, or its presence would say nothing about the
  // second send.
  Preferences::instance().remove("coverage_heartbeat_slot");
  runTask(sendCoverageHeartbeat());
  EXPECT_FALSE(Preferences::instance().contains("coverage_heartbeat_slot"));
}

TEST_F(StartupTest, CoverageHeartbeatReachesTheCrashServiceOncePerDay) {
  const auto crashes = MemoryCrashTransport::install();
  ASSERT_TRUE(runTask(sendCoverageHeartbeat()));
  ASSERT_EQ(crashes->events.size(), 1);
  const auto& beat = crashes->events[0];
  EXPECT_EQ(beat.message, "coverage.heartbeat");
  EXPECT_EQ(beat.level, "info");
  EXPECT_EQ(beat.tags.value("where"), "coverage");
  EXPECT_EQ(beat.tags.value("app_reported"), "true");
  EXPECT_EQ(beat.tags.value("app_version"), appVersionWithBuild());
  EXPECT_EQ(beat.tags.value("coverage_platform"), PlatformName::word);

  // The clock has not moved, so the slot stored by the first send still matches: the task
  // completes but adds no event.
  ASSERT_TRUE(runTask(sendCoverageHeartbeat()));
  EXPECT_EQ(crashes->events.size(), 1) << "once a day";
  // A full 86,400,000 ms moves the UTC date on by one whatever hour the clock started at, which
  // gives a new slot.
  m_clock.advance(Millis(24LL * 3600 * 1000));
  ASSERT_TRUE(runTask(sendCoverageHeartbeat()));
  EXPECT_EQ(crashes->events.size(), 2) << "again the next day";
}

// What escapes a detached task reaches the crash service through the
// handler start-up installs, unless it is expected network noise.
TEST_F(StartupTest, TheUncaughtErrorHandlerReportsAllButNoise) {
  const auto crashes = MemoryCrashTransport::install();
  installStartupErrorHandling();
  struct Case {
    const char* error;
    bool reported;
  };
  const Case cases[] = {
      {"null device in DevicesScreen", true},
      {"HttpTransportError(offline): ConnectionRefusedError", false},
      {"Connection reset by peer", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The cases share one transport, so it is emptied to make the count below speak for this case
    // alone.
    crashes->events.clear();
    // The error text is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, whereas the lambda itself is a temporary that a detached task could outlive.
    fireAndForget([](QString error) -> QCoro::Task<> {
      throw std::runtime_error(error.toStdString());
      // Not reached, but it makes the lambda a coroutine. Without it the exception would leave the
      // call itself, before fireAndForget had a task to watch.
      co_return;
    }(QString::fromLatin1(c.error)),
                  QStringLiteral("devices.refresh"));
    settle();
    ASSERT_EQ(crashes->events.size(), c.reported ? 1 : 0);
    if (c.reported) {
      EXPECT_EQ(crashes->events[0].level, "fatal");
      const auto& e = crashes->events[0];
      // The text may arrive as the thrown error or in the first exception entry; joining the two
      // accepts either place.
      EXPECT_TRUE((e.thrownError + e.exceptions.value(0).value).contains(QString::fromLatin1(c.error)));
    }
  }
  // The handler is process-wide and would otherwise go on serving later tests.
  GuardedZone::setHandler({});
}

TEST_F(StartupTest, BackgroundPushes) {
  auto& calls = IncomingCallNotificationService::instance();
  // The call service is shared by the whole process, so a call that an earlier test left on show
  // is ended first.
  calls.endCall(calls.shownCallId());

  runTask(handleBackgroundPush(RemoteMessage{{{"caller_id", "u-7"}, {"call_id", "c-1"}}, "m1"}));
  EXPECT_EQ(calls.shownCallId(), "c-1") << "an untyped push with a caller is a call";
  // The pending call is stored per user, so the key is built from the current account in the same
  // way.
  const QString scope = userScopeFor(AccountSession::current().userId());
  EXPECT_TRUE(Preferences::instance().contains(CallPushBridge::pendingKey(scope)));

  runTask(handleBackgroundPush(RemoteMessage{{{"type", "missed_call"}}, "m2"}));
  EXPECT_EQ(calls.shownCallId(), "c-1") << "a missed call without an id does nothing";

  // This push names its type and call id with other keys than the first one did, "callId" against
  // "call_id"; both spellings must lead to the same call c-1.
  runTask(handleBackgroundPush(RemoteMessage{{{"notification_type", "call_ended"}, {"callId", "c-1"}}, "m3"}));
  EXPECT_TRUE(calls.shownCallId().isEmpty());
}

TEST_F(StartupTest, RootStartsExactlyOnceWhateverTheCrashClientDoes) {
  struct Case {
    const char* name;
    bool runsRunner;
    bool throws;
  } cases[] = {{"starts normally", true, false},
               {"throws before the runner", false, true},
               {"throws after the runner", true, true},
               {"never runs the runner", false, false}};
  // Each case gets fresh services, so a root started or a handler left by one case cannot affect
  // the count of the next.
  for (const auto& c : cases) {
    restartApp();
    BackendClient::setInstance(std::make_unique<ScriptedBackend>(Millis(0), "halvix-prod"));
    int rootStarts = 0;
    // The second argument plays the crash client, which is handed the runner that starts the root.
    // If it throws after running it, the root is already up and must not start again; if it throws
    // before or does nothing, appMain has to start the root itself.
    auto main = appMain([&rootStarts] { ++rootStarts; },
                        [&c](const std::function<void()>& runner) {
                          if (c.runsRunner) runner();
                          if (c.throws) throw std::runtime_error("crash client failed");
                        });
    // Moves no time, but wakes the client, whose sleep is zero milliseconds long.
    m_clock.advance(Millis(0));
    settle();
    ASSERT_TRUE(main.isReady()) << c.name;
    EXPECT_EQ(rootStarts, 1) << c.name;
  }
  // Start-up leaves its own error and message handlers installed for the whole process; passing
  // nullptr brings back Qt's default message handler.
  GuardedZone::setHandler({});
  qInstallMessageHandler(nullptr);
}

// A start with no saved account knows it before the first screen and opens
// no keyring; a first run wipes what an earlier installation left when the
// secure storage is first used (a sign-in), and nothing ever reads it.
TEST_F(StartupTest, ASignedOutStartKnowsItWithoutTheKeyring) {
  struct Case {
    const char* name;
    bool firstRun;
  } cases[] = {{"first run over an earlier installation's keyring", true}, {"signed out before", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restartApp();
    // A preferences file per case, prefs-1.json and prefs-0.json, so that a flag set in one case
    // cannot make the other look like a known installation.
    Preferences::setInstance(std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(c.firstRun))));
    auto& store = FakeSecureStore::install();
    if (c.firstRun) {
      // Keys an earlier installation left behind. Seeding must not count as a call, since the
      // checks below expect none at all.
      store.seed("auth_token", "old-token");
      store.seed("sc_user:old", "old@example.com");
    } else {
      // Together these describe an installation that has run before and has no account saved.
      Preferences::instance().setBool(FreshInstallGuard::flagKey, true);
      SavedAccountsMarker::setNothingSaved();
    }
    BackendClient::setInstance(std::make_unique<ScriptedBackend>(Millis(0), "halvix-prod"));
    std::optional<SavedAccountsMarker::Saved> atFirstScreen;
    // No container has this size, so if the root callback did not run, the check for zero fails
    // instead of passing by default.
    qsizetype callsAtFirstScreen = -1;
    auto main = appMain(
        [&] {
          // Read inside the root callback, since what counts is what is known at the moment the
          // first screen would be built.
          atFirstScreen = SavedAccountsMarker::saved();
          callsAtFirstScreen = store.calls().size();
        },
        [](const std::function<void()>& runner) { runner(); });
    m_clock.advance(Millis(0));
    settle();
    ASSERT_TRUE(main.isReady());
    EXPECT_EQ(atFirstScreen, SavedAccountsMarker::Saved::none);
    EXPECT_EQ(callsAtFirstScreen, 0);
    // Ten more seconds give postponed start-up work its turn, so a keyring access merely put off
    // until after the first screen would be seen as well.
    m_clock.advance(Millis(10000));
    settle();
    EXPECT_EQ(store.calls().size(), 0) << "nothing opened the keyring";
    if (c.firstRun) {
      EXPECT_FALSE(runTask(AuthStorage::read()).value_or(AuthSession{}).token) << "the leftover is never read";
      AuthSessionSave signIn;
      signIn.token = QStringLiteral("new-token");
      signIn.refreshToken = QStringLiteral("refresh");
      signIn.userId = QStringLiteral("u1");
      ASSERT_TRUE(runTask(AuthStorage::save(signIn)).value_or(false));
      // The saved session does not touch this key, so its absence proves the wipe ran. That the
      // new token is still there proves it ran before the write and not after it.
      EXPECT_FALSE(store.contents().contains("sc_user:old")) << "the first write waited for the wipe";
      EXPECT_EQ(store.contents().value("auth_token"), "new-token");
      // With the flag set, the next start no longer counts as a first run, and the account just
      // saved is kept.
      EXPECT_EQ(Preferences::instance().getBool(FreshInstallGuard::flagKey), true);
    } else {
      EXPECT_EQ(SavedAccountsMarker::saved(), SavedAccountsMarker::Saved::none);
    }
  }
  GuardedZone::setHandler({});
  qInstallMessageHandler(nullptr);
}

// Notes route and arguments instead of opening a page, so a test can count and inspect what was
// asked for.
class RecordingNavigator : public AppNavigator {
public:
  void pushNamed(const QString& route, const QVariantMap& arguments) override { pushes.append({route, arguments}); }
  QList<QPair<QString, QVariantMap>> pushes;
};

TEST_F(StartupTest, WatchRequests) {
  BackendClient::setInstance(std::make_unique<ScriptedBackend>(Millis(0), "halvix-prod"));
  auto prepare = prepareSharedAppStartup(AppProduct{});
  m_clock.advance(Millis(0));
  settle();
  ASSERT_TRUE(prepare.isReady());

  auto& watch = WatchSyncService::instance();
  watch.handleRequest("openCamera", {{"cameraId", "cam-1"}});  // no navigator yet: nothing happens

  RecordingNavigator nav;
  // The key points at a local object, so it is cleared again below before that object goes out of
  // scope.
  AppNavigator::setKey(&nav);
  // The camera id may stand at the top level or inside "data"; this request uses the nested form.
  watch.handleRequest("openCamera", {{"data", QVariantMap{{"cameraId", "cam-2"}}}});
  watch.handleRequest("openCamera", {{"cameraId", ""}});
  watch.handleRequest("somethingElse", {{"cameraId", "cam-3"}});
  AppNavigator::setKey(nullptr);
  // Of the three requests sent while the navigator was set, the one for cam-2 alone opens a page;
  // an unknown request name is ignored even with a camera id.
  ASSERT_EQ(nav.pushes.size(), 1);
  EXPECT_EQ(nav.pushes[0].first, "/dashboard/camera");
  EXPECT_EQ(nav.pushes[0].second.value("cameraId").toString(), "cam-2");

  // Streaming needs no navigator: it marks the camera as relayed and makes the frame service
  // wanted. The stop request names no camera, as the service knows which one it is relaying.
  watch.handleRequest("watchStreamCamera", {{"cameraId", "cam-4"}});
  EXPECT_EQ(watch.relayedCamera(), "cam-4");
  EXPECT_TRUE(CameraFrameService::instance().isWanted());
  watch.handleRequest("watchStopCamera", {});
  EXPECT_TRUE(watch.relayedCamera().isEmpty());
}

}  // namespace
