#include "features/settings/data/local_ai_capability.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/storage/preferences.h"
#include "features/settings/data/connectors_api.h"

bool LocalAiCapability::canRun(const ConnectorCatalogItem& connector) const {
  if (connector.alwaysAvailable || connector.isHalvix()) return true;
  return connector.tools.size() <= maxLocalTools;
}

LocalAiCapability LocalAiCapability::load() {
  try {
    const Preferences& prefs = Preferences::instance();
    for (const char* key : modelKeys) {
      const QString name = QString::fromLatin1(key);
      if (!prefs.contains(name)) continue;
      const QString value = prefs.getString(name).value_or(QString());
      if (value.isEmpty()) return {};
      return LocalAiCapability{value};
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connectors.local_capability"));
  }
  return {};
}
