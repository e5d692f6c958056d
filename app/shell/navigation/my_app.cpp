#include "shell/navigation/my_app.h"

#include "core/config/app_config.h"
#include "core/di/app_modules.h"
#include "core/design_system/halvix_accessible.h"
#include "core/i18n/app_localization_scope.h"
#include "core/services/app_lock/app_lock_gate.h"
#include "core/shared/navigation/app_layer.h"
#include "core/widgets/ai/qov_ai_glow_overlay.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/keyboard_dismisser.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "core/shared/navigation/navigator.h"
#include "shell/links/app_link_service.h"
#include "shell/navigation/shell_design_ports.h"
#include "shell/startup/app_startup.h"
#include "shell/startup/splash_screen.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/services/storage/secure_store_hold.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/app_error_screen.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "core/theme/app_theme_root.h"
#include "core/widgets/dashboard/dashboard_shell.h"

#include <QList>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <utility>

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("my-app"));
  // In the program's window the first frame is drawn before the keyring is
  // opened: whatever asks it meanwhile (the session check, the app lock, the
  // call layer) waits until then.
  const bool holdKeyring = startupState().firstScreenInWindow;
  if (holdKeyring) SecureStoreHold::hold();
  QString title = AppConfig::current().displayName;
  setWindowTitle(title.isEmpty() ? QStringLiteral("Halvix") : title);

  // The theme host restyles every component in place on a theme change;
  // the text scope tells screens to re-apply their texts on a locale or
  // pack change.
  m_themeRoot = new AppThemeRoot(this);
  m_themeRoot->start();
  AppLocalizationScope::instance();
  ShellDesignPorts::install();
  // Names, roles and the keyboard's focus ring for every screen.
  HalvixAccessibility::install();

  AppRoutes::setScreenBuilder(QStringLiteral("Splash"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SplashScreen; });
  DashboardShell::registerRoute();
  // Every feature's screens and tabs.
  AppModules::registerScreens();

  m_navigator = new Navigator;
  m_navigator->setRouteFactory([](const RouteSettings& settings) -> std::unique_ptr<Route> {
    if (auto target = AppRouteTable::named(settings)) return AppRoutes::build(*target);
    if (auto target = AppRouteTable::generate(settings)) return AppRoutes::build(*target);
    return nullptr;
  });
  m_navigator->setUnknownRouteFactory(
      [](const RouteSettings& settings) { return AppRoutes::build(AppRouteTable::unknown(settings)); });
  m_navigator->addObserver(std::make_unique<LoggingNavigatorObserver>());
  m_navigator->addObserver(std::make_unique<KeyboardDismissOnNavigate>());
  m_navigator->addObserver(std::make_unique<CrashReportNavigatorObserver>());

  const QStringList names = layerNames();
  QWidget* inner = m_navigator;
  for (auto it = names.rbegin(); it != names.rend(); ++it) inner = new AppLayer(*it, inner);
  m_layers = new KeyboardDismisser(inner, this);
  AppLockGate::attach();
  QovAiGlowOverlay::attach();
  for (const ModuleLayer& layer : AppModules::layers()) layer.attach();

  AppNavigator::setKey(m_navigator);
  QPointer<Navigator> nav = m_navigator;
  AppErrorNavigation::global() = AppErrorNavigation{
      [nav] { return nav && nav->canPop(); },
      [nav] {
        if (nav) nav->pop();
      },
      [] { AppNavigator::goRoot(QStringLiteral("/dashboard")); }};
  m_messenger = new InWindowMessenger(this);
  MessageService::setMessenger(m_messenger);
  FrameCallbacks::instance().setFrameSource(this);
  if (holdKeyring) FrameCallbacks::instance().addAfterFirstFrame([] { SecureStoreHold::release(); });
  // With nothing saved there is nothing for the splash to decide: the
  // sign-in screen is the first route, and held links replay over it.
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none) {
    m_navigator->pushNamed(QStringLiteral("/login"));
    AppLinkService::instance().markAppReady();
  } else {
    m_navigator->pushNamed(QStringLiteral("/"));
  }

  QTimer::singleShot(0, this, [this] { Q_EMIT firstFrameReady(); });
}

MyApp::~MyApp() {
  // Gone before its first frame: nothing waits for that frame any more.
  if (startupState().firstScreenInWindow) SecureStoreHold::release();
  if (AppNavigator::key() == m_navigator) {
    AppNavigator::setKey(nullptr);
    AppErrorNavigation::global() = {};
  }
  if (MessageService::messenger() == m_messenger) MessageService::setMessenger(nullptr);
}

const QList<NamedRoute>& MyApp::productRoutes() {
  static const QList<NamedRoute> none;
  return none;
}

QStringList MyApp::layerNames() {
  // "snack-bar-band" holds the pages, and a message floats at its foot: above
  // the bands of the features' layers outside it (the screened call's
  // band, which the pages end above).
  QList<std::pair<int, QString>> layers{{AppRanks::appLockLayer, QStringLiteral("app-lock-gate")},
                                        {AppRanks::snackBarLayer, QStringLiteral("snack-bar-band")},
                                        {AppRanks::aiGlowLayer, QStringLiteral("ai-glow-overlay")},
                                        {AppRanks::pageAssistLayer, QStringLiteral("page-assist")}};
  for (const ModuleLayer& layer : AppModules::layers()) layers.append({layer.rank, layer.name});
  std::stable_sort(layers.begin(), layers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList names;
  for (const auto& [rank, name] : layers) names << name;
  return names;
}

void MyApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_layers) m_layers->setGeometry(rect());
}
