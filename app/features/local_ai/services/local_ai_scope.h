#pragma once

// What one on-device AI page reads, built on first use and gone with the
// page: the preferences object, the token storage and the catalogue. Every
// page (home, settings, each use case) has a scope of its own, so each reads
// the user's models afresh when it opens; the entries a text of them makes
// are kept by the process and made again only for a changed text.

#include "core/local_ai/model_catalog.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/local_ai/domain/model_entry.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace localai {

class InstallStatusNotifier;

class LocalAiScope : public QObject {
  Q_OBJECT
public:
  explicit LocalAiScope(QObject* parent = nullptr);
  ~LocalAiScope() override;

  const LocalAiPrefs& prefs();
  const HfTokenStorage& tokenStorage();
  // The catalogue of this build: the shipped asset and the user's models,
  // those offered on this computer.
  const ModelCatalogRepo& catalogue();
  // The catalogue's entries in the full entry format.
  QList<ModelEntry> catalogueEntries();
  bool hasCatalogue() const { return m_catalogue.has_value(); }
  // The next read builds the catalogue again (a new catalogue address).
  void invalidateCatalogue();

  // The install state of one model id, one notifier per id in this scope.
  InstallStatusNotifier* installStatus(const QString& modelId);

  // The scope of the page that `widget` sits on; none outside one.
  static LocalAiScope* of(const QObject* widget);

private:
  std::optional<LocalAiPrefs> m_prefs;
  std::optional<HfTokenStorage> m_tokens;
  std::optional<ModelCatalogRepo> m_catalogue;
  QHash<QString, InstallStatusNotifier*> m_installStates;
};

}  // namespace localai
