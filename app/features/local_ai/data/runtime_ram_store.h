#pragma once

// Memory a model was measured to use while running, per model id, in the
// preferences ("localai_runtime_ram_mb_" + id). A chat session records the
// growth of the process's resident memory over its load; the model lists read
// the figures back to say what a model needs.

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace localai {

class RuntimeRamStore {
public:
  static constexpr const char* keyPrefix = "localai_runtime_ram_mb_";
  // Ids with a stored figure, each with it; the others left out.
  static QCoro::Task<QMap<QString, qint64>> readAll(QStringList modelIds);
  // Keeps `mb` as the model's figure; false when the preferences refused it.
  // Nothing is kept for an empty id or a figure under 1 MB.
  static bool record(const QString& modelId, qint64 mb);
};

}  // namespace localai
