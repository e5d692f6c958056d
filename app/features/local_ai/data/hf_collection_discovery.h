#pragma once

// Finds on-device models that two publishers list in collections on the
// Hugging Face Hub and turns each into a catalogue entry. Results are cached
// in preferences for a day; a fetch in which every owner request failed is a
// failure: the cache is kept and served stale, and the next load tries again.

#include "features/local_ai/domain/model_entry.h"

#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace localai {

class HfCollectionDiscovery {
public:
  static constexpr const char* cacheKey = "local_ai_hf_discovery_cache_v3";
  static constexpr const char* cacheTimeKey = "local_ai_hf_discovery_cache_ts_v3";
  static constexpr qint64 cacheLifeMs = 86'400'000;
  static constexpr int maxTreeRequests = 6;

  struct HfFile {
    QString path;
    qint64 size = 0;
    ModelFormat format = ModelFormat::task;
    std::optional<QString> sha256;  // as the tree states it
  };

  explicit HfCollectionDiscovery(QString hubBaseUrl);

  QCoro::Task<QList<ModelEntry>> load();

  // The pieces, for their tests.
  static QStringList platformsForTitle(const QString& title);
  static std::optional<HfFile> pickModelFile(const QJsonArray& tree);
  static bool isBetter(const HfFile& candidate, const HfFile& best);
  static ModelEntry buildEntry(const HfFile& file, bool multimodal, const QString& repoId,
                               const QSet<QString>& platforms, const QString& hubBaseUrl);

private:
  struct Collection {
    QString slug;
    QString title;
  };

  std::optional<QList<ModelEntry>> readCache(bool allowStale) const;
  QCoro::Task<> writeCache(QList<ModelEntry> entries) const;
  QCoro::Task<QList<ModelEntry>> fetchFresh() const;
  QCoro::Task<QList<Collection>> fetchOwnerCollections(QString owner) const;
  QCoro::Task<QStringList> fetchCollectionItems(QString slug) const;
  QCoro::Task<std::optional<HfFile>> fetchModelFile(QString repoId) const;

  QString m_base;
};

}  // namespace localai
