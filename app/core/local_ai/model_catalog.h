#pragma once

// The on-device model catalogue as the vision requests read it: the tasks
// and input kinds of a model, the user's choice per task, the catalogue
// (the app's asset merged with the user's own entries, those usable on this
// platform) and the Hugging Face access token.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class ModelTask {
  chat,
  askImage,
  audioScribe,
  promptLab,
  agentSkills,
  stt,
  tts,
  faceDetection,
  objectDetection,
  segmentation,
  imageTo3d,
  voiceDetection,
};

enum class ModelModality { text, image, audio, functionCalling, thinking };

// `platform`: a model the platform provides, not a downloaded file.
enum class CatalogModelType { file, platform };

namespace ModelTaskKey {
// The task's preference key ("object_detection", ...).
QString of(ModelTask task);
std::optional<ModelTask> parse(const QString& key);
}  // namespace ModelTaskKey

struct ModelEntry {
  QString id;
  QString name;  // the id when the entry names none
  QString url;
  CatalogModelType modelType = CatalogModelType::file;
  bool gated = false;
  QList<ModelModality> modalities;
  QList<ModelTask> tasks;
  QStringList platforms;  // empty: every platform

  bool supports(ModelTask task) const { return tasks.contains(task); }
  // None without an id or an address.
  static std::optional<ModelEntry> fromMap(const QJsonObject& map);
};

namespace LocalAiPrefs {
// The identifier chosen for the task ("local_ai_active_model_" + key).
std::optional<QString> getActiveModel(const QString& taskKey);
// The user's own entries ("local_ai_user_models_v1"): its objects; empty
// when unset, empty, not a list or not JSON.
QList<QJsonObject> getUserModels();
// The same entries as they are kept (empty when unset), and the objects a
// kept text holds: getUserModels() is userModelsFrom(userModelsText()).
QString userModelsText();
QList<QJsonObject> userModelsFrom(const QString& text);
}  // namespace LocalAiPrefs

class ModelCatalogRepo {
public:
  // Discovery and a remote catalogue are not part of this build: the asset
  // and the user's entries make the catalogue.
  explicit ModelCatalogRepo(QList<QJsonObject> userModels = {});
  // A later entry replaces one with the same address or identifier; only
  // entries usable on this platform stay.
  QList<ModelEntry> load() const;

private:
  QList<QJsonObject> m_userModels;
};

namespace HfTokenStorage {
// The user's token ("local_ai_hf_token" in the secure store), trimmed;
// none when blank or unreadable.
QCoro::Task<std::optional<QString>> read();
}  // namespace HfTokenStorage
