#include "features/local_ai/services/local_ai_scope.h"

#include "features/local_ai/services/install_status.h"

#include "core/shared/utils/ordered_json.h"

#include <QJsonDocument>
#include <QSet>

namespace localai {

LocalAiScope::LocalAiScope(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("local-ai-scope")); }

LocalAiScope::~LocalAiScope() = default;

InstallStatusNotifier* LocalAiScope::installStatus(const QString& modelId) {
  InstallStatusNotifier*& notifier = m_installStates[modelId];
  if (!notifier) notifier = new InstallStatusNotifier(ModelManager(), this);
  return notifier;
}

const LocalAiPrefs& LocalAiScope::prefs() {
  if (!m_prefs) m_prefs.emplace();
  return *m_prefs;
}

const HfTokenStorage& LocalAiScope::tokenStorage() {
  if (!m_tokens) m_tokens.emplace();
  return *m_tokens;
}

const ModelCatalogRepo& LocalAiScope::catalogue() {
  if (!m_catalogue) m_catalogue.emplace(::LocalAiPrefs::getUserModels());
  return *m_catalogue;
}

QList<ModelEntry> LocalAiScope::catalogueEntries() {
  // The repository decides which ids are offered here; their full entries
  // come from the same two sources, the user's winning.
  QSet<QString> offered;
  for (const ::ModelEntry& e : catalogue().load()) offered.insert(e.id);
  QList<ModelEntry> entries = bundledCatalog();
  for (const QJsonObject& map : ::LocalAiPrefs::getUserModels()) {
    try {
      const ModelEntry own = ModelEntry::fromJson(OrderedJsonIo::fromQJson(map), CatalogSource::remote);
      entries.removeIf([&](const ModelEntry& e) { return e.id == own.id || e.url == own.url; });
      entries.append(own);
    } catch (const ModelEntryFormatError&) {
      // A broken user model is skipped alone; the others stay.
      continue;
    }
  }
  entries.removeIf([&](const ModelEntry& e) { return !offered.contains(e.id); });
  return entries;
}

void LocalAiScope::invalidateCatalogue() { m_catalogue.reset(); }

LocalAiScope* LocalAiScope::of(const QObject* widget) {
  for (const QObject* o = widget; o; o = o->parent())
    if (auto* scope = o->findChild<LocalAiScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  return nullptr;
}

}  // namespace localai
