#include "core/shared/navigation/orvane_nav_registry.h"

#include "l10n/app_localizations.h"

#include <QHash>

#include <functional>

namespace {
NavItem orvaneItem(const char* route, const char* label, const char* icon) {
  const QString name = QString::fromLatin1(icon);
  return NavItem{QString::fromLatin1(route), QString::fromUtf8(label), name + QStringLiteral("_outlined"), name};
}

using OrvaneTitle = std::function<QString(const AppLocalizations&)>;

const QHash<QString, OrvaneTitle>& orvaneRouteTitles() {
  using T = AppLocalizations;
  static const QHash<QString, OrvaneTitle> titles = {
      {QStringLiteral("/orvane/company/people"), &T::orvanePeopleTitle},
      {QStringLiteral("/orvane/company/spaces"), &T::orvaneSpacesTitle},
      {QStringLiteral("/orvane/company/roles"), &T::orvaneRolesTitle},
      {QStringLiteral("/dashboard/company"), &T::orvaneNavCompanySettings},
      {QStringLiteral("/orvane/company/support-consent"), &T::orvaneNavSupportAccess},
      {QStringLiteral("/dashboard/devices"), &T::navDevices},
      {QStringLiteral("/dashboard/cameras"), &T::navCameras},
      {QStringLiteral("/dashboard/device-groups"), &T::dashboardDeviceGroups},
      {QStringLiteral("/orvane/devices/hubs"), &T::orvaneHubsTitle},
      {QStringLiteral("/orvane/devices/gateways"), &T::orvaneGatewaysTitle},
      {QStringLiteral("/orvane/automations/scheduled"), &T::orvaneNavScheduledTasks},
      {QStringLiteral("/orvane/communications/calls"), &T::commCallsTitle},
      {QStringLiteral("/dashboard/messages"), &T::navMessages},
      {QStringLiteral("/orvane/communications/chat"), &T::settingsChatSection},
      {QStringLiteral("/orvane/communications/call-history"), &T::orvaneCallHistoryTitle},
      {QStringLiteral("/orvane/communications/call-management"), &T::orvaneCallManagementTitle},
      {QStringLiteral("/orvane/ai/agents"), &T::orvaneNavAiAgents},
      {QStringLiteral("/orvane/ai/models"), &T::orvaneNavModels},
      {QStringLiteral("/orvane/ai/skills"), &T::orvaneSkillsTitle},
      {QStringLiteral("/orvane/ai/knowledge"), &T::orvaneKnowledgeTitle},
      {QStringLiteral("/orvane/ai/connectors"), &T::orvaneConnectorsTitle},
      {QStringLiteral("/orvane/ai/evaluations"), &T::orvaneEvaluationsTitle},
      {QStringLiteral("/dashboard/billing"), &T::orvaneNavUsageBilling},
      {QStringLiteral("/dashboard/reports"), &T::coreNavReports},
      {QStringLiteral("/dashboard/access-audit"), &T::orvaneNavAuditSecurity},
      {QStringLiteral("/notification"), &T::commNotifTitle},
  };
  return titles;
}

const QHash<QString, OrvaneTitle>& orvaneSectionTitles() {
  using T = AppLocalizations;
  static const QHash<QString, OrvaneTitle> titles = {
      {QStringLiteral("company-home"), &T::orvaneNavCompanyHome},
      {QStringLiteral("company"), &T::coreNavCompany},
      {QStringLiteral("devices"), &T::navDevices},
      {QStringLiteral("automations"), &T::orvaneNavAutomations},
      {QStringLiteral("communications"), &T::orvaneNavCommunications},
      {QStringLiteral("ai"), &T::navAi},
      {QStringLiteral("operations"), &T::orvaneNavOperations},
  };
  return titles;
}

std::optional<QString> orvaneTitleFrom(const QHash<QString, OrvaneTitle>& table, const AppLocalizations& texts,
                                       const QString& key) {
  const auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  return it.value()(texts);
}
}  // namespace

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

std::optional<NavSection> OrvaneNavRegistry::section(const QString& id) {
  for (const auto& s : sections())
    if (s.id == id) return s;
  return std::nullopt;
}

bool OrvaneNavRegistry::isHiddenSectionId(const QString& id) {
  return id == QLatin1String("devices") || id == QLatin1String("automations");
}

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
      if (isHiddenSectionId(sectionId)) continue;
      const auto s = section(sectionId);
      if (!s) continue;
      for (const auto& item : s->items)
        if (item.route == route) {
          out.append(item);
          break;
        }
    }
    return out;
  }();
  return items;
}

std::optional<QString> OrvaneNavTitles::route(const AppLocalizations& texts, const QString& route) {
  return orvaneTitleFrom(orvaneRouteTitles(), texts, route);
}

std::optional<QString> OrvaneNavTitles::section(const AppLocalizations& texts, const QString& id) {
  return orvaneTitleFrom(orvaneSectionTitles(), texts, id);
}
