#pragma once

// The order in which the model picker and the inline model list offer
// catalogue models for a task: installed first when known, then the main
// publishers, newer model generations and smaller files; models that do not
// fit this computer's memory are left out.

#include "features/local_ai/domain/model_entry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace localai {

struct PickerEntry {
  ModelEntry entry;
  std::optional<qint64> measuredRuntimeMb;
};

// The model generation read from the entry's id and name; 0 when none.
int versionKeyOf(const ModelEntry& entry);
// Whether the entry fits: the measured need, or the estimate, against the
// device's memory; an unknown device memory fits everything.
bool fitsDeviceMemory(const ModelEntry& entry, std::optional<qint64> deviceRamMb, std::optional<qint64> measuredMb);

QList<PickerEntry> sortPickerEntries(const QList<ModelEntry>& entries, std::optional<qint64> deviceRamMb,
                                     const std::optional<QHash<QString, bool>>& installed, ModelTask task,
                                     const QList<ModelTask>& extraTasks = {},
                                     const std::optional<QHash<QString, qint64>>& measuredRuntimeMbById = std::nullopt);

}  // namespace localai
