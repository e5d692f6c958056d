/*
 * Builds the company edition's navigation as fixed tables that are filled on first use and then
 * shared for the life of the program. The section list is the source for lookups by id and for the
 * pin list, which picks its items out of it by route. A second pair of tables maps routes and
 * section ids to functions that produce a title in the language of the texts passed in. The two
 * sides are joined only by equal strings, so a route or id changed in one has to change in the
 * other.
 */
#include "core/shared/navigation/orvane_nav_registry.h"

#include "l10n/keys/comm.h"
#include "l10n/keys/core.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/orvane.h"
#include "l10n/keys/settings.h"

#include <QHash>

#include <functional>

namespace {
// One icon name gives both variants: "people" becomes "people_outlined" in the third field and
// stays "people" in the fourth. The label is read as UTF-8 and may hold any letters, while route
// and icon are limited to Latin-1.
NavItem orvaneItem(const char* route, const char* label, const char* icon) {
  const QString name = QString::fromLatin1(icon);
  return NavItem{QString::fromLatin1(route), QString::fromUtf8(label), name + QStringLiteral("_outlined"), name};
}

using OrvaneTitle = std::function<QString(const AppLocalizations&)>;

// Holds functions instead of finished strings, so the table can be built once and still follow a
// change of language. Each route in sections() has an entry here; a new item needs one too, or its
// title lookup returns nullopt.
const QHash<QString, OrvaneTitle>& orvaneRouteTitles() {
  static const QHash<QString, OrvaneTitle> titles = {
      {QStringLiteral("/orvane/company/people"), tx::orvanePeopleTitle},
      {QStringLiteral("/orvane/company/spaces"), tx::orvaneSpacesTitle},
      {QStringLiteral("/orvane/company/roles"), tx::orvaneRolesTitle},
      {QStringLiteral("/dashboard/company"), tx::orvaneNavCompanySettings},
      {QStringLiteral("/orvane/company/support-consent"), tx::orvaneNavSupportAccess},
      {QStringLiteral("/dashboard/devices"), tx::navDevices},
      {QStringLiteral("/dashboard/cameras"), tx::navCameras},
      {QStringLiteral("/dashboard/device-groups"), tx::dashboardDeviceGroups},
      {QStringLiteral("/orvane/devices/hubs"), tx::orvaneHubsTitle},
      {QStringLiteral("/orvane/devices/gateways"), tx::orvaneGatewaysTitle},
      {QStringLiteral("/orvane/automations/scheduled"), tx::orvaneNavScheduledTasks},
      {QStringLiteral("/orvane/communications/calls"), tx::commCallsTitle},
      {QStringLiteral("/dashboard/messages"), tx::navMessages},
      {QStringLiteral("/orvane/communications/chat"), tx::settingsChatSection},
      {QStringLiteral("/orvane/communications/call-history"), tx::orvaneCallHistoryTitle},
      {QStringLiteral("/orvane/communications/call-management"), tx::orvaneCallManagementTitle},
      {QStringLiteral("/orvane/ai/agents"), tx::orvaneNavAiAgents},
      {QStringLiteral("/orvane/ai/models"), tx::orvaneNavModels},
      {QStringLiteral("/orvane/ai/skills"), tx::orvaneSkillsTitle},
      {QStringLiteral("/orvane/ai/knowledge"), tx::orvaneKnowledgeTitle},
      {QStringLiteral("/orvane/ai/connectors"), tx::orvaneConnectorsTitle},
      {QStringLiteral("/orvane/ai/evaluations"), tx::orvaneEvaluationsTitle},
      {QStringLiteral("/dashboard/billing"), tx::orvaneNavUsageBilling},
      {QStringLiteral("/dashboard/reports"), tx::coreNavReports},
      {QStringLiteral("/dashboard/access-audit"), tx::orvaneNavAuditSecurity},
      {QStringLiteral("/notification"), tx::commNotifTitle},
  };
  return titles;
}

// Keyed by section id, not by route. Hiding a section does not touch its title: "devices" is
// hidden and still has one.
const QHash<QString, OrvaneTitle>& orvaneSectionTitles() {
  static const QHash<QString, OrvaneTitle> titles = {
      {QStringLiteral("company-home"), tx::orvaneNavCompanyHome},
      {QStringLiteral("company"), tx::coreNavCompany},
      {QStringLiteral("devices"), tx::navDevices},
      {QStringLiteral("automations"), tx::orvaneNavAutomations},
      {QStringLiteral("communications"), tx::orvaneNavCommunications},
      {QStringLiteral("ai"), tx::navAi},
      {QStringLiteral("operations"), tx::orvaneNavOperations},
  };
  return titles;
}

// Uses find(), so a missing key gives nullopt, which a caller can tell from a title that is an
// empty string. Only the function that was found runs: "ai" in the section table calls tx::navAi
// with the given texts.
std::optional<QString> orvaneTitleFrom(const QHash<QString, OrvaneTitle>& table, const AppLocalizations& texts,
                                       const QString& key) {
  const auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  return it.value()(texts);
}
}  // namespace

// Callers get sections and items in the order written here. The labels are fixed English; the
// localised ones come from OrvaneNavTitles under the same route or id. A section cannot be worked
// out from a path: "/dashboard/company" belongs to "company", but "/notification" to "operations".
const QList<NavSection>& OrvaneNavRegistry::sections() {
  static const QList<NavSection> all = {
      {QStringLiteral("company"), QStringLiteral("Company"), QStringLiteral("business"), std::nullopt,
       {orvaneItem("/orvane/company/people", "People", "people"),
        orvaneItem("/orvane/company/spaces", "Spaces & Teams", "workspaces"),
        orvaneItem("/orvane/company/roles", "Roles & Permissions", "shield"),
        orvaneItem("/dashboard/company", "Company Settings", "business"),
        orvaneItem("/orvane/company/support-consent", "Support Access", "support")}},
      {QStringLiteral("devices"), QStringLiteral("Devices"), QStringLiteral("devices"), std::nullopt,
       {orvaneItem("/dashboard/devices", "Devices", "devices"), orvaneItem("/dashboard/cameras", "Cameras", "camera"),
        orvaneItem("/dashboard/device-groups", "Device Groups", "devices"),
        orvaneItem("/orvane/devices/hubs", "Hubs", "hub"), orvaneItem("/orvane/devices/gateways", "Gateways", "hub")}},
      {QStringLiteral("communications"), QStringLiteral("Communications"), QStringLiteral("chat"), std::nullopt,
       {orvaneItem("/orvane/communications/calls", "Calls", "phone"),
        orvaneItem("/dashboard/messages", "Messages", "chat"),
        orvaneItem("/orvane/communications/chat", "Chat", "chat"),
        orvaneItem("/orvane/communications/call-history", "Call History", "history"),
        orvaneItem("/orvane/communications/call-management", "Call Management", "phone")}},
      {QStringLiteral("automations"), QStringLiteral("Automations"), QStringLiteral("alarm"), std::nullopt,
       {orvaneItem("/orvane/automations/scheduled", "Scheduled Tasks", "alarm")}},
      {QStringLiteral("ai"), QStringLiteral("AI"), QStringLiteral("sparkle"), std::nullopt,
       {orvaneItem("/orvane/ai/agents", "AI Agents", "sparkle"),
        orvaneItem("/orvane/ai/models", "Models & Providers", "sparkle"),
        orvaneItem("/orvane/ai/skills", "Skills", "sparkle"), orvaneItem("/orvane/ai/knowledge", "Knowledge", "book"),
        orvaneItem("/orvane/ai/connectors", "Connectors & MCP", "link"),
        orvaneItem("/orvane/ai/evaluations", "Tests & Evaluations", "check")}},
      {QStringLiteral("operations"), QStringLiteral("Operations"), QStringLiteral("chart"), std::nullopt,
       {orvaneItem("/dashboard/billing", "Usage & Billing", "wallet"),
        orvaneItem("/dashboard/reports", "Reports", "chart"),
        orvaneItem("/dashboard/access-audit", "Audit & Security", "shield"),
        orvaneItem("/notification", "Notifications", "bell")}},
  };
  return all;
}

// Scans in order and returns a copy of the first section with exactly this id, case included.
// Hidden sections are found as well, so a caller that must not show them has to ask
// isHiddenSectionId() itself.
std::optional<NavSection> OrvaneNavRegistry::section(const QString& id) {
  for (const auto& s : sections())
    if (s.id == id) return s;
  return std::nullopt;
}

// Only answers the question; sections() is not filtered by it. An unknown id counts as not hidden.
bool OrvaneNavRegistry::isHiddenSectionId(const QString& id) {
  return id == QLatin1String("devices") || id == QLatin1String("automations");
}

// Resolves pairs of section id and route to full items, so labels and icons are kept in sections()
// alone. The result follows the order of the pairs: Messages and Chat come before Calls, though
// Calls is first in its section. Ten pairs give nine items, because "automations" is hidden.
const QList<NavItem>& OrvaneNavRegistry::pinnable() {
  static const QList<NavItem> items = [] {
    const QList<std::pair<QString, QString>> wanted = {
        {QStringLiteral("company"), QStringLiteral("/orvane/company/people")},
        {QStringLiteral("company"), QStringLiteral("/orvane/company/spaces")},
        {QStringLiteral("communications"), QStringLiteral("/dashboard/messages")},
        {QStringLiteral("communications"), QStringLiteral("/orvane/communications/chat")},
        {QStringLiteral("communications"), QStringLiteral("/orvane/communications/calls")},
        {QStringLiteral("communications"), QStringLiteral("/orvane/communications/call-history")},
        {QStringLiteral("automations"), QStringLiteral("/orvane/automations/scheduled")},
        {QStringLiteral("ai"), QStringLiteral("/orvane/ai/agents")},
        {QStringLiteral("operations"), QStringLiteral("/dashboard/reports")},
        {QStringLiteral("operations"), QStringLiteral("/notification")},
    };
    QList<NavItem> out;
    for (const auto& [sectionId, route] : wanted) {
      // Needed before the lookup, since section() returns hidden sections too. It runs once, while
      // the static list is built.
      if (isHiddenSectionId(sectionId)) continue;
      const auto s = section(sectionId);
      // An unknown section id, like a route its section does not hold, drops the pair without a
      // message, so a renamed route shortens the pin list.
      if (!s) continue;
      for (const auto& item : s->items)
        if (item.route == route) {
          // Appends a copy, as s ends with this pass. The break leaves only the search within the
          // section; the next pair still follows.
          out.append(item);
          break;
        }
    }
    return out;
  }();
  return items;
}

// Matches the whole string: "/orvane/ai/agents" has a title, "/orvane/ai/agents/7" gives nullopt.
std::optional<QString> OrvaneNavTitles::route(const AppLocalizations& texts, const QString& route) {
  return orvaneTitleFrom(orvaneRouteTitles(), texts, route);
}

std::optional<QString> OrvaneNavTitles::section(const AppLocalizations& texts, const QString& id) {
  return orvaneTitleFrom(orvaneSectionTitles(), texts, id);
}
