#include "shell/navigation/app_route_table.h"

#include "core/widgets/dashboard/dashboard_shell.h"
#include "shell/navigation/my_app.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QList<NamedRoute>& routeTableEntries() {
  static const QList<NamedRoute> entries = {
    {QStringLiteral("/"), QStringLiteral("Splash")},
    {QStringLiteral("/login"), QStringLiteral("LoginScreen")},
    {QStringLiteral("/dashboard/adddevice"), QStringLiteral("AddDeviceScreen")},
    {QStringLiteral("/dashboard/adddevice/provision"), QStringLiteral("AddDeviceProvisionScreen")},
    {QStringLiteral("/dashboard/discover"), QStringLiteral("DiscoverDevicesScreen")},
    {QStringLiteral("/dashboard/diagnostics"), QStringLiteral("DeviceDiagnosticsScreen")},
    {QStringLiteral("/dashboard/contacts"), QStringLiteral("ContactsScreen")},
    {QStringLiteral("/dashboard/settings"), QStringLiteral("SettingsScreen")},
    {QStringLiteral("/dashboard/saved-networks"), QStringLiteral("SavedNetworksScreen")},
    {QStringLiteral("/dashboard/connected-apps"), QStringLiteral("ConnectedAppsScreen")},
    {QStringLiteral("/dashboard/ai-diagnostics"), QStringLiteral("AiDiagnosticsScreen")},
    {QStringLiteral("/oauth-consent"), QStringLiteral("OAuthConsentScreen")},
    {QStringLiteral("/dashboard/wallet"), QStringLiteral("WalletScreen")},
    {QStringLiteral("/dashboard/wallet/detail"), QStringLiteral("WalletDetailScreen")},
    {QStringLiteral("/dashboard/wallet/transfer"), QStringLiteral("WalletTransferScreen")},
    {QStringLiteral("/dashboard/wallet/topup"), QStringLiteral("WalletTopupScreen")},
    {QStringLiteral("/dashboard/wallet/topup/success"), QStringLiteral("WalletTopupSuccessScreen")},
    {QStringLiteral("/dashboard/wallet/topup/cancel"), QStringLiteral("WalletTopupCancelScreen")},
    {QStringLiteral("/dashboard/billing"), QStringLiteral("BillingScreen")},
    {QStringLiteral("/dashboard/company"), QStringLiteral("CompanyScreen")},
    {QStringLiteral("/dashboard/qov-agent"), QStringLiteral("QovAgentScreen")},
    {QStringLiteral("/dashboard/agent-relay"), QStringLiteral("AgentRelayScreen")},
    {QStringLiteral("/dashboard/camera"), QStringLiteral("CameraViewerScreen")},
    {QStringLiteral("/dashboard/reports"), QStringLiteral("ReportsScreen")},
    {QStringLiteral("/dashboard/energy"), QStringLiteral("EnergyScreen")},
    {QStringLiteral("/dashboard/phone-lines"), QStringLiteral("PhoneLinesScreen")},
    {QStringLiteral("/dashboard/temperature-logs"), QStringLiteral("TemperatureLogsScreen")},
    {QStringLiteral("/dashboard/support"), QStringLiteral("SupportScreen")},
    {QStringLiteral("/dashboard/support-code"), QStringLiteral("SupportAccessCodeScreen")},
    {QStringLiteral("/dashboard/support-console"), QStringLiteral("SupportConsoleScreen")},
    {QStringLiteral("/dashboard/support-call"), QStringLiteral("SupportCallLauncher")},
    {QStringLiteral("/dashboard/hub-logs"), QStringLiteral("HubLogsScreen")},
    {QStringLiteral("/dashboard/ir-logs"), QStringLiteral("IRLogsScreen")},
    {QStringLiteral("/dashboard/ir-actions"), QStringLiteral("IRActionsScreen")},
    {QStringLiteral("/dashboard/ir-settings"), QStringLiteral("IRDeviceSettingsScreen")},
    {QStringLiteral("/dashboard/ir"), QStringLiteral("IRDevicesScreen")},
    {QStringLiteral("/dashboard/location-tracking"), QStringLiteral("UserLocationMapScreen")},
    {QStringLiteral("/dashboard/messages/schedules"), QStringLiteral("MessageSchedulesScreen")},
    {QStringLiteral("/dashboard/messages/voice-note"), QStringLiteral("VoiceNoteRecorderScreen")},
    {QStringLiteral("/dashboard/messages/video-note"), QStringLiteral("VideoNoteRecorderScreen")},
    {QStringLiteral("/dashboard/messages/thread"), QStringLiteral("ChatThreadScreen")},
    {QStringLiteral("/dashboard/ai-rooms"), QStringLiteral("AiChatRoomsScreen")},
    {QStringLiteral("/dashboard/ai-room"), QStringLiteral("AiChatRoomScreen")},
    {QStringLiteral("/ai/calls"), QStringLiteral("AiCallsScreen")},
    {QStringLiteral("/ai/calls/settings"), QStringLiteral("AiCallsSettingsScreen")},
    {QStringLiteral("/dashboard/reminders"), QStringLiteral("RemindersScreen")},
    {QStringLiteral("/dashboard/configuration"), QStringLiteral("ConfigurationScreen")},
    {QStringLiteral("/dashboard/device-config"), QStringLiteral("DeviceConfigScreen")},
    {QStringLiteral("/dashboard/socket/add"), QStringLiteral("AddSocketScreen")},
    {QStringLiteral("/dashboard/configuration/socket/add"), QStringLiteral("AddSocketScreen")},
    {QStringLiteral("/dashboard/products"), QStringLiteral("ProductsScreen")},
    {QStringLiteral("/dashboard/product"), QStringLiteral("ProductDetailScreen")},
    {QStringLiteral("/dashboard/subscription"), QStringLiteral("AiSubscriptionScreen")},
    {QStringLiteral("/dashboard/account"), QStringLiteral("AccountScreen")},
    {QStringLiteral("/dashboard/sessions"), QStringLiteral("ActiveSessionsScreen")},
    {QStringLiteral("/dashboard/sharing"), QStringLiteral("SharingScreen")},
    {QStringLiteral("/dashboard/connections"), QStringLiteral("ConnectionsScreen")},
    {QStringLiteral("/dashboard/home-family"), QStringLiteral("HomeFamilyScreen")},
    {QStringLiteral("/dashboard/access-requests"), QStringLiteral("AccessRequestsScreen")},
    {QStringLiteral("/dashboard/access-audit"), QStringLiteral("AccessAuditScreen")},
    {QStringLiteral("/dashboard/whats-new"), QStringLiteral("WhatsNewScreen")},
    {QStringLiteral("/dashboard/logout"), QStringLiteral("LogoutScreen")},
    {QStringLiteral("/dashboard/upload"), QStringLiteral("UploadsScreen")},
    {QStringLiteral("/dashboard/ai-detector"), QStringLiteral("AiDetectorScreen")},
    {QStringLiteral("/dashboard/edge-ai"), QStringLiteral("EdgeAiScreen")},
    {QStringLiteral("/dashboard/shortcuts"), QStringLiteral("ShortcutsScreen")},
    {QStringLiteral("/dashboard/voice-control"), QStringLiteral("VoiceIotPage")},
    {QStringLiteral("/dashboard/cameras/addcamera"), QStringLiteral("AddCameraScreen")},
    {QStringLiteral("/dashboard/extension"), QStringLiteral("ExtensionDetailScreen")},
    {QStringLiteral("/dashboard/edit-device"), QStringLiteral("EditDeviceScreen")},
    {QStringLiteral("/dashboard/products/buy"), QStringLiteral("BuyProductsScreen")},
    {QStringLiteral("/dashboard/device-actions"), QStringLiteral("DeviceActionsScreen")},
    {QStringLiteral("/dashboard/actions"), QStringLiteral("DeviceActionsScreen")},
    {QStringLiteral("/dashboard/temperature-actions"), QStringLiteral("TemperatureActionsScreen")},
    {QStringLiteral("/dashboard/voicehub-logs"), QStringLiteral("VoiceHubLogsScreen")},
    {QStringLiteral("/dashboard/voicehub-actions"), QStringLiteral("VoiceHubActionsScreen")},
    {QStringLiteral("/dashboard/detector-logs"), QStringLiteral("DetectorLogsScreen")},
    {QStringLiteral("/dashboard/detector-actions"), QStringLiteral("DetectorActionsScreen")},
    {QStringLiteral("/dashboard/cover-control"), QStringLiteral("CoverControlScreen")},
    {QStringLiteral("/dashboard/cover-logs"), QStringLiteral("CoverLogsScreen")},
    {QStringLiteral("/dashboard/device-groups"), QStringLiteral("DeviceGroupsScreen")},
    {QStringLiteral("/privacy"), QStringLiteral("PrivacyScreen")},
    {QStringLiteral("/terms"), QStringLiteral("TermsScreen")},
    {QStringLiteral("/notification"), QStringLiteral("NotificationScreen")},
    {QStringLiteral("/products"), QStringLiteral("ProductsScreen")},
    {QStringLiteral("/my-product"), QStringLiteral("MyProductScreen")},
    {QStringLiteral("/add-device"), QStringLiteral("AddDeviceScreen")},
    {QStringLiteral("/contacts"), QStringLiteral("ContactsScreen")},
    {QStringLiteral("/settings"), QStringLiteral("SettingsScreen")},
    {QStringLiteral("/wallet"), QStringLiteral("WalletScreen")},
    {QStringLiteral("/billing"), QStringLiteral("BillingScreen")},
    {QStringLiteral("/cameras"), QStringLiteral("CamerasScreen")},
    {QStringLiteral("/camera"), QStringLiteral("CameraViewerScreen")},
    {QStringLiteral("/forgot-password"), QStringLiteral("ForgotPasswordScreen")},
    {QStringLiteral("/reset-password"), QStringLiteral("ResetPasswordScreen")},
    {QStringLiteral("/password/forgot-password"), QStringLiteral("ForgotPasswordScreen")},
    {QStringLiteral("/password/reset-password"), QStringLiteral("ResetPasswordScreen")},
    {QStringLiteral("/signup"), QStringLiteral("SignupScreen")},
    {QStringLiteral("/verify-code"), QStringLiteral("VerifyCodeScreen")},
  };
  return entries;
}

bool routeIsMapWithTrue(const QVariant& arguments, const char* key) {
  if (arguments.typeId() != QMetaType::QVariantMap) return false;
  const QVariant v = arguments.toMap().value(QLatin1String(key));
  return v.typeId() == QMetaType::Bool && v.toBool();
}

QString routeTextArgument(const QVariant& arguments) {
  return arguments.typeId() == QMetaType::QString ? arguments.toString() : QString();
}

// Path segments as a URI reader gives them: "/a/b/" has the segments a, b and "".
QStringList routePathSegments(const QUrl& uri) {
  QString path = uri.path(QUrl::FullyDecoded);
  if (path.isEmpty()) return {};
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return path.split(QLatin1Char('/'));
}

RouteTarget routePage(const QString& screen, RouteSettings settings, std::optional<QVariant> input = std::nullopt) {
  RouteTarget t;
  t.screen = screen;
  t.settings = std::move(settings);
  t.input = std::move(input);
  return t;
}

}  // namespace

const QList<NamedRoute>& AppRouteTable::namedRoutes() {
  static const QList<NamedRoute> routes = [] {
    QList<NamedRoute> out;
    auto add = [&out](const NamedRoute& r) {
      for (auto& existing : out) {
        if (existing.name == r.name) {
          existing = r;
          return;
        }
      }
      out.append(r);
    };
    for (const auto& r : MyApp::productRoutes()) add(r);
    for (const auto& r : routeTableEntries()) add(r);
    return out;
  }();
  return routes;
}

std::optional<RouteTarget> AppRouteTable::named(const RouteSettings& settings) {
  for (const auto& r : namedRoutes()) {
    if (r.name == settings.name) return routePage(r.screen, settings);
  }
  return std::nullopt;
}

RouteTarget AppRouteTable::fadeTab(const QString& initialTab, RouteSettings settings, bool instant) {
  RouteTarget t = routePage(QStringLiteral("DashboardShell"), std::move(settings), QVariant(initialTab));
  t.transition = instant ? RouteTransition::instant() : RouteTransition::fade();
  t.typeName = QStringLiteral("FadeTabRoute");
  return t;
}

std::optional<RouteTarget> AppRouteTable::generate(const RouteSettings& settings) {
  const QString& name = settings.name;
  const QVariant& args = settings.arguments;

  if (DashboardShell::tabRoutes().contains(name)) return fadeTab(name, settings, routeIsMapWithTrue(args, "callRestore"));

  const QUrl uri(name);
  const QStringList segments = routePathSegments(uri);
  const QString path = uri.path(QUrl::FullyDecoded);

  // Identifiers in the third segment. An empty one names nothing, so it
  // falls through to the dashboard home rather than opening a screen for "".
  if (segments.size() == 3 && segments[0] == QLatin1String("dashboard") && !segments[2].isEmpty()) {
    const QString& kind = segments[1];
    const QString& id = segments[2];
    if (kind == QLatin1String("wallet") && id != QLatin1String("detail") && id != QLatin1String("topup"))
      return routePage(QStringLiteral("WalletCurrencyScreen"), RouteSettings{name, id.toUpper()});
    if (kind == QLatin1String("camera"))
      return routePage(QStringLiteral("CameraViewerScreen"), RouteSettings{name, QVariantMap{{"cameraId", id}}});
    if (kind == QLatin1String("extension"))
      return routePage(QStringLiteral("ExtensionDetailScreen"), RouteSettings{name, QVariantMap{{"deviceId", id}}});
    if (kind == QLatin1String("ir"))
      return routePage(QStringLiteral("IRDeviceSettingsScreen"), RouteSettings{name, QVariantMap{{"irId", id}}});
    if (kind == QLatin1String("products"))
      return routePage(QStringLiteral("ProductDetailScreen"), RouteSettings{name, QVariantMap{{"productId", id}}});
  }

  if (name == QLatin1String("/verify")) {
    QVariantMap params;
    if (args.typeId() == QMetaType::QVariantMap) {
      const auto map = args.toMap();
      for (auto it = map.begin(); it != map.end(); ++it) params.insert(it.key(), it.value().isNull() ? QString() : it.value().toString());
    }
    return routePage(QStringLiteral("VerifyCodeScreen"), RouteSettings{QStringLiteral("/verify"), args}, QVariant(params));
  }

  // A consent link carries its parameters in the route name's query.
  if (path == QLatin1String("/oauth-consent")) return routePage(QStringLiteral("OAuthConsentScreen"), settings);

  if (path == QLatin1String("/qr-login")) {
    const QUrlQuery query(uri);
    const QString sid = query.hasQueryItem(QStringLiteral("sid"))
                            ? query.queryItemValue(QStringLiteral("sid"), QUrl::FullyDecoded)
                            : routeTextArgument(args);
    const QString id = sid.trimmed();
    return routePage(QStringLiteral("QrApproveLoginScreen"), RouteSettings{name, id}, QVariant(id));
  }

  if (segments.size() >= 2 && segments[0] == QLatin1String("dashboard") && segments[1] == QLatin1String("invite")) {
    // The token is split off before decoding: an encoded "/" stays inside it.
    const QStringList encoded = uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    const QString token = encoded.size() >= 4 ? QUrl::fromPercentEncoding(encoded[3].toUtf8()) : routeTextArgument(args);
    if (!token.isEmpty())
      return routePage(QStringLiteral("InvitationAcceptScreen"), RouteSettings{name, token}, QVariant(token));
  }

  return std::nullopt;
}

RouteTarget AppRouteTable::unknown(const RouteSettings&) {
  return fadeTab(QStringLiteral("/dashboard"), RouteSettings{QStringLiteral("/dashboard"), {}}, false);
}

RouteTarget AppRouteTable::resolve(const RouteSettings& settings) {
  if (auto t = named(settings)) return *t;
  if (auto t = generate(settings)) return *t;
  return unknown(settings);
}
