/*
 * Turns a route name into a title by way of translation keys. of() drops the query, looks the
 * whole path up in one table, and only then tries to read the path as an item under a dashboard
 * section. ofDestination() puts two sources ahead of that: a small table of its own and the orvane
 * titles. Both tables hold keys and not finished text, so the same entry serves whichever language
 * the caller's AppLocalizations carries.
 */
#include "core/shared/navigation/route_titles.h"

#include "core/shared/navigation/nav_item.h"
#include "core/shared/navigation/orvane_nav_registry.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/billing.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/core.h"
#include "l10n/keys/ext.h"
#include "l10n/keys/local.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/support.h"
#include "l10n/keys/wallet.h"

#include <QHash>
#include <QStringList>

namespace {

using Title = tx::Key<>;

// Built once, on the first call, and shared by all later lookups. Keys are full paths without a
// query, matched exactly and with regard to case, so an alias such as "/wallet" beside
// "/dashboard/wallet" needs a row of its own. A path of four segments, like
// "/dashboard/wallet/topup/success", has a title only if it is listed here, because the fallback
// in of() takes exactly three.
const QHash<QString, Title>& routeTitleTable() {
  static const QHash<QString, Title> table = {
      {QStringLiteral("/dashboard"), tx::navDashboard},
      {QStringLiteral("/dashboard/devices"), tx::navDevices},
      {QStringLiteral("/dashboard/messages"), tx::navMessages},
      {QStringLiteral("/dashboard/cameras"), tx::navCameras},
      {QStringLiteral("/cameras"), tx::navCameras},
      {QStringLiteral("/dashboard/camera"), tx::navCameras},
      {QStringLiteral("/camera"), tx::navCameras},
      {QStringLiteral("/dashboard/cameras/addcamera"), tx::navCameras},
      {QStringLiteral("/dashboard/ai"), tx::coreNavAiHub},
      {QStringLiteral("/dashboard/ai-rooms"), tx::msgChatHistoryTitle},
      {QStringLiteral("/dashboard/configuration"), tx::coreNavConfiguration},
      {QStringLiteral("/dashboard/company"), tx::coreNavCompany},
      {QStringLiteral("/dashboard/subscription"), tx::coreNavSubscription},
      {QStringLiteral("/notification"), tx::commNotifTitle},
      {QStringLiteral("/dashboard/reminders"), tx::coreNavReminders},
      {QStringLiteral("/dashboard/location-tracking"), tx::coreNavLocation},
      {QStringLiteral("/dashboard/support"), tx::coreNavHelpSupport},
      {QStringLiteral("/dashboard/support-code"), tx::coreNavHelpSupport},
      {QStringLiteral("/dashboard/support-call"), tx::coreNavHelpSupport},
      {QStringLiteral("/dashboard/support-console"), tx::supportConsoleTitle},
      {QStringLiteral("/dashboard/account"), tx::coreNavAccount},
      {QStringLiteral("/dashboard/connections"), tx::coreNavConnections},
      {QStringLiteral("/dashboard/sharing"), tx::coreNavSharing},
      {QStringLiteral("/dashboard/home-family"), tx::coreNavHomeFamily},
      {QStringLiteral("/dashboard/access-requests"), tx::coreNavAccessRequests},
      {QStringLiteral("/dashboard/access-audit"), tx::coreNavAccessAudit},
      {QStringLiteral("/dashboard/sessions"), tx::coreNavSessions},
      {QStringLiteral("/dashboard/wallet"), tx::walletTitle},
      {QStringLiteral("/wallet"), tx::walletTitle},
      {QStringLiteral("/dashboard/wallet/detail"), tx::walletTitle},
      {QStringLiteral("/dashboard/wallet/transfer"), tx::walletTransferTitle},
      {QStringLiteral("/dashboard/wallet/topup"), tx::walletTopUpTitle},
      {QStringLiteral("/dashboard/wallet/topup/success"), tx::walletTopUpSuccessTitle},
      {QStringLiteral("/dashboard/wallet/topup/cancel"), tx::walletTopUpCancelTitle},
      {QStringLiteral("/dashboard/billing"), tx::billingTitle},
      {QStringLiteral("/billing"), tx::billingTitle},
      {QStringLiteral("/dashboard/settings"), tx::navSettings},
      {QStringLiteral("/settings"), tx::navSettings},
      {QStringLiteral("/dashboard/saved-networks"), tx::settingsSavedWifiLabel},
      {QStringLiteral("/dashboard/connected-apps"), tx::settingsConnectedAppsLabel},
      {QStringLiteral("/dashboard/phone-lines"), tx::settingsPhoneLinesLabel},
      {QStringLiteral("/dashboard/ai-diagnostics"), tx::settingsAiDiagnosticsTitle},
      {QStringLiteral("/dashboard/ai-detector"), tx::aiDetectorTitle},
      {QStringLiteral("/dashboard/upload"), tx::coreUploadsTitle},
      {QStringLiteral("/dashboard/contacts"), tx::commConnContactsTitle},
      {QStringLiteral("/contacts"), tx::commConnContactsTitle},
      {QStringLiteral("/dashboard/agent-relay"), tx::commRelayScreenTitle},
      {QStringLiteral("/ai/calls"), tx::aiCallsTitle},
      {QStringLiteral("/ai/calls/settings"), tx::aiCallsTitle},
      {QStringLiteral("/dashboard/reports"), tx::coreNavReports},
      {QStringLiteral("/dashboard/temperature-logs"), tx::coreNavTemperatureLog},
      {QStringLiteral("/dashboard/ir-logs"), tx::coreNavIrLog},
      {QStringLiteral("/dashboard/whats-new"), tx::coreNavWhatsNew},
      {QStringLiteral("/dashboard/messages/schedules"), tx::msgScheduleTitle},
      {QStringLiteral("/dashboard/products"), tx::extProductsTitle},
      {QStringLiteral("/products"), tx::extProductsTitle},
      {QStringLiteral("/dashboard/product"), tx::extProductsTitle},
      {QStringLiteral("/my-product"), tx::extProductsTitle},
      {QStringLiteral("/dashboard/products/buy"), tx::extProductsBuyTitle},
      {QStringLiteral("/dashboard/invite"), tx::commShareInvitationTitle},
      {QStringLiteral("/privacy"), tx::settingsPrivacySection},
  };
  return table;
}

}  // namespace

std::optional<QString> RouteTitles::of(const AppLocalizations& texts, const QString& route) {
  // The table has no queries in its keys: "/dashboard/wallet?tab=1" has to become
  // "/dashboard/wallet" before it can match.
  const QString path = route.section(QLatin1Char('?'), 0, 0);
  const auto& table = routeTitleTable();
  // The exact match must come before the split below. "/dashboard/wallet/transfer" also has three
  // segments, and without this step it would be titled as a currency called "TRANSFER".
  if (const auto it = table.constFind(path); it != table.constEnd()) return texts.text(it.value());
  // A route that names one item of a section: "/dashboard/wallet/eur".
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Empty parts were skipped, so the leading slash adds no segment and a trailing one does no
  // harm: "/dashboard/wallet/eur/" still counts three. "/wallet/eur" counts two and gets no title,
  // although "/wallet" alone has one.
  if (segments.size() == 3 && segments.first() == QLatin1String("dashboard")) {
    // The wallet puts its item into the title: "eur" is passed on as "EUR". Nothing here checks
    // that the segment is a known currency.
    if (segments.at(1) == QLatin1String("wallet")) return texts.text(tx::walletCurrencyTitle, segments.at(2).toUpper());
    // Other items borrow the title of their section: "/dashboard/devices/42" is looked up again as
    // "/dashboard/devices". If the section is not in the table either, the result is empty and the
    // caller picks the fallback.
    if (const auto it = table.constFind(QStringLiteral("/dashboard/") + segments.at(1)); it != table.constEnd())
      return texts.text(it.value());
  }
  return std::nullopt;
}

QString RouteTitles::ofDestination(const AppLocalizations& texts, const NavItem& item) {
  // These win over both other sources, so a change to the page table alone does not rename a
  // destination listed here. "/dashboard/ai-room" has no row in the page table, so this one is
  // what names it ahead of the orvane titles.
  static const QHash<QString, Title> barTitles = {
      {QStringLiteral("/dashboard"), tx::navDashboard},
      {QStringLiteral("/dashboard/company"), tx::coreNavCompany},
      {QStringLiteral("/dashboard/devices"), tx::navDevices},
      {QStringLiteral("/dashboard/messages"), tx::navMessages},
      {QStringLiteral("/dashboard/ai-room"), tx::localAiChatTitle},
      {QStringLiteral("/dashboard/configuration"), tx::coreNavConfiguration},
      {QStringLiteral("/dashboard/reminders"), tx::coreNavReminders},
      {QStringLiteral("/dashboard/reports"), tx::coreNavReports},
  };
  // item.route is compared as it stands; a query is cut off only later, inside of().
  if (const auto own = barTitles.constFind(item.route); own != barTitles.constEnd()) return texts.text(own.value());
  if (std::optional<QString> shown = OrvaneNavTitles::route(texts, item.route)) return *shown;
  // Last in the order, so a caller gets the item's own untranslated label when no source knows the
  // route.
  return of(texts, item.route).value_or(item.label);
}
