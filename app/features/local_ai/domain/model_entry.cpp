/*
 * Converts catalogue entries between JSON and ModelEntry and reads the asset that ships with the
 * application. The name tables drive both directions, so a value added to an enum also needs its
 * row here. Parsing is strict about required fields and wrong types, which throw
 * ModelEntryFormatError, but lenient about unknown enum names, which become a default.
 * parseCatalog lets such an error end the whole list, and bundledCatalog turns it into an empty
 * one.
 */
#include "features/local_ai/domain/model_entry.h"

#include <QFile>

#include <array>
#include <cmath>
#include <utility>

namespace localai {
namespace {

// The first row is also the fallback for unknown task names, and the row order is the order of
// allTasks. The names are written to JSON and to preference keys, so renaming one orphans stored
// data. Keep the size equal to the number of rows: a spare row would hold a null name, which the
// lookups must not compare.
const std::array<std::pair<ModelTask, const char*>, 12> kTaskNames = {{
    {ModelTask::chat, "chat"},
    {ModelTask::askImage, "askImage"},
    {ModelTask::audioScribe, "audioScribe"},
    {ModelTask::promptLab, "promptLab"},
    {ModelTask::agentSkills, "agentSkills"},
    {ModelTask::stt, "stt"},
    {ModelTask::tts, "tts"},
    {ModelTask::faceDetection, "faceDetection"},
    {ModelTask::objectDetection, "objectDetection"},
    {ModelTask::segmentation, "segmentation"},
    {ModelTask::imageTo3d, "imageTo3d"},
    {ModelTask::voiceDetection, "voiceDetection"},
}};
// Text stands first because enumList falls back to the first row.
const std::array<std::pair<ModelModality, const char*>, 5> kModalityNames = {{
    {ModelModality::text, "text"},
    {ModelModality::image, "image"},
    {ModelModality::audio, "audio"},
    {ModelModality::functionCalling, "functionCalling"},
    {ModelModality::thinking, "thinking"},
}};
const std::array<std::pair<ModelFormat, const char*>, 2> kFormatNames = {{
    {ModelFormat::task, "task"},
    {ModelFormat::litertlm, "litertlm"},
}};
const std::array<std::pair<CatalogModelType, const char*>, 9> kTypeNames = {{
    {CatalogModelType::general, "general"},
    {CatalogModelType::gemmaIt, "gemmaIt"},
    {CatalogModelType::deepSeek, "deepSeek"},
    {CatalogModelType::qwen, "qwen"},
    {CatalogModelType::qwen3, "qwen3"},
    {CatalogModelType::llama, "llama"},
    {CatalogModelType::hammer, "hammer"},
    {CatalogModelType::functionGemma, "functionGemma"},
    {CatalogModelType::platform, "platform"},
}};

// Answers an empty string for a value without a row.
template <typename E, std::size_t N>
QString entryNameIn(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [v, name] : table)
    if (v == value) return QString::fromLatin1(name);
  return {};
}

// The match is exact and case-sensitive: "chat" is found, "Chat" is not.
template <typename E, std::size_t N>
std::optional<E> entryValueIn(const std::array<std::pair<E, const char*>, N>& table, const std::string& name) {
  for (const auto& [v, n] : table)
    if (name == n) return v;
  return std::nullopt;
}

// For values that are there but of the wrong type; a missing or null one is handled by the caller.
[[noreturn]] void brokenKey(const char* key) {
  throw ModelEntryFormatError(QStringLiteral("catalogue entry: \"%1\" has the wrong type").arg(QLatin1String(key)));
}

// The value under `key`, or null when it is missing or null.
const OrderedJson* present(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Null counts as missing. An empty string passes.
QString requiredText(const OrderedJson& object, const char* key) {
  const OrderedJson* v = present(object, key);
  if (!v) throw ModelEntryFormatError(QStringLiteral("catalogue entry: \"%1\" is missing").arg(QLatin1String(key)));
  if (!v->is_string()) brokenKey(key);
  return QString::fromStdString(v->get<std::string>());
}

std::optional<QString> optionalText(const OrderedJson& object, const char* key) {
  const OrderedJson* v = present(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) brokenKey(key);
  return QString::fromStdString(v->get<std::string>());
}

// A number with its fraction dropped toward zero.
std::optional<qint64> wholeNumber(const OrderedJson& object, const char* key) {
  const OrderedJson* v = present(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) brokenKey(key);
  // 1536.9 becomes 1536. The float case comes first because the integer reads below are for
  // numbers stored as integers.
  if (v->is_number_float()) return static_cast<qint64>(std::trunc(v->get<double>()));
  if (v->is_number_unsigned()) return static_cast<qint64>(v->get<std::uint64_t>());
  return v->get<qint64>();
}

// The result is never empty. With the task table, ["stt", "foo", 3] gives stt and chat: the
// unknown name becomes the first row and the number is skipped. A missing key, a value that is not
// an array or an array without strings gives just the first row.
template <typename E, std::size_t N>
QList<E> enumList(const OrderedJson& object, const char* key, const std::array<std::pair<E, const char*>, N>& table) {
  QList<E> out;
  const OrderedJson* v = present(object, key);
  if (v && v->is_array()) {
    for (const OrderedJson& element : *v) {
      if (!element.is_string()) continue;
      out.append(entryValueIn(table, element.get<std::string>()).value_or(table.front().first));
    }
  }
  if (out.isEmpty()) out.append(table.front().first);
  return out;
}

// An unknown name gives the fallback, but a value that is not a string throws: for "format", "zip"
// reads as task while 5 is an error.
template <typename E, std::size_t N>
E enumValue(const OrderedJson& object, const char* key, const std::array<std::pair<E, const char*>, N>& table,
            E fallback) {
  const std::optional<QString> text = optionalText(object, key);
  if (!text) return fallback;
  return entryValueIn(table, text->toStdString()).value_or(fallback);
}

QStringList defaultPlatforms() {
  return {QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("windows"), QStringLiteral("macos"),
          QStringLiteral("linux")};
}

}  // namespace

QString nameOf(ModelTask task) { return entryNameIn(kTaskNames, task); }
QString nameOf(ModelModality modality) { return entryNameIn(kModalityNames, modality); }
QString nameOf(ModelFormat format) { return entryNameIn(kFormatNames, format); }
QString nameOf(CatalogModelType type) { return entryNameIn(kTypeNames, type); }
std::optional<ModelTask> taskNamed(const QString& name) { return entryValueIn(kTaskNames, name.toStdString()); }
QString preferenceKeyOf(ModelTask task) { return ModelTaskKey::of(task); }

// Built once on first use from the name table, so the reference stays valid for the rest of the
// run.
const QList<ModelTask>& allTasks() {
  static const QList<ModelTask> tasks = [] {
    QList<ModelTask> out;
    for (const auto& [t, name] : kTaskNames) out.append(t);
    return out;
  }();
  return tasks;
}

// Estimates from the file size, with minRamMb as the floor: 555 MB gives 832.5, rounded to 833,
// but a minRamMb of 2048 wins over that. Without a usable size only the floor is left, which may
// be 0.
qint64 ModelEntry::estimatedRuntimeMb() const {
  if (sizeMb < 1) return minRamMb;
  // sizeMb is whole, so ×1.5 ends in .0 or .5; std::llround rounds halves away from zero.
  return std::max(minRamMb, static_cast<qint64>(std::llround(static_cast<double>(sizeMb) * 1.5)));
}

// Stops at the first bad field, so the caller gets a complete entry or an exception. Only id,
// name, url and sizeMb are required; the rest have defaults. The source comes from the caller, not
// from the JSON.
ModelEntry ModelEntry::fromJson(const OrderedJson& json, CatalogSource source) {
  if (!json.is_object()) throw ModelEntryFormatError(QStringLiteral("catalogue entry: not an object"));
  ModelEntry e;
  e.id = requiredText(json, "id");
  e.name = requiredText(json, "name");
  e.publisher = optionalText(json, "publisher").value_or(QString());
  e.description = optionalText(json, "description").value_or(QString());
  e.tasks = enumList(json, "tasks", kTaskNames);
  e.modalities = enumList(json, "modalities", kModalityNames);
  e.url = requiredText(json, "url");
  // A blank digest is treated as none, so sha256 is either unset or non-blank text.
  if (const std::optional<QString> digest = optionalText(json, "sha256"); digest && !digest->trimmed().isEmpty())
    e.sha256 = digest->trimmed();
  const std::optional<qint64> size = wholeNumber(json, "sizeMb");
  // Only a missing or null size is refused; 0 is accepted, and estimatedRuntimeMb allows for it.
  if (!size) throw ModelEntryFormatError(QStringLiteral("catalogue entry: \"sizeMb\" is missing"));
  e.sizeMb = *size;
  e.minRamMb = wholeNumber(json, "minRamMb").value_or(0);
  e.format = enumValue(json, "format", kFormatNames, ModelFormat::task);
  e.modelType = enumValue(json, "modelType", kTypeNames, CatalogModelType::gemmaIt);
  if (const OrderedJson* platforms = present(json, "platforms"); platforms && platforms->is_array())
    for (const OrderedJson& p : *platforms)
      if (p.is_string()) e.platforms.append(QString::fromStdString(p.get<std::string>()));
  // An entry that names no platform is offered on all five; left empty, it would match none when
  // the catalogue is filtered by platform.
  if (e.platforms.isEmpty()) e.platforms = defaultPlatforms();
  // Left out or null keeps the struct's own default; anything else must be a real boolean, so
  // "true" in quotes throws.
  if (const OrderedJson* gated = present(json, "gated")) {
    if (!gated->is_boolean()) brokenKey("gated");
    e.gated = gated->get<bool>();
  }
  e.licenseName = optionalText(json, "licenseName").value_or(QStringLiteral("See model card"));
  e.licenseUrl = optionalText(json, "licenseUrl");
  e.source = source;
  return e;
}

// Writes the keys fromJson reads, so an entry can be stored and parsed again. The source is not
// written and has to be given anew on reading.
OrderedJson ModelEntry::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["id"] = id.toStdString();
  out["name"] = name.toStdString();
  out["publisher"] = publisher.toStdString();
  out["description"] = description.toStdString();
  OrderedJson taskNames = OrderedJson::array();
  for (ModelTask t : tasks) taskNames.push_back(nameOf(t).toStdString());
  out["tasks"] = taskNames;
  OrderedJson modalityNames = OrderedJson::array();
  for (ModelModality m : modalities) modalityNames.push_back(nameOf(m).toStdString());
  out["modalities"] = modalityNames;
  out["url"] = url.toStdString();
  // An unset digest leaves its key out, while an unset licenseUrl is written as null below;
  // fromJson reads both back as unset.
  if (sha256) out["sha256"] = sha256->toStdString();
  out["sizeMb"] = sizeMb;
  out["minRamMb"] = minRamMb;
  out["format"] = nameOf(format).toStdString();
  out["modelType"] = nameOf(modelType).toStdString();
  OrderedJson platformList = OrderedJson::array();
  for (const QString& p : platforms) platformList.push_back(p.toStdString());
  out["platforms"] = platformList;
  out["gated"] = gated;
  out["licenseName"] = licenseName.toStdString();
  out["licenseUrl"] = licenseUrl ? OrderedJson(licenseUrl->toStdString()) : OrderedJson(nullptr);
  return out;
}

// Elements that are not objects are skipped, but an object that fails to parse throws and the
// entries before it are lost too. Callers that want to keep the good ones must parse object by
// object.
QList<ModelEntry> parseCatalog(const QByteArray& text, CatalogSource source) {
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text);
  if (!doc || !doc->is_array()) throw ModelEntryFormatError(QStringLiteral("catalogue: not a JSON array"));
  QList<ModelEntry> out;
  for (const OrderedJson& element : *doc)
    if (element.is_object()) out.append(ModelEntry::fromJson(element, source));
  return out;
}

QList<ModelEntry> bundledCatalog() {
  QFile file(QStringLiteral(":/halvix/assets/local_ai/model_catalog.json"));
  // An asset that cannot be opened counts as an empty catalogue, so the other sources still make
  // up the list.
  if (!file.open(QIODevice::ReadOnly)) return {};
  try {
    return parseCatalog(file.readAll(), CatalogSource::bundled);
  } catch (const ModelEntryFormatError&) {
    // A broken asset loses its whole list, as a broken remote catalogue does.
    return {};
  }
}

}  // namespace localai
