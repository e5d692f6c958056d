/*
 * Builds the list of AI models to offer on this platform, from entries bundled with the app and
 * entries the user added. Both sources are JSON objects that ModelEntry::fromMap checks and
 * ModelCatalogRepo::load merges, with the user's entries winning. The repo gets the user's entries
 * through its constructor, while LocalAiPrefs can read them from the preferences. The access token
 * is kept apart, in the secure store.
 */
#include "core/local_ai/model_catalog.h"

#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/storage/secure_store.h"
#include "platform/platform_name.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <exception>
#include <utility>

namespace {

// Both directions of ModelTaskKey read this table. A task without a row gets an empty key, and
// fromMap drops a key that is not here, so a new task needs a row and a larger array size.
const std::array<std::pair<ModelTask, const char*>, 12> kTaskKeys = {{
    {ModelTask::chat, "chat"},
    {ModelTask::askImage, "ask_image"},
    {ModelTask::audioScribe, "audio_scribe"},
    {ModelTask::promptLab, "prompt_lab"},
    {ModelTask::agentSkills, "agent_skills"},
    {ModelTask::stt, "stt"},
    {ModelTask::tts, "tts"},
    {ModelTask::faceDetection, "face_detection"},
    {ModelTask::objectDetection, "object_detection"},
    {ModelTask::segmentation, "segmentation"},
    {ModelTask::imageTo3d, "image_to_3d"},
    {ModelTask::voiceDetection, "voice_detection"},
}};

std::optional<ModelModality> modalityOf(const QString& word) {
  // Case and outer blanks are forgiven here, unlike in ModelTaskKey::parse, which needs the exact
  // word: "Text " is accepted as a modality, "Chat" is not a task.
  const QString w = word.trimmed().toLower();
  if (w == u"text") return ModelModality::text;
  if (w == u"image") return ModelModality::image;
  if (w == u"audio") return ModelModality::audio;
  if (w == u"functioncalling" || w == u"function_calling") return ModelModality::functionCalling;
  if (w == u"thinking") return ModelModality::thinking;
  return std::nullopt;
}

QList<QJsonObject> assetModels() {
  QFile file(QStringLiteral(":/halvix/assets/local_ai/model_catalog.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The catalogue file is a JSON array of entries; older assets wrapped it in {"models": [...]}.
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  // A file that is not valid JSON ends up as an empty array here, so load goes on with the user's
  // entries alone.
  const QJsonArray entries = doc.isArray() ? doc.array() : doc.object().value(u"models").toArray();
  QList<QJsonObject> out;
  for (const QJsonValue& v : entries)
    if (v.isObject()) out.append(v.toObject());
  return out;
}

}  // namespace

QString ModelTaskKey::of(ModelTask task) {
  for (const auto& [t, key] : kTaskKeys)
    if (t == task) return QString::fromLatin1(key);
  return {};
}

std::optional<ModelTask> ModelTaskKey::parse(const QString& key) {
  for (const auto& [t, k] : kTaskKeys)
    if (key == QLatin1String(k)) return t;
  return std::nullopt;
}

std::optional<ModelEntry> ModelEntry::fromMap(const QJsonObject& map) {
  ModelEntry entry;
  entry.id = map.value(u"id").toString().trimmed();
  entry.url = map.value(u"url").toString().trimmed();
  // The id and the address are the two required fields, and load finds duplicates by them; an
  // unknown modality or task further down is dropped and the entry kept.
  if (entry.id.isEmpty() || entry.url.isEmpty()) return std::nullopt;
  entry.name = map.value(u"name").toString().trimmed();
  if (entry.name.isEmpty()) entry.name = entry.id;
  if (map.value(u"modelType").toString().compare(u"platform", Qt::CaseInsensitive) == 0)
    entry.modelType = CatalogModelType::platform;
  entry.gated = map.value(u"gated").toBool(false);
  for (const QJsonValue& v : map.value(u"modalities").toArray())
    if (const std::optional<ModelModality> m = modalityOf(v.toString())) entry.modalities.append(*m);
  for (const QJsonValue& v : map.value(u"tasks").toArray())
    if (const std::optional<ModelTask> t = ModelTaskKey::parse(v.toString())) entry.tasks.append(*t);
  // Lower-cased because load looks for PlatformName::word by exact match; a model with no platform
  // listed is kept on every platform.
  for (const QJsonValue& v : map.value(u"platforms").toArray())
    if (v.isString()) entry.platforms.append(v.toString().toLower());
  return entry;
}

std::optional<QString> LocalAiPrefs::getActiveModel(const QString& taskKey) {
  return Preferences::instance().getString(QStringLiteral("local_ai_active_model_") + taskKey);
}

QList<QJsonObject> LocalAiPrefs::getUserModels() { return userModelsFrom(userModelsText()); }

QString LocalAiPrefs::userModelsText() {
  return Preferences::instance().getString(QStringLiteral("local_ai_user_models_v1")).value_or(QString());
}

QList<QJsonObject> LocalAiPrefs::userModelsFrom(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  QList<QJsonObject> out;
  for (const QJsonValue& v : doc.array())
    if (v.isObject()) out.append(v.toObject());
  return out;
}

ModelCatalogRepo::ModelCatalogRepo(QList<QJsonObject> userModels) : m_userModels(std::move(userModels)) {}

QList<ModelEntry> ModelCatalogRepo::load() const {
  QList<ModelEntry> entries;
  const auto merge = [&entries](const QList<QJsonObject>& source) {
    for (const QJsonObject& map : source) {
      const std::optional<ModelEntry> entry = ModelEntry::fromMap(map);
      if (!entry) continue;
      // A newcomer removes each entry that shares its id or its url, which can be two: id a with
      // url u2 replaces both (a, u1) and (b, u2). It is added at the end, so a replaced model also
      // changes its place.
      entries.removeIf([&](const ModelEntry& e) { return e.url == entry->url || e.id == entry->id; });
      entries.append(*entry);
    }
  };
  merge(assetModels());
  merge(m_userModels);
  const QString platform = QString::fromLatin1(PlatformName::word);
  entries.removeIf([&](const ModelEntry& e) { return !e.platforms.isEmpty() && !e.platforms.contains(platform); });
  return entries;
}

QCoro::Task<std::optional<QString>> HfTokenStorage::read() {
  try {
    const std::optional<QString> stored = co_await SecureStore::instance().read(QStringLiteral("local_ai_hf_token"));
    if (stored && !stored->trimmed().isEmpty()) co_return stored->trimmed();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[HfTokenStorage] the token could not be read: ") + QString::fromUtf8(e.what());
  }
  // No token, a blank one and a failed read look the same to the caller.
  co_return std::nullopt;
}
