#pragma once

// Memory a model was measured to use while running, per model id, from the
// preferences ("localai_runtime_ram_mb_" + id). Nothing of this build writes
// them: measuring belongs to the on-device engine.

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
};

}  // namespace localai
