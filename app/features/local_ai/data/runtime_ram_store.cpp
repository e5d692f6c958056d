/*
 * Keeps one integer preference per model id: record turns away unusable figures before writing,
 * and readAll looks up each id, so a model without a figure is absent from the map, not zero.
 */
#include "features/local_ai/data/runtime_ram_store.h"

#include "core/shared/services/storage/preferences.h"

namespace localai {

QCoro::Task<QMap<QString, qint64>> RuntimeRamStore::readAll(QStringList modelIds) {
  QMap<QString, qint64> out;
  const Preferences& prefs = Preferences::instance();
  for (const QString& id : modelIds)
    if (const std::optional<qint64> mb = prefs.getInt(QString::fromLatin1(keyPrefix) + id)) out.insert(id, *mb);
  co_return out;
}

bool RuntimeRamStore::record(const QString& modelId, qint64 mb) {
  if (modelId.isEmpty() || mb < 1) return false;
  return Preferences::instance().setInt(QString::fromLatin1(keyPrefix) + modelId, mb);
}

}  // namespace localai
