/*
 * Builds a model catalogue from Hugging Face collections and keeps it in preferences. load()
 * answers from a fresh cache, else runs fetchFresh() and stores the result; on an exception it
 * falls back to the cache whatever its age. A fetch has three rounds, each needing the one before:
 * owners give collections, collections give repository ids, and file trees give at most one model
 * file per id. Collection titles decide platforms and image support, repository names decide tasks
 * and model type. Coroutines write to their own slots of a shared list, so the order of answers
 * does not change the order of entries.
 */
#include "features/local_ai/data/hf_collection_discovery.h"

#include "core/runtime/async.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/data/hf_hub.h"
#include "features/local_ai/services/local_ai_process_state.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace localai {
namespace {

// Both limits apply to a single request, not to the whole load.
constexpr Millis kCollectionsLimit{15000};
constexpr Millis kTreeLimit{20000};
const char* const kOwners[] = {"litert-community", "google"};

// The mutex lives in the process-wide state, not in the object, so cache writes from several
// HfCollectionDiscovery instances still queue behind one another.
AsyncMutex& discoveryCacheChain() {
  return LocalAiProcessState::instance().discoveryCacheChain.get();
}

// A lower-case piece of a collection title and the platforms its models are listed for.
struct TitleRow {
  const char* text;
  QStringList platforms;
};

// The first row found in the title wins. The texts must stay lower-case, because
// platformsForTitle() lowers the title before it compares: "Desktop Models" gives windows, macos
// and linux.
const QList<TitleRow>& titleRows() {
  static const QList<TitleRow> rows = {
      {"android models", {"android"}},
      {"ios models", {"ios"}},
      {"desktop models", {"windows", "macos", "linux"}},
      {"web models", {"web"}},
      {"gemma 3n preview", {"android", "ios", "windows", "macos", "linux"}},
      {"functiongemma", {"android", "ios", "windows", "macos", "linux"}},
  };
  return rows;
}

// Wider than the marks pickModelFile() drops: a name with "_web." passes that filter and is ranked
// down by isBetter() instead, so it can still be picked when nothing else is there.
bool discoveryLooksWeb(const QString& path) {
  const QString lower = path.toLower();
  return lower.contains(QLatin1String("-web.")) || lower.contains(QLatin1String(".web.")) ||
         lower.contains(QLatin1String("_web."));
}

// The order matters, since a name can hold several of these words. "functiongemma" also contains
// "gemma", and "deepseek-r1-distill-qwen-1.5b" must reach the deepseek test before the qwen one.
CatalogModelType discoveredModelType(const QString& lowerName) {
  if (lowerName.contains(QLatin1String("functiongemma"))) return CatalogModelType::hammer;
  if (lowerName.contains(QLatin1String("gemma"))) return CatalogModelType::gemmaIt;
  if (lowerName.contains(QLatin1String("deepseek"))) return CatalogModelType::deepSeek;
  if (lowerName.contains(QLatin1String("qwen"))) return CatalogModelType::qwen;
  if (lowerName.contains(QLatin1String("llama"))) return CatalogModelType::llama;
  return CatalogModelType::general;
}

// Function-calling and embedding or translation models get one task and return early, before chat
// is added. For a multimodal "gemma-3n-e2b-it" the result is chat, askImage, audioScribe,
// promptLab, in that order.
QList<ModelTask> discoveredTasks(const QString& lowerName, bool multimodal) {
  if (lowerName.contains(QLatin1String("functiongemma"))) return {ModelTask::agentSkills};
  for (const char* word : {"embedding", "gecko", "translate"})
    if (lowerName.contains(QLatin1String(word))) return {ModelTask::promptLab};
  QList<ModelTask> tasks{ModelTask::chat};
  if (multimodal) tasks.append(ModelTask::askImage);
  for (const char* word : {"gemma-4", "gemma4", "gemma-3n", "gemma3n"})
    if (lowerName.contains(QLatin1String(word))) {
      // Stop at the first hit, or a name with two of the words would list audioScribe twice.
      tasks.append(ModelTask::audioScribe);
      break;
    }
  tasks.append(ModelTask::promptLab);
  return tasks;
}

QString statusText(int status) { return QString::number(status); }

}  // namespace

HfCollectionDiscovery::HfCollectionDiscovery(QString hubBaseUrl) : m_base(std::move(hubBaseUrl)) {}

QStringList HfCollectionDiscovery::platformsForTitle(const QString& title) {
  const QString lower = title.toLower();
  for (const TitleRow& row : titleRows())
    if (lower.contains(QLatin1String(row.text))) return row.platforms;
  return {};
}

// Three rules in falling weight: a non-web build beats a web build, then litertlm beats the other
// format, and between equal formats the smaller file wins. A 3 GB .litertlm therefore beats a 500
// MB .task. A full tie answers false, which keeps the file found first.
bool HfCollectionDiscovery::isBetter(const HfFile& candidate, const HfFile& best) {
  const bool candidateWeb = discoveryLooksWeb(candidate.path);
  if (candidateWeb != discoveryLooksWeb(best.path)) return !candidateWeb;
  if (candidate.format == best.format) return candidate.size < best.size;
  return candidate.format == ModelFormat::litertlm;
}

// One pass over the tree that keeps the best file so far. Rows that are no object, have no
// positive size, carry a skipped mark or end in another suffix are passed over; if none is left
// the result is empty.
std::optional<HfCollectionDiscovery::HfFile> HfCollectionDiscovery::pickModelFile(const QJsonArray& tree) {
  std::optional<HfFile> best;
  for (const QJsonValue& value : tree) {
    if (!value.isObject()) continue;
    const QJsonObject object = value.toObject();
    HfFile file;
    file.path = object.value(QLatin1String("path")).isString() ? object.value(QLatin1String("path")).toString() : QString();
    const QJsonValue size = object.value(QLatin1String("size"));
    // JSON numbers arrive as doubles, so the fraction is cut off. A missing or non-numeric size
    // becomes 0 and the next check drops the row.
    file.size = size.isDouble() ? static_cast<qint64>(std::trunc(size.toDouble())) : 0;
    if (file.size < 1) continue;
    file.sha256 = HfHub::treeFileSha256(object);
    const QString lower = file.path.toLower();
    bool skipped = false;
    for (const char* mark : {".qualcomm.", ".mediatek.", "-web.", ".web."})
      if (lower.contains(QLatin1String(mark))) skipped = true;
    if (skipped) continue;
    if (lower.endsWith(QLatin1String(".litertlm")))
      file.format = ModelFormat::litertlm;
    else if (lower.endsWith(QLatin1String(".task")))
      file.format = ModelFormat::task;
    else
      continue;
    // The format must be set by now, because isBetter() compares it.
    if (!best || isBetter(file, *best)) best = file;
  }
  return best;
}

// Fills the entry from the repository id, the chosen file and what the collections said; it makes
// no request. An id without a slash becomes the name, with "unknown" as publisher.
ModelEntry HfCollectionDiscovery::buildEntry(const HfFile& file, bool multimodal, const QString& repoId,
                                             const QSet<QString>& platforms, const QString& hubBaseUrl) {
  const QStringList parts = repoId.split(QLatin1Char('/'));
  ModelEntry entry;
  if (parts.size() >= 2) {
    entry.publisher = parts.at(0);
    entry.name = parts.at(1);
  } else {
    entry.publisher = QStringLiteral("unknown");
    entry.name = repoId;
  }
  static const QRegularExpression kNotIdChar(QStringLiteral("[^A-Za-z0-9-]"));
  // Characters outside letters, digits and "-" turn into "-", the slash included:
  // "google/gemma-3n-E2B-it" becomes "hf-google-gemma-3n-e2b-it".
  entry.id = (QStringLiteral("hf-") + QString(repoId).replace(kNotIdChar, QStringLiteral("-"))).toLower();
  entry.description = QStringLiteral("Auto-discovered from %1/%2.").arg(HfHub::hostOf(hubBaseUrl), repoId);
  const QString lowerName = entry.name.toLower();
  entry.tasks = discoveredTasks(lowerName, multimodal);
  entry.modalities = {ModelModality::text};
  if (multimodal) entry.modalities.append(ModelModality::image);
  if (lowerName.contains(QLatin1String("functiongemma")) || lowerName.contains(QLatin1String("hammer")))
    entry.modalities.append(ModelModality::functionCalling);
  const QString repoSegments = HfHub::encodePath(repoId).value_or(QString());
  entry.url = hubBaseUrl + QLatin1Char('/') + repoSegments + QStringLiteral("/resolve/main/") +
              HfHub::encodePath(file.path).value_or(QString());
  entry.sha256 = file.sha256;
  // Bytes to units of 1,048,576, rounded to the nearest: 555,000,000 / 1,048,576 is about 529.3
  // and gives 529.
  entry.sizeMb = std::llround(static_cast<double>(file.size) / 1048576.0);
  entry.minRamMb = 0;
  entry.format = file.format;
  entry.modelType = discoveredModelType(lowerName);
  // A QSet has no fixed order. Sorting makes the same platforms give the same list, and so the
  // same cached text, on each run.
  QStringList sorted(platforms.begin(), platforms.end());
  sorted.sort();
  entry.platforms = sorted;
  // Derived from the publisher's name alone; no answer from the Hub is consulted for it.
  entry.gated = entry.publisher == QLatin1String("google");
  entry.licenseName = QStringLiteral("See model page");
  entry.licenseUrl = hubBaseUrl + QLatin1Char('/') + repoSegments;
  entry.source = CatalogSource::remote;
  return entry;
}

// Empty when the stamp or the text is missing or the text does not parse, which load() treats as
// having no cache. `allowStale` lifts the age check only; the stamp must exist even then.
std::optional<QList<ModelEntry>> HfCollectionDiscovery::readCache(bool allowStale) const {
  Preferences& prefs = Preferences::instance();
  const std::optional<qint64> stamp = prefs.getInt(QString::fromLatin1(cacheTimeKey));
  if (!stamp) return std::nullopt;
  // An entry exactly 86,400,000 ms old still counts as fresh; one millisecond more and it is
  // stale.
  if (!allowStale && Clock::instance().nowMsSinceEpoch() - *stamp > cacheLifeMs) return std::nullopt;
  const std::optional<QString> text = prefs.getString(QString::fromLatin1(cacheKey));
  if (!text) return std::nullopt;
  try {
    return parseCatalog(text->toUtf8(), CatalogSource::remote);
  } catch (const ModelEntryFormatError& e) {
    qDebug().noquote() << "[HfDiscovery] cache unreadable, fetching again:" << e.what();
    return std::nullopt;
  }
}

// The guard is held until the coroutine ends, so text and stamp of two writers cannot mix. Throws
// when preferences refuse either value.
QCoro::Task<> HfCollectionDiscovery::writeCache(QList<ModelEntry> entries) const {
  auto guard = co_await discoveryCacheChain().lock();
  OrderedJson array = OrderedJson::array();
  for (const ModelEntry& entry : entries) array.push_back(entry.toJson());
  Preferences& prefs = Preferences::instance();
  // Text first, stamp second: if the text is refused, `||` skips the stamp, and the old text does
  // not pass for newly fetched.
  if (!prefs.setString(QString::fromLatin1(cacheKey), QString::fromUtf8(OrderedJsonIo::toBytes(array))) ||
      !prefs.setInt(QString::fromLatin1(cacheTimeKey), Clock::instance().nowMsSinceEpoch()))
    throw std::runtime_error("preferences kept no discovery cache");
}

QCoro::Task<QList<ModelEntry>> HfCollectionDiscovery::load() {
  // A fresh cache ends the call here without any request, even when the cached list is empty.
  if (std::optional<QList<ModelEntry>> cached = readCache(false)) co_return QList<ModelEntry>(*cached);
  try {
    QList<ModelEntry> fresh = co_await fetchFresh();
    co_await writeCache(fresh);
    co_return fresh;
  } catch (const std::exception& e) {
    qDebug().noquote() << "HfDiscovery: fetch failed: " << e.what();
  }
  // Reached only after an exception. With no readable cache the caller gets an empty list, not an
  // error.
  co_return readCache(true).value_or(QList<ModelEntry>());
}

QCoro::Task<QList<HfCollectionDiscovery::Collection>> HfCollectionDiscovery::fetchOwnerCollections(QString owner) const {
  const QString path = QStringLiteral("/api/collections?owner=") + QString::fromLatin1(QUrl::toPercentEncoding(owner));
  const HttpAnswer answer = co_await HfHub::get(m_base, path, kCollectionsLimit);
  if (answer.status != 200) throw std::runtime_error(("HF collections list HTTP " + statusText(answer.status)).toStdString());
  const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
  if (!doc.isArray()) throw std::runtime_error("collections list is not a JSON array");
  QList<Collection> out;
  for (const QJsonValue& value : doc.array()) {
    if (!value.isObject()) continue;
    const QJsonObject object = value.toObject();
    const QString slug = object.value(QLatin1String("slug")).toString();
    const QString title = object.value(QLatin1String("title")).toString();
    // Both are needed later: the slug to request the items, the title to derive platforms.
    if (!slug.isEmpty() && !title.isEmpty()) out.append(Collection{slug, title});
  }
  co_return out;
}

QCoro::Task<QStringList> HfCollectionDiscovery::fetchCollectionItems(QString slug) const {
  // A slug contains a slash, so it is encoded segment by segment. A malformed one throws, and
  // fetchFresh() then loses that collection alone.
  const std::optional<QString> encoded = HfHub::encodePath(slug);
  if (!encoded) throw std::runtime_error("collection slug is not a path");
  const QString path = QStringLiteral("/api/collections/") + *encoded;
  const HttpAnswer answer = co_await HfHub::get(m_base, path, kCollectionsLimit);
  if (answer.status != 200)
    throw std::runtime_error(("HF collection " + slug + " HTTP " + statusText(answer.status)).toStdString());
  const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
  if (!doc.isObject()) throw std::runtime_error("collection is not a JSON object");
  QStringList ids;
  for (const QJsonValue& value : doc.object().value(QLatin1String("items")).toArray()) {
    const QJsonObject item = value.toObject();
    // Collections can also hold datasets, spaces and papers, which have no model file to offer.
    if (item.value(QLatin1String("type")).toString() != QLatin1String("model")) continue;
    const QString id = item.value(QLatin1String("id")).toString();
    if (!id.isEmpty()) ids.append(id);
  }
  co_return ids;
}

QCoro::Task<std::optional<HfCollectionDiscovery::HfFile>> HfCollectionDiscovery::fetchModelFile(QString repoId) const {
  const std::optional<QString> path = HfHub::repoPath(repoId, QStringLiteral("/tree/main"));
  if (!path) throw std::runtime_error("not an owner/name repository id");
  const HttpAnswer answer = co_await HfHub::get(m_base, *path, kTreeLimit);
  // Any other status means "no file" and drops the repository quietly, while a malformed body
  // throws; the worker in fetchFresh() logs that and goes on with the next id.
  if (answer.status != 200) co_return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
  if (!doc.isArray()) throw std::runtime_error("file list is not a JSON array");
  co_return pickModelFile(doc.array());
}

// Throws only when the requests for all owners fail. A single failing owner, collection or tree is
// logged and leaves its slot empty. The tasks hold a raw pointer to this object, so it must
// outlive the fetch.
QCoro::Task<QList<ModelEntry>> HfCollectionDiscovery::fetchFresh() const {
  // Owners at once.
  auto collections = std::make_shared<QList<QList<Collection>>>(std::size(kOwners));
  auto failedOwners = std::make_shared<int>(0);
  std::vector<QCoro::Task<>> ownerTasks;
  for (int i = 0; i < static_cast<int>(std::size(kOwners)); ++i) {
    const QString owner = QString::fromLatin1(kOwners[i]);
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine frame. The closure itself is gone after this statement, so captures would dangle
    // once the coroutine suspends.
    ownerTasks.push_back([](const HfCollectionDiscovery* self, QString owner, int i,
                            std::shared_ptr<QList<QList<Collection>>> out, std::shared_ptr<int> failed) -> QCoro::Task<> {
      try {
        (*out)[i] = co_await self->fetchOwnerCollections(owner);
      } catch (const std::exception& e) {
        ++*failed;
        qDebug().noquote() << "HfDiscovery: collections for " + owner + " failed — " + QString::fromUtf8(e.what());
      }
    }(this, owner, i, collections, failedOwners));
  }
  co_await waitAll(std::move(ownerTasks));
  // Without this check a total failure would look like an empty catalogue, and load() would store
  // it over the good cache.
  if (*failedOwners == static_cast<int>(std::size(kOwners)))
    throw std::runtime_error("every collections request failed");

  QList<Collection> all;
  for (const QList<Collection>& list : *collections) all.append(list);

  // Collections at once.
  auto items = std::make_shared<QList<QStringList>>(all.size());
  std::vector<QCoro::Task<>> itemTasks;
  for (int i = 0; i < all.size(); ++i)
    itemTasks.push_back([](const HfCollectionDiscovery* self, QString slug, int i,
                           std::shared_ptr<QList<QStringList>> out) -> QCoro::Task<> {
      try {
        (*out)[i] = co_await self->fetchCollectionItems(slug);
      } catch (const std::exception& e) {
        qDebug().noquote() << "HfDiscovery: collection " + slug + " failed — " + QString::fromUtf8(e.what());
      }
    }(this, all.at(i).slug, i, items));
  co_await waitAll(std::move(itemTasks));

  QSet<QString> multimodal;
  QStringList registered;
  QHash<QString, QSet<QString>> platformsById;
  for (int i = 0; i < all.size(); ++i) {
    const QString title = all.at(i).title.toLower();
    // Noted before the platform check below, so a collection whose title names no platform can
    // still mark its models as able to read images. The set is read after the loop, so the order
    // of collections does not matter.
    if (title.contains(QLatin1String("multi-modality")))
      for (const QString& id : items->at(i)) multimodal.insert(id);
    const QStringList platforms = platformsForTitle(title);
    if (platforms.isEmpty()) continue;
    for (const QString& id : items->at(i)) {
      // Ask before the insert below, since operator[] creates the key. An id in several
      // collections is registered once, at its first place, and gathers the platforms of them all:
      // android from one and web from another give both.
      if (!platformsById.contains(id)) registered.append(id);
      for (const QString& p : platforms) platformsById[id].insert(p);
    }
  }

  // File lists, at most a few at once.
  auto files = std::make_shared<QList<std::optional<HfFile>>>(registered.size());
  auto next = std::make_shared<int>(0);
  std::vector<QCoro::Task<>> workers;
  // The workers share one counter and each takes the next id when it is done with the last. With
  // 20 ids 6 workers start, with 3 ids just 3.
  for (int w = 0; w < std::min<qsizetype>(maxTreeRequests, registered.size()); ++w)
    workers.push_back([](const HfCollectionDiscovery* self, QStringList ids, std::shared_ptr<int> next,
                         std::shared_ptr<QList<std::optional<HfFile>>> out) -> QCoro::Task<> {
      while (*next < ids.size()) {
        // Nothing suspends between the loop's test and this increment, so two workers do not take
        // the same index. The claim must stay ahead of the co_await.
        const int i = (*next)++;
        try {
          (*out)[i] = co_await self->fetchModelFile(ids.at(i));
        } catch (const std::exception& e) {
          qDebug().noquote() << "HfDiscovery: tree fetch failed for " + ids.at(i) + " — " + QString::fromUtf8(e.what());
        }
      }
    }(this, registered, next, files));
  co_await waitAll(std::move(workers));

  QList<ModelEntry> entries;
  // Slots without a file, from a failed request or a tree with nothing usable, produce no entry.
  for (int i = 0; i < registered.size(); ++i)
    if (const std::optional<HfFile>& file = files->at(i))
      entries.append(buildEntry(*file, multimodal.contains(registered.at(i)), registered.at(i),
                                platformsById.value(registered.at(i)), m_base));
  co_return entries;
}

}  // namespace localai
