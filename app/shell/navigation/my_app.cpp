#include "shell/navigation/my_app.h"
#include "features/ai_calls/presentation/widgets/ai_screening_host.h"

#include "core/config/app_config.h"
#include "core/design_system/halvix_accessible.h"
#include "core/i18n/app_localization_scope.h"
#include "core/services/app_lock/app_lock_gate.h"
#include "features/calls/presentation/widgets/floating_call_pip.h"
#include "features/calls/presentation/widgets/global_call_overlay.h"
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
#include "features/calls/presentation/widgets/remote_control_overlay.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/ai_chat/presentation/screens/ai_chat_room_screen.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "features/ai_hub/ai_hub_screen.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"
#include "features/qov_agent/presentation/screens/qov_agent_screen.h"
#include "features/agent_relay/presentation/screens/agent_relay_screen.h"
#include "features/ai_calls/presentation/screens/ai_calls_screen.h"
#include "features/ai_calls/presentation/screens/ai_calls_settings_screen.h"
#include "features/ai_models/presentation/screens/ai_detector_screen.h"
#include "features/cameras/presentation/screens/camera_capture_screen.h"
#include "features/misc/presentation/screens/uploads_screen.h"
#include "features/products/presentation/screens/products_screens.h"
#include "features/ai_studio/presentation/screens/ai_chat_rooms_screen.h"
#include "features/auth/presentation/screens/forgot_reset_screens.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/login_two_factor_screen.h"
#include "features/auth/presentation/screens/logout_screen.h"
#include "features/auth/presentation/screens/oauth_consent_screen.h"
#include "features/auth/presentation/screens/qr_approve_login_screen.h"
#include "features/auth/presentation/screens/signup_verify_screens.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "features/cameras/presentation/screens/cameras_add_screen.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/edge_ai/voice_iot/voice_iot_page.h"
#include "features/device_groups/presentation/screens/device_groups_screen.h"
#include "features/devices/presentation/screens/add_device_provision_screen.h"
#include "features/sharing/presentation/screens/access_audit_screen.h"
#include "features/sharing/presentation/screens/access_requests_screen.h"
#include "features/sharing/presentation/screens/home_family_screen.h"
#include "features/sharing/presentation/screens/sharing_screen.h"
#include "features/sharing/presentation/screens/invitation_accept_screen.h"
#include "features/devices/presentation/screens/add_device_screen.h"
#include "features/devices/presentation/screens/add_socket_screen.h"
#include "features/devices/presentation/screens/cover_control_screen.h"
#include "features/devices/presentation/screens/cover_logs_screen.h"
#include "features/devices/presentation/screens/detector_logs_screen.h"
#include "features/devices/presentation/screens/detector_actions_screen.h"
#include "features/devices/presentation/screens/device_actions_screen.h"
#include "features/devices/presentation/screens/device_config_screen.h"
#include "features/devices/presentation/screens/devices_screen.h"
#include "features/devices/presentation/screens/hub_logs_screen.h"
#include "features/devices/presentation/screens/ir_actions_screen.h"
#include "features/devices/presentation/screens/ir_device_settings_screen.h"
#include "features/devices/presentation/screens/ir_devices_screen.h"
#include "features/devices/presentation/screens/ir_logs_screen.h"
#include "features/devices/presentation/screens/temperature_actions_screen.h"
#include "features/devices/presentation/screens/temperature_logs_screen.h"
#include "features/devices/presentation/screens/voice_hub_actions_screen.h"
#include "features/devices/presentation/screens/voice_hub_logs_screen.h"
#include "features/energy/presentation/screens/energy_screen.h"
#include "features/phone_lines/presentation/screens/phone_lines_screen.h"
#include "features/support_console/presentation/screens/support_console_screen.h"
#include "features/company/presentation/screens/company_screen.h"
#include "features/hubs/presentation/screens/hub_switcher_screen.h"
#include "features/local_ai/presentation/edge_ai_screen.h"
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/presentation/screens/chat_organisation_routes.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/screens/group_chat_screen.h"
#include "features/messages/presentation/screens/message_screens_routes.h"
#include "features/messages/presentation/screens/video_note_recorder_screen.h"
#include "features/messages/presentation/screens/voice_note_recorder_screen.h"
#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"
#include "features/provisioning/presentation/screens/discover_devices_screen.h"
#include "features/settings/presentation/screens/nav_customize_screen.h"
#include "features/privacy/presentation/screens/blocked_users_screen.h"
#include "features/support/presentation/screens/support_screen.h"
#include "features/notifications/presentation/screens/notification_screen.h"
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"
#include "features/misc/presentation/screens/edit_device_screen.h"
#include "features/misc/presentation/screens/legal_screens.h"
#include "features/misc/presentation/screens/whats_new_screen.h"
#include "features/reminders/presentation/screens/reminders_screen.h"
#include "features/settings/presentation/screens/ai_subscription_screen.h"
#include "features/wallet/presentation/screens/billing_screen.h"
#include "features/wallet/presentation/screens/wallet_currency_screen.h"
#include "features/wallet/presentation/screens/wallet_detail_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_cancel_screen.h"
#include "features/wallet/presentation/screens/wallet_transfer_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_success_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/screens/call_ringtone_screen.h"
#include "features/settings/presentation/screens/chat_auto_download_screen.h"
#include "features/settings/presentation/screens/clear_cache_screen.h"
#include "features/settings/presentation/screens/configuration_screen.h"
#include "features/settings/presentation/screens/ai_connectors_screen.h"
#include "features/settings/presentation/screens/connected_apps_screen.h"
#include "features/settings/presentation/screens/mcp_access_screen.h"
#include "features/settings/presentation/screens/saved_networks_screen.h"
#include "features/settings/presentation/screens/user_mcp_servers_screen.h"
#include "features/sessions/presentation/screens/active_sessions_screen.h"
#include "features/support/presentation/screens/support_access_code_screen.h"
#include "features/support_consent/presentation/screens/member_support_access_screen.h"
#include "features/settings/presentation/screens/account_screen.h"
#include "features/settings/presentation/screens/two_factor_screen.h"
#include "features/settings/presentation/screens/passkey_screen.h"
#include "features/privacy/presentation/screens/delete_account_screen.h"
#include "features/settings/presentation/screens/setup_ai_screen.h"
#include "features/shortcuts/presentation/shortcuts_screen.h"
#include "features/ai_usage/presentation/ai_usage_screen.h"
#include "features/sharing/presentation/screens/share_to_user_screen.h"
#include "features/connections/presentation/screens/connections_screen.h"
#include "features/connections/presentation/screens/contacts_screen.h"
#include "features/extension/presentation/screens/extension_detail_screen.h"
#include "features/reports/presentation/screens/reports_screen.h"
#include "features/location/presentation/screens/user_location_map_screen.h"

#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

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
  LoginScreen::registerRoute();
  SignupScreen::registerRoutes();
  ForgotPasswordScreen::registerRoutes();
  LoginTwoFactorScreen::registerRoute();
  QrApproveLoginScreen::registerRoute();
  OAuthConsentScreen::registerRoute();
  LogoutScreen::registerRoute();
  DashboardShell::registerRoute();
  // Covers and infrared remotes.
  CoverControlScreen::registerRoute();
  IRDevicesScreen::registerRoute();
  IRDeviceSettingsScreen::registerRoute();
  DeviceActionsScreen::registerRoute();
  IRActionsScreen::registerRoute();
  DetectorActionsScreen::registerRoute();
  TemperatureActionsScreen::registerRoute();
  VoiceHubActionsScreen::registerRoute();
  EnergyScreen::registerRoute();
  SupportScreen::registerRoute();
  PhoneLinesScreen::registerRoute();
  SupportConsoleScreen::registerRoute();
  CompanyScreen::registerRoute();
  // Device logs.
  HubLogsScreen::registerRoute();
  IRLogsScreen::registerRoute();
  DetectorLogsScreen::registerRoute();
  CoverLogsScreen::registerRoute();
  VoiceHubLogsScreen::registerRoute();
  TemperatureLogsScreen::registerRoute();
  DeviceConfigScreen::registerRoute();
  DeviceDiagnosticsScreen::registerRoute();
  DiscoverDevicesScreen::registerRoute();
  DeviceGroupsScreen::registerRoute();
  AiChatRoomScreen::registerRoute();
  AiChatRoomsScreen::registerRoute();
  AiCallsScreen::registerRoute();
  AiDetectorScreen::registerRoute();
  UploadsScreen::registerRoute();
  UploadsScreen::setCameraStill([](Navigator& nav) { return CameraCaptureScreen::pick(nav, true); });
  AiCallsSettingsScreen::registerRoute();
  AddDeviceScreen::registerRoute();
  AddDeviceProvisionScreen::registerRoute();
  AddSocketScreen::registerRoute();
  DevicesScreen::registerTab();
  MessagesHomeScreen::registerTab();
  CamerasScreen::registerRoutes();
  CameraViewerPage::registerRoutes();
  AddCameraScreen::registerRoutes();
  VoiceNoteRecorderScreen::registerRoute();
  VideoNoteRecorderScreen::registerRoute();
  ChatThreadScreen::registerRoute();
  GroupChatScreen::registerRoutes();
  MessageScreens::registerRoutes();
  ChatOrganisationRoutes::registerRoutes();
  DashboardScreen::registerAsHomeTab();
  ShortcutsScreen::registerRoute();
  VoiceIotPage::registerRoute();
  AiProviderScreen::registerRoute();
  qov_agent::QovAgentScreen::registerRoute();
  AgentRelayScreen::registerRoute();
  AiHostScreen::registerRoute();
  localai::EdgeAiScreen::registerRoute();
  localai::ModelPickerScreen::registerRoute();
  HubSwitcherScreen::registerEntry();
  SettingsScreen::registerRoute();
  CallRingtoneScreen::registerRoute();
  ChatAutoDownloadScreen::registerRoute();
  ClearCacheScreen::registerRoute();
  ConfigurationScreen::registerRoute();
  SavedNetworksScreen::registerRoute();
  AiConnectorsScreen::registerRoute();
  ConnectedAppsScreen::registerRoute();
  McpAccessScreen::registerRoute();
  UserMcpServersScreen::registerRoute();
  ActiveSessionsScreen::registerRoute();
  SupportAccessCodeScreen::registerRoute();
  MemberSupportAccessScreen::registerRoute();
  AccountScreen::registerRoute();
  TwoFactorScreen::registerRoute();
  PasskeyScreen::registerRoute();
  DeleteAccountScreen::registerRoute();
  NavCustomizeScreen::registerRoute();
  WhatLeavesMyHomeScreen::registerRoute();
  BlockedUsersScreen::registerRoute();
  NotificationScreen::registerRoute();
  AiHubScreen::registerRoute();
  SetupAiScreen::registerRoutes();
  ai_usage::AiUsageScreen::registerRoute();
  AiSubscriptionScreen::registerRoute();
  WalletScreen::registerRoute();
  WalletDetailScreen::registerRoute();
  WalletCurrencyScreen::registerRoute();
  WalletTopupScreen::registerRoute();
  WalletTopupSuccessScreen::registerRoute();
  WalletTopupCancelScreen::registerRoute();
  WalletTransferScreen::registerRoute();
  BillingScreen::registerRoute();
  AccessRequestsScreen::registerRoute();
  AccessAuditScreen::registerRoute();
  InvitationAcceptScreen::registerRoute();
  HomeFamilyScreen::registerRoute();
  SharingScreen::registerRoute();
  ShareToUserScreen::registerRoute();
  ConnectionsScreen::registerRoute();
  ContactsScreen::registerRoute();
  ReportsScreen::registerRoute();
  UserLocationMapScreen::registerRoute();
  ExtensionDetailScreen::registerRoute();
  // Reminders and the static pages.
  RemindersScreen::registerRoute();
  PrivacyScreen::registerRoute();
  TermsScreen::registerRoute();
  WhatsNewScreen::registerRoute();
  EditDeviceScreen::registerRoute();
  ProductsScreen::registerRoutes();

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

  const QStringList& names = layerNames();
  QWidget* inner = m_navigator;
  for (auto it = names.rbegin(); it != names.rend(); ++it) inner = new AppLayer(*it, inner);
  m_layers = new KeyboardDismisser(inner, this);
  AppLockGate::attach();
  RemoteControlOverlay::attach();
  QovAiGlowOverlay::attach();
  AiScreeningHost::attach();
  FloatingCallPiP::attach();
  GlobalCallOverlay::attach();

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

const QStringList& MyApp::layerNames() {
  static const QStringList names = {QStringLiteral("app-lock-gate"),          QStringLiteral("floating-call-pip"),
                                    QStringLiteral("global-call-overlay"),    QStringLiteral("remote-control-overlay"),
                                    QStringLiteral("ai-call-screening-host"), QStringLiteral("ai-glow-overlay"),
                                    QStringLiteral("page-assist")};
  return names;
}

void MyApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_layers) m_layers->setGeometry(rect());
}
