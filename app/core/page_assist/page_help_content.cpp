/*
 * Ties routes to localization keys and offers them as a hash of builders and as an ordered route
 * list. Both come from the same rows, so a new guide needs one new row. The hash holds keys rather
 * than texts; a builder resolves them against the localizations passed to it at each call.
 */
#include "core/page_assist/page_help_content.h"

#include "l10n/keys/page.h"

#include <iterator>

namespace {

using Text = tx::Key<>;

// One guide as plain data. The route is a bare literal, converted to QString only when the table
// or the route list is made.
struct Row {
  const char* route;
  Text purpose;
  Text controls;
  Text tasks;
};

// Pastes the stem into three key names: AiHub becomes tx::pageHelpAiHubPurpose,
// tx::pageHelpAiHubControls and tx::pageHelpAiHubTasks. A stem lacking one of these keys fails to
// compile. The stem is independent of the route's spelling.
#define GUIDE(route, stem) \
  Row { route, tx::pageHelp##stem##Purpose, tx::pageHelp##stem##Controls, \
        tx::pageHelp##stem##Tasks }

// Route and texts, in the order the guides were written.
const Row kRows[] = {
      GUIDE("/dashboard", Home),
      GUIDE("/dashboard/devices", Devices),
      GUIDE("/dashboard/device-groups", DeviceGroups),
      GUIDE("/dashboard/cameras", Cameras),
      GUIDE("/dashboard/messages", Messages),
      GUIDE("/dashboard/ai-room", AiRoom),
      GUIDE("/dashboard/ai", AiHub),
      GUIDE("/dashboard/configuration", Configuration),
      GUIDE("/dashboard/company", Company),
      GUIDE("/dashboard/products", Products),
      GUIDE("/dashboard/subscription", Subscription),
      GUIDE("/dashboard/billing", Billing),
      GUIDE("/dashboard/wallet", Wallet),
      GUIDE("/notification", Notifications),
      GUIDE("/dashboard/reminders", Reminders),
      GUIDE("/dashboard/actions", Actions),
      GUIDE("/dashboard/location-tracking", LocationTracking),
      GUIDE("/dashboard/support", Support),
      GUIDE("/dashboard/support-console", SupportConsole),
      GUIDE("/dashboard/account", Account),
      GUIDE("/dashboard/connections", Connections),
      GUIDE("/dashboard/sharing", Sharing),
      GUIDE("/dashboard/home-family", HomeFamily),
      GUIDE("/dashboard/access-requests", AccessRequests),
      GUIDE("/dashboard/access-audit", AccessAudit),
      GUIDE("/dashboard/sessions", Sessions),
      GUIDE("/dashboard/settings", Settings),
      GUIDE("/dashboard/reports", Reports),
      GUIDE("/dashboard/whats-new", WhatsNew),
      GUIDE("/dashboard/ir-logs", IrLogs),
      GUIDE("/dashboard/temperature-logs", TemperatureLogs),
      GUIDE("/orvane/company/people", CoPeople),
      GUIDE("/orvane/company/spaces", CoSpaces),
      GUIDE("/orvane/company/roles", CoRoles),
      GUIDE("/orvane/company/support-consent", CoSupportAccess),
      GUIDE("/orvane/devices/hubs", CoHubs),
      GUIDE("/orvane/devices/gateways", CoGateways),
      GUIDE("/orvane/automations/scheduled", CoScheduledTasks),
      GUIDE("/orvane/communications/calls", CoCalls),
      GUIDE("/orvane/communications/chat", CoChat),
      GUIDE("/orvane/communications/call-history", CoCallHistory),
      GUIDE("/orvane/communications/call-management", CoCallManagement),
      GUIDE("/orvane/ai/agents", CoAgents),
      GUIDE("/orvane/ai/models", CoModels),
      GUIDE("/orvane/ai/skills", CoSkills),
      GUIDE("/orvane/ai/knowledge", CoKnowledge),
      GUIDE("/orvane/ai/connectors", CoConnectors),
      GUIDE("/orvane/ai/evaluations", CoEvaluations),
};

#undef GUIDE

}  // namespace

const QHash<QString, PageHelpContent::Builder>& PageHelpContent::table() {
  // The lambda runs once, on the first call; later calls return the same hash, so references and
  // iterators into it stay valid.
  static const QHash<QString, Builder> table = [] {
    QHash<QString, Builder> made;
    made.reserve(std::size(kRows));
    for (const Row& row : kRows) {
      // The builder captures this copy by value, so it doesn't refer to the loop's variable after
      // the loop ends.
      const Row r = row;
      // Inserting a route again replaces its builder, so of two rows with the same route the later
      // would win here, while routes() would list both.
      made.insert(QString::fromLatin1(r.route), [r](const AppLocalizations& t) {
        return PageHelp::fromStrings(t.text(r.purpose), t.text(r.controls), t.text(r.tasks));
      });
    }
    return made;
  }();
  return table;
}

QStringList PageHelpContent::routes() {
  QStringList out;
  // Walks the rows instead of the hash's keys, because QHash has no dependable order.
  for (const Row& row : kRows) out << QString::fromLatin1(row.route);
  return out;
}
