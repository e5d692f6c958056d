#include "shell/startup/app_startup.h"

#include "shell/app_root/app_root_services.h"
#include "features/messages/services/inbox_unread_total.h"
#include "features/settings/presentation/widgets/browser_sign_in_wait.h"
#include "platform/oauth_browser_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/i18n/language_pack_service.h"
#include "core/i18n/locale_controller.h"
#include "features/edge_ai/voice_iot/car_channel.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/observability/native_crash_reports.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/runtime/private_files.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/car_play_call_bridge.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/cameras/watch_sync_service.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/devices/device_hub_switch.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/app_root/account_session.h"
#include "core/services/lan/connectivity_controller.h"
#include "features/calls/services/lan_call_trigger.h"
#include "core/services/location/user_location_service.h"
#include "core/services/notifications/dms_notification_service.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/fresh_install_guard.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/widgets/error_boundary.h"
#include "core/observability/coverage_heartbeat.h"
#include "shell/startup/feature_ports.h"
#include "shell/startup/service_wiring.h"
#include "core/theme/app_theme.h"
#include "features/voice_ai/wake/app_wake_word_host.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/ai_provider_background_service.h"
#include "features/privacy/services/analytics_consent_gate.h"
#include "features/shortcuts/services/shortcut_os_sync.h"
#include "features/voice_ai/voice_assistant_setup.h"
#include "platform/platform_name.h"
#include "core/runtime/background_pool.h"
#include "core/design_system/halvix_cursor_rest.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {
QString textOf(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

QString watchCameraId(const QVariantMap& data) {
  QString id = textOf(data.value("cameraId"));
  if (id.isEmpty()) id = textOf(data.value("data").toMap().value("cameraId"));
  return id;
}

void handleWatchRequest(const QString& name, const QVariantMap& data) {
  try {
    if (name == u"openCamera") {
      const QString id = watchCameraId(data);
      if (!id.isEmpty())
        if (auto* nav = AppNavigator::key()) nav->pushNamed("/dashboard/camera", {{"cameraId", id}});
    } else if (name == u"watchStreamCamera") {
      const QString id = watchCameraId(data);
      if (!id.isEmpty()) {
        auto& frames = CameraFrameService::instance();
        fireAndForget(frames.ensureConnected(), QStringLiteral("watch.camera_frames"));
        WatchSyncService::instance().startRelayingCamera(id, frames.notifierFor(id));
      }
    } else if (name == u"watchStopCamera") {
      WatchSyncService::instance().stopRelay();
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("watch.request"));
  }
}

// Consent reaches the analytics client whenever the back-end client is up,
// also when it started after the window; collection stays off until then.
QCoro::Task<> applyAnalyticsConsent() {
  try {
    co_await AnalyticsConsentGate::ensureLoaded();
    co_await AnalyticsConsentGate::applyToAnalytics();
    startupState().consentApplied = true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("startup.analytics_consent"));
  }
}

QCoro::Task<> startBackendClient() {
  auto& state = startupState();
  try {
    auto& client = BackendClient::instance();
    co_await client.start();
    applyEnvFromProject(client.projectId());
    state.backendReady = true;
    state.backendClientReady.complete(true);
    if (state.preparationWindowOver) co_await applyAnalyticsConsent();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("startup.backend_client"));
    state.backendClientReady.complete(false);
  }
}

// Saved accounts that can no longer be restored go once the first screen is
// drawn; a start with no saved account has none to look at.
QCoro::Task<> pruneSavedAccounts() {
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none) co_return;
  (void)co_await AccountStore::pruneUnrestorable();
}

// A start-up step that fails is reported and does not hold up the others.
QCoro::Task<> swallowFailure(QCoro::Task<> task, QString site) {
  try {
    co_await std::move(task);
  } catch (...) {
    AppErrors::reportCaught(site);
  }
}

template <typename T>
QCoro::Task<> ignoreResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

// The on-device AI switch: a failed load is logged and start-up goes on with it off.
QCoro::Task<> loadOnDeviceAiGate() {
  try {
    (void)co_await OnDeviceAiGate::ensureLoaded();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[App] AI gate load failed: ") + QString::fromUtf8(e.what());
    AppErrors::reportCaught(QStringLiteral("startup.on_device_ai"));
  }
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
      // Debug lines of the app are silent unless a developer asks for them.
      if (qEnvironmentVariableIsSet("HALVIX_DEBUG_LOG")) std::fprintf(stderr, "%s\n", qPrintable(text));
      return;
    case QtWarningMsg:
      std::fprintf(stderr, "%s\n", qPrintable(text));
      return;
    case QtCriticalMsg:
      std::fprintf(stderr, "%s\n", qPrintable(text));
      DiagnosticLogService::instance().captureTavoliError(
          text, QString::fromUtf8(context.function ? context.function : ""),
          QString::fromUtf8(context.category ? context.category : "qt"));
      return;
    case QtFatalMsg:
      std::fprintf(stderr, "%s\n", qPrintable(text));
      return;
  }
}
}  // namespace

// Process-wide: how far the program's start got.
StartupState& startupState() { return AppRoot::current().value<struct StartupStateStorageTag, StartupState>(); }

QCoro::Task<> prepareSharedAppStartup(AppProduct product) {
  bootstrapProduct(product);
  wireServicePorts();
  deviceHubEnabled = false;

  // A first run is known to have no saved account before the first screen
  // asks. What an earlier installation left in the secure storage is wiped
  // when something first asks the storage; every call waits for the wipe.
  fireAndForget(FreshInstallGuard::ensureCleanInstall(FreshInstallGuard::When::firstUse),
                QStringLiteral("startup.install_guard"));

  (void)registerCarChannel();  // answered by the app; no native side calls it on the desktop
  CarPlayCallBridge::instance();
  WatchSyncService::setRequestHandler(handleWatchRequest);
  ChatDbFactory::selectDesktopSqlite();
  // Camera detection settings are the user's own since this build: older
  // ones that no user owns are never handed to anyone.
  AIConfigStorage::removeUnownedSettings();

  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(startBackendClient());
  tasks.push_back(swallowFailure(AppTheme::load(), QStringLiteral("startup.theme")));
  tasks.push_back(swallowFailure(LocaleController::instance().load(), QStringLiteral("startup.locale")));
  tasks.push_back(swallowFailure(LanguagePackService::instance().warmUp(), QStringLiteral("startup.language_packs")));
  tasks.push_back(swallowFailure(loadOnDeviceAiGate(), QStringLiteral("startup.on_device_ai")));
  tasks.push_back(
      swallowFailure(ignoreResult(AnalyticsConsentGate::ensureLoaded()), QStringLiteral("startup.analytics_consent")));
  co_await waitAllWithin(std::move(tasks), startupTaskWindow);

  auto& state = startupState();
  state.preparationWindowOver = true;
  if (state.backendReady) co_await applyAnalyticsConsent();

  installStartupErrorHandling();
}

void reportUncaught(const UncaughtError& e) {
  if (shouldCaptureDirectError(e.error, e.stack))
    CrashReporter::instance().captureException(e.error, e.stack, QStringLiteral("fatal"), {});
  DiagnosticLogService::instance().captureError(e.error, e.stack);
}

void installStartupErrorHandling() {
  GuardedZone::setHandler(reportUncaught);
  GuardedZone::installTerminateHandler();
  installGlobalErrorBoundary();
}

QCoro::Task<> initBackgroundServices() {
  try {
    // Signed out there is nothing to reach: no probe until someone signs in.
    ConnectivityController::instance().setNetworkWanted([] {
      const AccountSession* session = AccountSession::currentIfAny();
      return session && session->isSignedIn();
    });
    QObject::connect(&AccountSession::events(), &AccountSessionEvents::began, &ConnectivityController::instance(),
                     [] { ConnectivityController::instance().networkWantedChanged(); });
    // An account that switched hosting on hosts again once it is signed in,
    // and the messages badge counts what waited from the start.
    QObject::connect(&AccountSession::events(), &AccountSessionEvents::began, &ConnectivityController::instance(),
                     [](AccountSession* session) {
                       if (!session || !session->isSignedIn()) return;
                       fireAndForget(AiHostService::instance().resumeIfEnabled(), QStringLiteral("ai_host.resume"));
                       fireAndForget(InboxUnreadTotal::publish(), QStringLiteral("messages.unread_total"));
                     });
    fireAndForget(ConnectivityController::instance().start(), QStringLiteral("connectivity.start"));
    LanCallTrigger::attach();
    QObject::connect(&ConnectivityController::instance(), &ChangeNotifier::changed, &ConnectivityController::instance(),
                     [] { WatchSyncService::instance().syncConnectivity(connModeName(ConnectivityController::instance().mode())); });
    fireAndForget(DiagnosticLogService::instance().init(), QStringLiteral("diagnostics.init"));
    UserLocationService::instance().initialize();
    // The browser sign-in's waiting dialog, before any link can end one.
    OAuthBrowserSession::instance().setWaitingUi(std::make_unique<BrowserSignInWait>());
    AppLinkService::instance().initialize();
    ShortcutOsSync::initialize();
    VoiceAssistantSetup::install();
    fireAndForget(AppWakeWordHost::start(), QStringLiteral("wake.start"));
    fireAndForget(AiHostService::instance().resumeIfEnabled(), QStringLiteral("ai_host.resume"));
    fireAndForget(AiProviderBackgroundService::restoreOnLaunch(), QStringLiteral("ai_provider.restore"));
    fireAndForget(AiHostService::instance().registerInventoryIfPossible(), QStringLiteral("ai_host.inventory"));
  } catch (...) {
    // A synchronous failure stops the rest from starting.
    AppErrors::reportCaught(QStringLiteral("startup.background_services"), QStringLiteral("error"));
  }
  co_return;
}

QCoro::Task<> handleBackgroundPush(RemoteMessage message) {
  try {
    co_await BackendClient::instance().start();
    applyEnvFromProject(BackendClient::instance().projectId());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("push.backend_client"));
  }
  const auto& d = message.data;
  QString type = textOf(d.value("notification_type"));
  if (type.isEmpty()) type = textOf(d.value("type"));
  const bool isCallMessage = d.contains("callerId") || d.contains("caller_id") || d.contains("callId") || d.contains("call_id");
  QString callId = textOf(d.value("callId"));
  if (callId.isEmpty()) callId = textOf(d.value("call_id"));

  if (type == u"call_handled" || type == u"call_ended" || type == u"missed_call") {
    if (!callId.isEmpty()) {
      try {
        co_await IncomingCallNotificationService::instance().endCall(callId);
      } catch (...) {
        // This platform has no system call screen to end it on.
      }
    }
    co_return;
  }
  if (type == u"incoming_call" || type == u"call" || (type.isEmpty() && isCallMessage)) {
    std::optional<IncomingCallData> call;
    try {
      call = IncomingCallData::fromMap(d);
    } catch (const std::invalid_argument&) {
      // A call whose fields are not text rings nothing.
    }
    if (call) co_await IncomingCallNotificationService::instance().showIncomingCall(*call);
  }
  co_await DmsNotificationService::handleRemoteMessage(message);
  co_await CallPushBridge::handleBackgroundMessage(message);
}

void startCrashClient(const std::function<void()>& appRunner) {
  auto& reporter = CrashReporter::instance();
  CrashReportOptions options;
  options.endpoint = BuildSettings::instance().string("crashReportEndpoint");
  options.environment = AppEnv::isStaging() ? QStringLiteral("staging") : QStringLiteral("production");
  reporter.start(options, appRunner);
  reporter.setTag("flavor", "app");
  reporter.setTag("coverage_platform", PlatformName::word);
  // What crashed the last run goes first; then this run is watched.
  const QString folder = NativeCrashReports::folder();
  NativeCrashReports::sendPending(folder);
  NativeCrashReports::installHandler(folder, appVersionWithBuild());
}

void secureProfileFolders() {
  PrivateFiles::restrictNewFiles();
  const QStringList roots{AppPaths::dataRoot(), AppPaths::cacheDir()};
  // The folders at once: nothing inside them is reachable by others then.
  for (const QString& root : roots) PrivateFiles::tightenFolder(root);
  // What an earlier version left readable inside, off the UI thread, once
  // for the profile: since then every file this program makes is private.
  const QString walked = QDir(AppPaths::dataRoot()).filePath(QStringLiteral(".folders-private"));
  if (QFileInfo::exists(walked)) return;
  (void)QtConcurrent::run(&backgroundPool(), [roots, walked] {
    for (const QString& root : roots) PrivateFiles::tighten(root);
    QFile mark(walked);
    (void)mark.open(QIODevice::WriteOnly);
  });
}

QCoro::Task<> appMain(std::function<void()> startRoot, CrashClientStarter crashStarter) {
  secureProfileFolders();
  // The layers' ports first: the services made next reach the features through them.
  FeaturePorts::provide();
  createAppServices();
  HalvixCursorRest::install();
  qInstallMessageHandler(messageHandler);
  GuardedZone::setHandler(reportUncaught);
  BuildSettings::instance().applyTrustedCertificates();

  co_await prepareSharedAppStartup(AppProduct());

  bool rootStarted = false;
  auto runRoot = [&rootStarted, &startRoot] {
    if (rootStarted) return;
    rootStarted = true;
    if (startRoot) startRoot();
  };
  try {
    if (crashStarter) crashStarter(runRoot);
  } catch (...) {
    // The crash client did not start, so there is no service to report to.
    std::fprintf(stderr, "crash-report client did not start: %s\n",
                 qPrintable(GuardedZone::describe(std::current_exception())));
  }
  runRoot();  // when the client failed before it ran the runner

  // The first screen needs none of these: they start once it is drawn, so the
  // connectivity probe, the log file and the wake word don't delay it.
  FrameCallbacks::instance().addAfterFirstFrame([] {
    fireAndForget(pruneSavedAccounts(), QStringLiteral("startup.prune_accounts"));
    fireAndForget(sendCoverageHeartbeat(), QStringLiteral("coverage"));
    fireAndForget(initBackgroundServices(), QStringLiteral("background_services"));
  });
}
