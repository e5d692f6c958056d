#include "features/messages/data/link_preview_service.h"

#include "core/config/app_env.h"
#include "core/shared/services/peer_fetch.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <utility>

namespace {

// Tells the callers that share a fetch that it ended.
class PreviewFetchSignal : public QObject {
  Q_OBJECT
Q_SIGNALS:
  void finished();
};

}  // namespace

// One fetch that several callers wait for.
struct LinkPreviewService::Running {
  bool done = false;
  std::optional<LinkPreviewData> outcome;
  PreviewFetchSignal signal;
  void finish(std::optional<LinkPreviewData> value) {
    done = true;
    outcome = std::move(value);
    Q_EMIT signal.finished();
  }
};

LinkPreviewService::LinkPreviewService(AccountSession::Key) {}
LinkPreviewService::~LinkPreviewService() = default;

LinkPreviewService& LinkPreviewService::instance() { return AccountSession::current().get<LinkPreviewService>(); }

bool LinkPreviewService::isResolved(const QString& url) const { return m_cache.contains(url); }

std::optional<LinkPreviewData> LinkPreviewService::cachedPreview(const QString& url) const {
  return m_cache.value(url, std::nullopt);
}

void LinkPreviewService::remember(const QString& url, const std::optional<LinkPreviewData>& outcome) {
  if (!m_cache.contains(url)) {
    while (m_order.size() >= m_limits.capacity && !m_order.isEmpty()) m_cache.remove(m_order.takeFirst());
    m_order.append(url);
  }
  m_cache.insert(url, outcome);
}

QCoro::Task<std::optional<LinkPreviewData>> LinkPreviewService::fetch(QString url) {
  if (m_cache.contains(url)) co_return m_cache.value(url);
  std::shared_ptr<Running> running = m_running.value(url);
  if (!running) {
    running = std::make_shared<Running>();
    m_running.insert(url, running);
    const std::weak_ptr<bool> alive = m_alive;
    auto task = load(url);
    const std::optional<LinkPreviewData> outcome = co_await std::move(task);
    // The session, and this service with it, may have ended meanwhile.
    if (alive.expired()) {
      running->finish(outcome);
      co_return outcome;
    }
    remember(url, outcome);
    m_running.remove(url);
    running->finish(outcome);
    co_return outcome;
  }
  if (!running->done) co_await qCoro(&running->signal, &PreviewFetchSignal::finished);
  const std::optional<LinkPreviewData> shared = running->outcome;
  co_return shared;
}

QCoro::Task<std::optional<LinkPreviewData>> LinkPreviewService::load(QString url) {
  const std::weak_ptr<bool> alive = m_alive;
  const Limits limits = m_limits;
  const QUrl page(url, QUrl::StrictMode);
  const QString scheme = page.scheme().toLower();
  if (!page.isValid() || (scheme != u"http" && scheme != u"https") || page.host().isEmpty()) co_return std::nullopt;

  // A peer's link: every hop is resolved once, judged and connected to as
  // judged (PeerFetch), never from https down to http, with no cookies.
  PeerFetchOptions options;
  options.headers = {{"User-Agent", "Mozilla/5.0 (compatible; Halvix/1.0; +" + AppEnv::webBaseUrl().toUtf8() + ")"},
                     {"Accept", "text/html,application/xhtml+xml"}};
  options.maxRedirects = limits.maxRedirects;
  options.headLimit = limits.wait;
  options.idleLimit = limits.wait;  // between pieces of the body
  auto body = std::make_shared<QByteArray>();
  auto isPage = std::make_shared<bool>(false);
  options.onHead = [isPage](const HttpAnswer& head) {
    *isPage = head.status >= 200 && head.status <= 299 &&
              head.header("content-type").value_or(QString()).toLower().contains(u"html");
    return *isPage;
  };
  const qint64 maxBytes = limits.maxBytes;
  options.sink = [body, maxBytes](const QByteArray& piece) {
    body->append(piece);
    return body->size() < maxBytes;
  };
  PeerAnswer answer;
  try {
    answer = co_await PeerFetch::get(page, std::move(options));
  } catch (const HttpTransportError&) {
    co_return std::nullopt;
  }
  if (alive.expired() || !*isPage) co_return std::nullopt;
  QByteArray bytes = *body;
  if (bytes.size() > limits.maxBytes) {
    // Cut at a whole UTF-8 sequence: a split one would read as a stray mark.
    qsizetype cut = limits.maxBytes;
    while (cut > 0 && (quint8(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.truncate(cut);
  }
  const QString html = QString::fromUtf8(bytes);
  // References resolve against the page that was reached; the host shown is the one asked for.
  std::optional<LinkPreviewData> data = parseLinkPreviewHtml(html, answer.url);
  if (!data || !data->isRenderable()) co_return std::nullopt;
  data->host = page.host();
  co_return data;
}

#include "link_preview_service.moc"
