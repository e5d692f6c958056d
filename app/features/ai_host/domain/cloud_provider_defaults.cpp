#include "features/ai_host/domain/cloud_provider_defaults.h"

#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"

#include <QSet>

QList<AiProviderInfo> CloudProviderDefaults::builtIns(const AppLocalizations& t) {
  AiProviderInfo grok;
  grok.id = QStringLiteral("grok");
  grok.displayName = QStringLiteral("Grok (xAI)");
  grok.kind = QStringLiteral("openai");
  grok.managed = false;
  grok.requiresApiKey = true;
  grok.requiresBaseUrl = false;
  grok.defaultBaseUrl = QStringLiteral("https://api.x.ai/v1");
  grok.defaultModel = QStringLiteral("grok-4.3");
  grok.suggestedModels = {QStringLiteral("grok-4.5"), QStringLiteral("grok-4.3"), QStringLiteral("grok-4.20-0309-reasoning"),
                          QStringLiteral("grok-build-0.1")};
  grok.hint = t.text(tx::aiProviderGrokHint, QStringLiteral("console.x.ai"));
  return {grok};
}

QList<AiProviderInfo> CloudProviderDefaults::merge(const QList<AiProviderInfo>& providers, const AppLocalizations& t) {
  QSet<QString> ids;
  for (const AiProviderInfo& p : providers) ids.insert(p.id.toLower());
  QList<AiProviderInfo> out = providers;
  // The two providers that are places rather than companies are named in
  // the reader's words, whatever the catalogue calls them.
  for (AiProviderInfo& p : out) {
    const QString id = p.id.toLower();
    if (id == u"local") p.displayName = t.text(tx::settingsUseAiMyComputerTitle);
    if (id == u"custom") p.displayName = t.text(tx::settingsUseAiCustomEndpoint);
  }
  for (const AiProviderInfo& p : builtIns(t))
    if (!ids.contains(p.id.toLower())) out << p;
  return out;
}
