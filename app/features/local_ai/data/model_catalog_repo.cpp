/*
 * Builds the model list by starting the two network sources, reading the bundled asset meanwhile,
 * waiting for each network source up to its own limit and merging what arrived. Every source that
 * fails or comes late counts as an empty list, so the others still show. Merging runs from the
 * weakest source to the strongest, and the platform filter comes last. The url identifies an entry
 * first, its id second.
 */
#include "features/local_ai/data/model_catalog_repo.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/cert_pinning.h"
#include "features/local_ai/data/hf_collection_discovery.h"
#include "features/local_ai/data/hf_hub.h"

#include <QDebug>
#include <QHash>
#include <QUrl>

#include <memory>

namespace localai {

ModelCatalogRepo::ModelCatalogRepo(ModelCatalogConfig config) : m_config(std::move(config)) {
  if (m_config.hubBaseUrl.isEmpty()) m_config.hubBaseUrl = HfHub::baseUrl();
  if (m_config.platform.isEmpty()) m_config.platform = HfHub::runningPlatform();
}

// parseCatalog throws for anything but an array, so the shape is checked here first to answer an
// empty list instead.
QList<ModelEntry> ModelCatalogRepo::parseList(const QByteArray& text, CatalogSource source) {
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text);
  if (!doc || !doc->is_array()) return {};
  return parseCatalog(text, source);
}

// Each model has its own try, so one bad entry costs only itself.
QList<ModelEntry> ModelCatalogRepo::parseUserModels(const QList<OrderedJson>& models) {
  QList<ModelEntry> out;
  for (const OrderedJson& model : models) {
    try {
      out.append(ModelEntry::fromJson(model, CatalogSource::remote));
    } catch (const ModelEntryFormatError& e) {
      qDebug().noquote() << "LocalAI: skipping bad user model: " << e.what();
    }
  }
  return out;
}

// With x at u1 and y at u2 in the base, an overlay z at u1 gives z, y; an overlay x at u3 gives y,
// x, because the old address is dropped and the new one is appended.
QList<ModelEntry> ModelCatalogRepo::mergeByUrl(const QList<ModelEntry>& base, const QList<ModelEntry>& overlay) {
  // An insertion-ordered url map: order of urls plus the entry under each.
  QStringList order;
  QHash<QString, ModelEntry> byUrl;
  QHash<QString, ModelEntry> byId;
  // A known url keeps its place in the order; only the entry under it changes.
  auto put = [&](const ModelEntry& entry) {
    if (!byUrl.contains(entry.url)) order.append(entry.url);
    byUrl.insert(entry.url, entry);
  };
  for (const ModelEntry& entry : base) {
    put(entry);
    byId.insert(entry.id, entry);
  }
  for (const ModelEntry& entry : overlay) {
    // The entry about to be replaced gives up its id. Otherwise a later overlay entry with that id
    // would find this url through it and remove the newcomer.
    if (const auto it = byUrl.constFind(entry.url); it != byUrl.constEnd()) byId.remove(it->id);
    if (const auto it = byId.constFind(entry.id); it != byId.constEnd()) {
      const QString oldUrl = it->url;
      if (oldUrl != entry.url && byUrl.remove(oldUrl) > 0) order.removeOne(oldUrl);
    }
    put(entry);
    byId.insert(entry.id, entry);
  }
  QList<ModelEntry> out;
  out.reserve(order.size());
  for (const QString& url : order) out.append(byUrl.value(url));
  return out;
}

QCoro::Task<QList<ModelEntry>> ModelCatalogRepo::loadRemote() const {
  const QString address = m_config.remoteCatalogUrl.value_or(QString()).trimmed();
  const QUrl url(address, QUrl::StrictMode);
  // Refuses plain http, relative and malformed addresses before anything is sent; load catches the
  // exception and goes on without this source.
  if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
    throw std::runtime_error("the remote catalogue address is not an https address");
  HttpOutgoing outgoing;
  outgoing.url = url;
  // By default 8 s, below the 9 s load waits for this source, so the request gives up first.
  outgoing.timeout = m_config.remoteRequestLimit;
  outgoing.withoutCookies = true;
  outgoing.maxBodyBytes = 16 * 1024 * 1024;
  const std::unique_ptr<PinnedHttpClient> client = CertPinning::createPinnedClient();
  const HttpAnswer answer = co_await client->send(std::move(outgoing));
  client->close();
  // Any other status means an empty catalogue, not an error.
  if (answer.status != 200) co_return QList<ModelEntry>();
  co_return parseList(answer.body, CatalogSource::remote);
}

QCoro::Task<QList<ModelEntry>> ModelCatalogRepo::load() const {
  // Shared with the tasks, so one that finishes after load has returned still writes to live
  // memory.
  auto discovered = std::make_shared<QList<ModelEntry>>();
  auto remote = std::make_shared<QList<ModelEntry>>();
  auto discoveryDone = std::make_shared<bool>(false);
  auto remoteDone = std::make_shared<bool>(false);

  std::vector<QCoro::Task<>> discoveryTask;
  // The lambda captures nothing and takes its values as parameters: those are copied into the
  // coroutine's frame, while captures would be gone with the temporary lambda after the first
  // suspension.
  if (m_config.enableHfDiscovery)
    discoveryTask.push_back([](QString base, std::shared_ptr<QList<ModelEntry>> out,
                               std::shared_ptr<bool> done) -> QCoro::Task<> {
      try {
        HfCollectionDiscovery discovery(base);
        QList<ModelEntry> found = co_await discovery.load();
        if (!*done) *out = found;
      } catch (const std::exception& e) {
        qDebug().noquote() << "LocalAI: HF discovery failed: " << e.what();
      }
    }(m_config.hubBaseUrl, discovered, discoveryDone));

  std::vector<QCoro::Task<>> remoteTask;
  if (m_config.remoteCatalogUrl && !m_config.remoteCatalogUrl->trimmed().isEmpty())
    remoteTask.push_back([](const ModelCatalogRepo* self, std::shared_ptr<QList<ModelEntry>> out,
                            std::shared_ptr<bool> done) -> QCoro::Task<> {
      try {
        QList<ModelEntry> fetched = co_await self->loadRemote();
        if (!*done) *out = fetched;
      } catch (const std::exception& e) {
        qDebug().noquote() << "LocalAI: remote catalog fetch failed: " << e.what();
      }
    }(this, remote, remoteDone));

  QList<ModelEntry> bundled;
  try {
    bundled = bundledCatalog();
  } catch (const std::exception& e) {
    qDebug().noquote() << "LocalAI: failed to load bundled catalog: " << e.what();
  }

  // Both limits run side by side, so by default the wait is about 9 s at most, not 15. A source
  // that is switched off passes an empty list of tasks.
  std::vector<QCoro::Task<>> waits;
  const Millis discoveryLimit = m_config.discoveryLimit;
  const Millis remoteLimit = m_config.remoteLimit;
  waits.push_back([](std::vector<QCoro::Task<>> tasks, Millis limit) -> QCoro::Task<> {
    co_await waitAllWithin(std::move(tasks), limit);
  }(std::move(discoveryTask), discoveryLimit));
  waits.push_back([](std::vector<QCoro::Task<>> tasks, Millis limit) -> QCoro::Task<> {
    co_await waitAllWithin(std::move(tasks), limit);
  }(std::move(remoteTask), remoteLimit));
  co_await waitAll(std::move(waits));
  // Late results no longer count for this load.
  *discoveryDone = true;
  *remoteDone = true;

  QList<ModelEntry> merged = mergeByUrl(*discovered, bundled);
  merged = mergeByUrl(merged, *remote);
  merged = mergeByUrl(merged, parseUserModels(m_config.userModels));
  // Filtering after the merge lets a stronger entry without this platform hide the weaker one it
  // replaced.
  QList<ModelEntry> out;
  for (const ModelEntry& entry : merged)
    if (entry.platforms.contains(m_config.platform)) out.append(entry);
  co_return out;
}

}  // namespace localai
