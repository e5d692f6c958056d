#pragma once

// One on-device model the application can offer, in the one JSON format of
// the shipped catalogue, a remote catalogue, the user's own models and the
// discovery cache. Reading is lenient key by key but a wrong type for a key
// is an error: `fromJson` throws and never gives a partial entry.

#include "core/local_ai/model_catalog.h"
#include "core/shared/utils/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace localai {

// ModelTask and ModelModality are the system's shared enumerations.
using ::ModelModality;
using ::ModelTask;

enum class ModelFormat { task, litertlm };
enum class CatalogModelType { general, gemmaIt, deepSeek, qwen, qwen3, llama, hammer, functionGemma, platform };
enum class CatalogSource { bundled, remote };
enum class PreferredBackend { cpu, gpu };
enum class HfRuntime { edge, modelRunner, pureModel };

// Value names as stored ("askImage", "functionCalling", "gemmaIt").
QString nameOf(ModelTask task);
QString nameOf(ModelModality modality);
QString nameOf(ModelFormat format);
QString nameOf(CatalogModelType type);
std::optional<ModelTask> taskNamed(const QString& name);
// The task's preference key ("ask_image").
QString preferenceKeyOf(ModelTask task);
const QList<ModelTask>& allTasks();

class ModelEntryFormatError : public std::runtime_error {
public:
  explicit ModelEntryFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct ModelEntry {
  QString id;
  QString name;
  QString publisher;
  QString description;
  QList<ModelTask> tasks;
  QList<ModelModality> modalities;
  QString url;
  std::optional<QString> sha256;
  qint64 sizeMb = 0;
  qint64 minRamMb = 0;
  ModelFormat format = ModelFormat::task;
  CatalogModelType modelType = CatalogModelType::gemmaIt;
  QStringList platforms;
  bool gated = false;
  QString licenseName;
  std::optional<QString> licenseUrl;
  CatalogSource source = CatalogSource::bundled;

  bool supports(ModelTask task) const { return tasks.contains(task); }
  // minRamMb when sizeMb is below 1, else the larger of minRamMb and
  // sizeMb × 1.5 rounded half away from zero.
  qint64 estimatedRuntimeMb() const;

  // Throws ModelEntryFormatError.
  static ModelEntry fromJson(const OrderedJson& json, CatalogSource source);
  // The keys in the format's order; the source is not written.
  OrderedJson toJson() const;
  bool operator==(const ModelEntry&) const = default;
};

// A catalogue file: a JSON array of entries; other elements are ignored.
// Throws ModelEntryFormatError on the first broken entry or when the text is
// not an array.
QList<ModelEntry> parseCatalog(const QByteArray& text, CatalogSource source);
// The shipped catalogue asset, read in the entry format.
QList<ModelEntry> bundledCatalog();

}  // namespace localai
