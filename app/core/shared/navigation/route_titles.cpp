#include "core/shared/navigation/route_titles.h"

#include "core/shared/navigation/nav_item.h"
#include "core/shared/navigation/orvane_nav_registry.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <QStringList>

namespace {

using Title = QString (AppLocalizations::*)() const;

const QHash<QString, Title>& routeTitleTable() {
  static const QHash<QString, Title> table = {
      {QStringLiteral("/dashboard"), &AppLocalizations::navDashboard},
      {QStringLiteral("/dashboard/devices"), &AppLocalizations::navDevices},
      {QStringLiteral("/dashboard/messages"), &AppLocalizations::navMessages},
      {QStringLiteral("/dashboard/cameras"), &AppLocalizations::navCameras},
      {QStringLiteral("/cameras"), &AppLocalizations::navCameras},
      {QStringLiteral("/dashboard/camera"), &AppLocalizations::navCameras},
      {QStringLiteral("/camera"), &AppLocalizations::navCameras},
      {QStringLiteral("/dashboard/cameras/addcamera"), &AppLocalizations::navCameras},
      {QStringLiteral("/dashboard/ai"), &AppLocalizations::coreNavAiHub},
      {QStringLiteral("/dashboard/ai-rooms"), &AppLocalizations::msgChatHistoryTitle},
      {QStringLiteral("/dashboard/configuration"), &AppLocalizations::coreNavConfiguration},
      {QStringLiteral("/dashboard/company"), &AppLocalizations::coreNavCompany},
      {QStringLiteral("/dashboard/subscription"), &AppLocalizations::coreNavSubscription},
      {QStringLiteral("/notification"), &AppLocalizations::commNotifTitle},
      {QStringLiteral("/dashboard/reminders"), &AppLocalizations::coreNavReminders},
      {QStringLiteral("/dashboard/location-tracking"), &AppLocalizations::coreNavLocation},
      {QStringLiteral("/dashboard/support"), &AppLocalizations::coreNavHelpSupport},
      {QStringLiteral("/dashboard/support-code"), &AppLocalizations::coreNavHelpSupport},
      {QStringLiteral("/dashboard/support-call"), &AppLocalizations::coreNavHelpSupport},
      {QStringLiteral("/dashboard/support-console"), &AppLocalizations::supportConsoleTitle},
      {QStringLiteral("/dashboard/account"), &AppLocalizations::coreNavAccount},
      {QStringLiteral("/dashboard/connections"), &AppLocalizations::coreNavConnections},
      {QStringLiteral("/dashboard/sharing"), &AppLocalizations::coreNavSharing},
      {QStringLiteral("/dashboard/home-family"), &AppLocalizations::coreNavHomeFamily},
      {QStringLiteral("/dashboard/access-requests"), &AppLocalizations::coreNavAccessRequests},
      {QStringLiteral("/dashboard/access-audit"), &AppLocalizations::coreNavAccessAudit},
      {QStringLiteral("/dashboard/sessions"), &AppLocalizations::coreNavSessions},
      {QStringLiteral("/dashboard/wallet"), &AppLocalizations::walletTitle},
      {QStringLiteral("/wallet"), &AppLocalizations::walletTitle},
      {QStringLiteral("/dashboard/wallet/detail"), &AppLocalizations::walletTitle},
      {QStringLiteral("/dashboard/wallet/transfer"), &AppLocalizations::walletTransferTitle},
      {QStringLiteral("/dashboard/wallet/topup"), &AppLocalizations::walletTopUpTitle},
      {QStringLiteral("/dashboard/wallet/topup/success"), &AppLocalizations::walletTopUpSuccessTitle},
      {QStringLiteral("/dashboard/wallet/topup/cancel"), &AppLocalizations::walletTopUpCancelTitle},
      {QStringLiteral("/dashboard/billing"), &AppLocalizations::billingTitle},
      {QStringLiteral("/billing"), &AppLocalizations::billingTitle},
      {QStringLiteral("/dashboard/settings"), &AppLocalizations::navSettings},
      {QStringLiteral("/settings"), &AppLocalizations::navSettings},
      {QStringLiteral("/dashboard/saved-networks"), &AppLocalizations::settingsSavedWifiLabel},
      {QStringLiteral("/dashboard/connected-apps"), &AppLocalizations::settingsConnectedAppsLabel},
      {QStringLiteral("/dashboard/phone-lines"), &AppLocalizations::settingsPhoneLinesLabel},
      {QStringLiteral("/dashboard/ai-diagnostics"), &AppLocalizations::settingsAiDiagnosticsTitle},
      {QStringLiteral("/dashboard/ai-detector"), &AppLocalizations::aiDetectorTitle},
      {QStringLiteral("/dashboard/upload"), &AppLocalizations::coreUploadsTitle},
      {QStringLiteral("/dashboard/contacts"), &AppLocalizations::commConnContactsTitle},
      {QStringLiteral("/contacts"), &AppLocalizations::commConnContactsTitle},
      {QStringLiteral("/dashboard/agent-relay"), &AppLocalizations::commRelayScreenTitle},
      {QStringLiteral("/ai/calls"), &AppLocalizations::aiCallsTitle},
      {QStringLiteral("/ai/calls/settings"), &AppLocalizations::aiCallsTitle},
      {QStringLiteral("/dashboard/reports"), &AppLocalizations::coreNavReports},
      {QStringLiteral("/dashboard/temperature-logs"), &AppLocalizations::coreNavTemperatureLog},
      {QStringLiteral("/dashboard/ir-logs"), &AppLocalizations::coreNavIrLog},
      {QStringLiteral("/dashboard/whats-new"), &AppLocalizations::coreNavWhatsNew},
      {QStringLiteral("/dashboard/messages/schedules"), &AppLocalizations::msgScheduleTitle},
      {QStringLiteral("/dashboard/products"), &AppLocalizations::extProductsTitle},
      {QStringLiteral("/products"), &AppLocalizations::extProductsTitle},
      {QStringLiteral("/dashboard/product"), &AppLocalizations::extProductsTitle},
      {QStringLiteral("/my-product"), &AppLocalizations::extProductsTitle},
      {QStringLiteral("/dashboard/products/buy"), &AppLocalizations::extProductsBuyTitle},
      {QStringLiteral("/dashboard/invite"), &AppLocalizations::commShareInvitationTitle},
      {QStringLiteral("/privacy"), &AppLocalizations::settingsPrivacySection},
  };
  return table;
}

}  // namespace

std::optional<QString> RouteTitles::of(const AppLocalizations& texts, const QString& route) {
  const QString path = route.section(QLatin1Char('?'), 0, 0);
  const auto& table = routeTitleTable();
  if (const auto it = table.constFind(path); it != table.constEnd()) return (texts.*it.value())();
  // A route that names one item of a section: "/dashboard/wallet/eur".
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.size() == 3 && segments.first() == QLatin1String("dashboard")) {
    if (segments.at(1) == QLatin1String("wallet")) return texts.walletCurrencyTitle(segments.at(2).toUpper());
    if (const auto it = table.constFind(QStringLiteral("/dashboard/") + segments.at(1)); it != table.constEnd())
      return (texts.*it.value())();
  }
  return std::nullopt;
}

QString RouteTitles::ofDestination(const AppLocalizations& texts, const NavItem& item) {
  using T = AppLocalizations;
  static const QHash<QString, Title> barTitles = {
      {QStringLiteral("/dashboard"), &T::navDashboard},
      {QStringLiteral("/dashboard/company"), &T::coreNavCompany},
      {QStringLiteral("/dashboard/devices"), &T::navDevices},
      {QStringLiteral("/dashboard/messages"), &T::navMessages},
      {QStringLiteral("/dashboard/ai-room"), &T::localAiChatTitle},
      {QStringLiteral("/dashboard/configuration"), &T::coreNavConfiguration},
      {QStringLiteral("/dashboard/reminders"), &T::coreNavReminders},
      {QStringLiteral("/dashboard/reports"), &T::coreNavReports},
  };
  if (const auto own = barTitles.constFind(item.route); own != barTitles.constEnd()) return (texts.*own.value())();
  if (std::optional<QString> shown = OrvaneNavTitles::route(texts, item.route)) return *shown;
  return of(texts, item.route).value_or(item.label);
}
