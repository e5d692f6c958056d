#include "features/local_ai/services/local_ai_scope.h"

#include "features/local_ai/services/install_status.h"

#include "core/shared/utils/ordered_json.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <optional>

namespace localai {

namespace {

// The entries the last text of the user's models made with the shipped
// catalogue, kept by the process: each page's scope reads the preference
// afresh, and the same text makes the same entries, so only a changed text
// is parsed and merged again.
struct KeptCatalogue {
  QString text;
  QList<QJsonObject> userModels;
  QList<ModelEntry> entries;
};

QMutex& keptCatalogueLock() {
  static QMutex lock;
  return lock;
}

std::optional<KeptCatalogue>& keptCatalogue() {
  static std::optional<KeptCatalogue> kept;
  return kept;
}

}  // namespace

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
  const QString text = ::LocalAiPrefs::userModelsText();
  {
    const QMutexLocker locked(&keptCatalogueLock());
    if (const std::optional<KeptCatalogue>& kept = keptCatalogue(); kept && kept->text == text) {
      if (!m_catalogue) m_catalogue.emplace(kept->userModels);
      return kept->entries;
    }
  }
  // The user's models are read once for both: the repository, when it is
  // first made, and the full entries.
  const QList<QJsonObject> userModels = ::LocalAiPrefs::userModelsFrom(text);
  if (!m_catalogue) m_catalogue.emplace(userModels);
  // The repository decides which ids are offered here; their full entries
  // come from the same two sources, the user's winning.
  QSet<QString> offered;
  for (const ::ModelEntry& e : m_catalogue->load()) offered.insert(e.id);
  QList<ModelEntry> entries = bundledCatalog();
  // A later entry replaces every earlier one with its id or its address,
  // found by those rather than by a pass over the list for each.
  QList<bool> kept(entries.size(), true);
  QMultiHash<QString, qsizetype> byId;
  QMultiHash<QString, qsizetype> byUrl;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    byId.insert(entries[i].id, i);
    byUrl.insert(entries[i].url, i);
  }
  for (const QJsonObject& map : userModels) {
    try {
      ModelEntry own = ModelEntry::fromJson(OrderedJsonIo::fromQJson(map), CatalogSource::remote);
      for (auto it = byId.constFind(own.id); it != byId.cend() && it.key() == own.id; ++it) kept[*it] = false;
      for (auto it = byUrl.constFind(own.url); it != byUrl.cend() && it.key() == own.url; ++it) kept[*it] = false;
      byId.insert(own.id, entries.size());
      byUrl.insert(own.url, entries.size());
      entries.append(std::move(own));
      kept.append(true);
    } catch (const ModelEntryFormatError&) {
      // A broken user model is skipped alone; the others stay.
      continue;
    }
  }
  QList<ModelEntry> out;
  out.reserve(entries.size());
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (kept[i] && offered.contains(entries[i].id)) out.append(std::move(entries[i]));
  const QMutexLocker locked(&keptCatalogueLock());
  keptCatalogue() = KeptCatalogue{text, userModels, out};
  return out;
}

void LocalAiScope::invalidateCatalogue() { m_catalogue.reset(); }

LocalAiScope* LocalAiScope::of(const QObject* widget) {
  for (const QObject* o = widget; o; o = o->parent())
    if (auto* scope = o->findChild<LocalAiScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  return nullptr;
}

}  // namespace localai
