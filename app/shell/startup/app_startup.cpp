#include "shell/startup/app_startup.h"

#include "shell/app_root/app_root_services.h"
#include "platform/oauth_browser_session.h"
#include "core/config/app_env.h"
#include "core/di/app_modules.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/i18n/language_pack_service.h"
#include "core/i18n/locale_controller.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/observability/native_crash_reports.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/runtime/private_files.h"
#include "core/runtime/service_owner.h"
#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/cameras/watch_sync_service.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/devices/device_hub_switch.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/app_root/account_session.h"
#include "core/services/lan/connectivity_controller.h"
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

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <utility>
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

QString siteOf(const ModuleStartUpStep& step) { return QStringLiteral("startup.") + step.feature; }

// What waits for the back-end client (the analytics consent reaches it
// then), whenever it is up, also when it started after the window; the
// analytics collection stays off until then.
QCoro::Task<> runBackendReadySteps() {
  bool allRan = true;
  for (const ModuleStartUpStep& step : AppModules::startUpSteps(StartUpStage::backendReady)) {
    try {
      if (step.call) step.call();
      if (step.task) co_await step.task();
    } catch (...) {
      allRan = false;
      AppErrors::reportCaught(siteOf(step));
    }
  }
  if (allRan) startupState().consentApplied = true;
}

// The modules' steps of `stage` that need not be awaited: a failure is
// reported, and the others go on.
void runSteps(StartUpStage stage) {
  for (const ModuleStartUpStep& step : AppModules::startUpSteps(stage)) {
    try {
      if (step.call) step.call();
      if (step.task) fireAndForget(step.task(), siteOf(step));
    } catch (...) {
      AppErrors::reportCaught(siteOf(step));
    }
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
    if (state.preparationWindowOver) co_await runBackendReadySteps();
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

void runSignedInSteps(AccountSession* session) {
  if (!session || !session->isSignedIn()) return;
  auto& state = startupState();
  if (state.signedInStepsRanFor == session) return;
  state.signedInStepsRanFor = session;
  runSteps(StartUpStage::signedIn);
}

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

  // The features' own preparation first.
  std::vector<QCoro::Task<>> tasks;
  for (const ModuleStartUpStep& step : AppModules::startUpSteps(StartUpStage::prepare)) {
    try {
      if (step.call) step.call();
      if (step.task) tasks.push_back(swallowFailure(step.task(), siteOf(step)));
    } catch (...) {
      AppErrors::reportCaught(siteOf(step));
    }
  }
  WatchSyncService::setRequestHandler(handleWatchRequest);
  ChatDbFactory::selectDesktopSqlite();
  // Camera detection settings are the user's own since this build: older
  // ones that no user owns are never handed to anyone.
  AIConfigStorage::removeUnownedSettings();

  tasks.push_back(startBackendClient());
  tasks.push_back(swallowFailure(AppTheme::load(), QStringLiteral("startup.theme")));
  tasks.push_back(swallowFailure(LocaleController::instance().load(), QStringLiteral("startup.locale")));
  tasks.push_back(swallowFailure(LanguagePackService::instance().warmUp(), QStringLiteral("startup.language_packs")));
  tasks.push_back(swallowFailure(loadOnDeviceAiGate(), QStringLiteral("startup.on_device_ai")));
  co_await waitAllWithin(std::move(tasks), startupTaskWindow);

  auto& state = startupState();
  state.preparationWindowOver = true;
  if (state.backendReady) co_await runBackendReadySteps();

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
    // What the features do for each account that signs in (hosting again,
    // counting what waited from the start).
    QObject::connect(&AccountSession::events(), &AccountSessionEvents::began, &ConnectivityController::instance(),
                     [](AccountSession* session) { runSignedInSteps(session); });
    // A session restored at start-up began signed out and takes its user
    // later, or took it already while the first screen was drawn.
    QObject::connect(&AccountSession::events(), &AccountSessionEvents::userAdopted, &ConnectivityController::instance(),
                     [](AccountSession* session) { runSignedInSteps(session); });
    runSignedInSteps(AccountSession::currentIfAny());
    // The shell's own steps and the modules', by rank.
    std::vector<std::pair<int, std::function<void()>>> steps;
    steps.emplace_back(AppRanks::connectivityStart, [] {
      fireAndForget(ConnectivityController::instance().start(), QStringLiteral("connectivity.start"));
      QObject::connect(&ConnectivityController::instance(), &ChangeNotifier::changed, &ConnectivityController::instance(), [] {
        WatchSyncService::instance().syncConnectivity(connModeName(ConnectivityController::instance().mode()));
      });
    });
    steps.emplace_back(AppRanks::diagnosticsStart,
                       [] { fireAndForget(DiagnosticLogService::instance().init(), QStringLiteral("diagnostics.init")); });
    steps.emplace_back(AppRanks::locationStart, [] { UserLocationService::instance().initialize(); });
    steps.emplace_back(AppRanks::linksStart, [] { AppLinkService::instance().initialize(); });
    for (const ModuleStartUpStep& step : AppModules::startUpSteps(StartUpStage::background))
      steps.emplace_back(step.rank, [step] {
        if (step.call) step.call();
        if (step.task) fireAndForget(step.task(), siteOf(step));
      });
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, step] : steps) step();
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
  // The features' handlers, by rank; the messages' notifications among them.
  QList<std::pair<int, BackgroundPush>> handlers = AppModules::backgroundPushes();
  handlers.append({AppRanks::messagesPush, [](RemoteMessage m) -> QCoro::Task<bool> {
                     co_await DmsNotificationService::handleRemoteMessage(m);
                     co_return false;
                   }});
  std::stable_sort(handlers.begin(), handlers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rank, handle] : handlers) {
    const RemoteMessage copy = message;
    if (co_await handle(copy)) co_return;
  }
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
