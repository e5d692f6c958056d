/*
 * Searches the Hub by free text and turns a chosen result into a user model. search() yields
 * repositories, resolveRunnable() then finds a file in one of them that a known runtime can use,
 * and toUserModelJson() joins both into entry JSON. The steps share no state apart from the base
 * address; the caller carries the results from one to the next. Failures the Hub reports by status
 * are thrown as HfModelSearchError.
 */
#include "features/local_ai/data/hf_model_search.h"

#include "core/shared/services/api/pinned_http_client.h"
#include "features/local_ai/data/hf_hub.h"
#include "l10n/keys/hf.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace localai {

namespace {

// Anything but a number counts as 0, negatives are raised to 0 and fractions are cut: 12.9 gives
// 12.
qint64 hfCount(const QJsonValue& v) { return v.isDouble() ? static_cast<qint64>(std::max(0.0, v.toDouble())) : 0; }

// Builds for one vendor's chips or for browsers do not run here.
bool hfSkippedBuild(const QString& lowerPath) {
  for (const char* mark : {".qualcomm.", ".mediatek.", "-web.", ".web.", "_web."})
    if (lowerPath.contains(QLatin1String(mark))) return true;
  return false;
}

}  // namespace

QString HfSearchResult::repo() const {
  const qsizetype slash = id.lastIndexOf(u'/');
  return slash >= 0 ? id.mid(slash + 1) : id;
}

// An id without a slash, such as "gpt2", has "unknown" as publisher, while repo() returns the
// whole id.
QString HfSearchResult::publisher() const {
  const qsizetype slash = id.indexOf(u'/');
  return slash >= 0 ? id.left(slash) : QStringLiteral("unknown");
}

// Text that is not JSON parses to a null document and throws like any other non-list. An empty
// list is a valid answer with no results.
QList<HfSearchResult> HfSearchResult::listFrom(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isArray()) throw HfModelSearchError(QStringLiteral("Hugging Face search answered no list"));
  QList<HfSearchResult> results;
  for (const QJsonValue& value : doc.array()) {
    if (!value.isObject()) continue;
    const QJsonObject o = value.toObject();
    HfSearchResult r;
    // "modelId" is read only if the "id" key is absent. An "id" that is present but not a string
    // is not replaced by it, and the row is dropped.
    const QJsonValue id = o.contains(QLatin1String("id")) ? o.value(QLatin1String("id")) : o.value(QLatin1String("modelId"));
    r.id = id.isString() ? id.toString().trimmed() : QString();
    if (r.id.isEmpty()) continue;
    r.downloads = hfCount(o.value(QLatin1String("downloads")));
    r.likes = hfCount(o.value(QLatin1String("likes")));
    r.pipelineTag = o.value(QLatin1String("pipeline_tag")).toString();
    for (const QJsonValue& tag : o.value(QLatin1String("tags")).toArray())
      if (tag.isString()) r.tags << tag.toString();
    results << r;
  }
  return results;
}

QString HfRunnable::localizedRuntimeLabel(HfRuntime runtime, const AppLocalizations& t) {
  switch (runtime) {
    case HfRuntime::edge: return t.text(tx::hfRuntimeEdge);
    case HfRuntime::modelRunner: return t.text(tx::hfRuntimeModelRunner);
    case HfRuntime::pureModel: return t.text(tx::hfRuntimePureModel);
  }
  // A value without a case above gets the edge label.
  return t.text(tx::hfRuntimeEdge);
}

HfModelSearch::HfModelSearch(QString hubBaseUrl) : m_base(std::move(hubBaseUrl)) {}

QCoro::Task<QList<HfSearchResult>> HfModelSearch::search(QString query) const {
  const QString q = query.trimmed();
  // A blank query ends here, without a request.
  if (q.isEmpty()) co_return QList<HfSearchResult>();
  const QString path = QStringLiteral("/api/models?search=") + QString::fromLatin1(QUrl::toPercentEncoding(q)) +
                       QStringLiteral("&limit=%1&sort=downloads&direction=-1&full=false").arg(resultLimit);
  const HttpAnswer answer = co_await HfHub::get(m_base, path, searchTimeout);
  if (answer.status != 200)
    throw HfModelSearchError(QStringLiteral("Hugging Face search failed (HTTP %1)").arg(answer.status));
  co_return HfSearchResult::listFrom(answer.body);
}

// The kinds are tried in table order, each over the whole tree, so kind outweighs position: with
// "a.gguf" listed before "b.task" the pick is "b.task". Within a kind the first usable file wins;
// unlike HfCollectionDiscovery::pickModelFile(), sizes are not compared.
std::optional<HfRunnable> HfModelSearch::pickRunnable(const QJsonArray& tree) {
  struct Kind {
    const char* suffix;
    HfRuntime runtime;
    const char* format;
  };
  // The row order is the order of preference: moving a row changes which file is picked in
  // repositories that offer several formats.
  static const Kind kinds[] = {{".litertlm", HfRuntime::edge, "litertlm"},
                               {".task", HfRuntime::edge, "task"},
                               {".gguf", HfRuntime::modelRunner, "gguf"},
                               {".onnx", HfRuntime::pureModel, "onnx"}};
  for (const Kind& kind : kinds) {
    for (const QJsonValue& value : tree) {
      const QJsonObject o = value.toObject();
      const QString path = o.value(QLatin1String("path")).toString();
      const qint64 size = hfCount(o.value(QLatin1String("size")));
      const QString lower = path.toLower();
      // A missing size reads as 0, so rows without one are skipped too.
      if (size < 1 || hfSkippedBuild(lower) || !lower.endsWith(QLatin1String(kind.suffix))) continue;
      return HfRunnable{kind.runtime, path, size, QString::fromLatin1(kind.format), HfHub::treeFileSha256(o)};
    }
  }
  return std::nullopt;
}

// An empty result means the repository was read but holds no usable file; a bad id or a status
// other than 200 throws. A body that is no JSON array gives an empty array here, and so an empty
// result.
QCoro::Task<std::optional<HfRunnable>> HfModelSearch::resolveRunnable(QString repoId) const {
  const std::optional<QString> path = HfHub::repoPath(repoId, QStringLiteral("/tree/main"));
  if (!path) throw HfModelSearchError(QStringLiteral("Not a Hugging Face repository id"));
  const HttpAnswer answer = co_await HfHub::get(m_base, *path, treeTimeout);
  if (answer.status != 200)
    throw HfModelSearchError(QStringLiteral("Hugging Face file list failed (HTTP %1)").arg(answer.status));
  const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
  co_return pickRunnable(doc.array());
}

QString HfModelSearch::modelPageUrl(const QString& repoId) const {
  return m_base + QLatin1Char('/') + HfHub::encodePath(repoId).value_or(QString());
}

// Goes through ModelEntry, so a user model has the same JSON shape as the entries
// HfCollectionDiscovery caches. `platforms` is taken over as given.
OrderedJson HfModelSearch::toUserModelJson(const AppLocalizations& t, const HfSearchResult& result,
                                           const HfRunnable& runnable, const QStringList& platforms) const {
  static const QRegularExpression kNotIdChar(QStringLiteral("[^A-Za-z0-9-]"));
  ModelEntry entry;
  // The prefix differs from the "hf-" of discovered entries, so the same repository found both
  // ways has two ids. "Qwen/Qwen2.5-VL" becomes "hfsearch-qwen-qwen2-5-vl".
  entry.id = (QStringLiteral("hfsearch-") + QString(result.id).replace(kNotIdChar, QStringLiteral("-"))).toLower();
  entry.name = result.repo();
  entry.publisher = result.publisher();
  // Set before the description, which prints it. 1,572,864 bytes are 1.5 units and round up to 2.
  entry.sizeMb = std::llround(static_cast<double>(runnable.size) / 1048576.0);
  entry.description = t.text(tx::hfAddedModelDescription, result.id, HfRunnable::localizedRuntimeLabel(runnable.runtime, t),
                                                int(entry.sizeMb));
  const QString lower = entry.name.toLower();
  // The Hub's tag or a hint in the name is enough. "qwen2.5-vl" matches "-vl", which adds askImage
  // between chat and promptLab and the image modality after text.
  const bool vision = result.pipelineTag == u"image-text-to-text" || lower.contains(QLatin1String("vision")) ||
                      lower.contains(QLatin1String("-vl")) || lower.contains(QLatin1String("gemma-3n"));
  entry.tasks = {ModelTask::chat};
  if (vision) entry.tasks << ModelTask::askImage;
  entry.tasks << ModelTask::promptLab;
  entry.modalities = {ModelModality::text};
  if (vision) entry.modalities << ModelModality::image;
  // Always on the configured Hub: the download is never sent elsewhere.
  entry.url = modelPageUrl(result.id) + QStringLiteral("/resolve/main/") +
              HfHub::encodePath(runnable.path).value_or(QString());
  entry.sha256 = runnable.sha256;
  entry.minRamMb = 0;
  entry.format = runnable.format == u"litertlm" ? ModelFormat::litertlm : ModelFormat::task;
  // The first match decides, so a name with both "deepseek" and "qwen" is typed as deepSeek.
  if (lower.contains(QLatin1String("gemma")))
    entry.modelType = CatalogModelType::gemmaIt;
  else if (lower.contains(QLatin1String("deepseek")))
    entry.modelType = CatalogModelType::deepSeek;
  else if (lower.contains(QLatin1String("qwen")))
    entry.modelType = CatalogModelType::qwen;
  else if (lower.contains(QLatin1String("llama")))
    entry.modelType = CatalogModelType::llama;
  else
    entry.modelType = CatalogModelType::general;
  entry.platforms = platforms;
  // Inferred from the publisher's name, as in HfCollectionDiscovery::buildEntry().
  entry.gated = entry.publisher == u"google";
  entry.licenseName = QStringLiteral("See model page");
  entry.licenseUrl = modelPageUrl(result.id);
  return entry.toJson();
}

}  // namespace localai
