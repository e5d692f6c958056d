/*
 * Looks a route up in the guide table, cutting off its last segment until an entry matches or no
 * parent may answer.
 */
#include "core/page_assist/page_help_registry.h"

#include "core/page_assist/page_help_content.h"

std::optional<PageHelp> PageHelpRegistry::lookup(const AppLocalizations& texts, const QString& route) {
  const auto& table = PageHelpContent::table();
  QString at = route;
  while (true) {
    const auto hit = table.constFind(at);
    if (hit != table.constEnd()) return (*hit)(texts);
    const qsizetype slash = at.lastIndexOf(u'/');
    if (slash <= 0) return std::nullopt;
    at.truncate(slash);
    // Tested only after a cut, so "/dashboard" itself still finds its own guide.
    if (at == QLatin1String("/dashboard") || at == QLatin1String("/orvane")) return std::nullopt;
  }
}
