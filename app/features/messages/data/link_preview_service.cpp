#include "features/messages/data/link_preview_service.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/peer_destination_policy.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <utility>

// The end of one streamed exchange, awaited as a signal.
class LinkPreviewExchange : public QObject {
  Q_OBJECT
public:
  bool ended = false;
  bool failed = false;
  int status = 0;
  QString contentType;
  QString location;
  QByteArray body;
  void end(bool failure) {
    if (ended) return;
    ended = true;
    failed = failure;
    Q_EMIT over();
  }
Q_SIGNALS:
  void over();
};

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

QCoro::Task<> LinkPreviewService::readHead(QUrl url, LinkPreviewExchange& exchange, Limits limits) {
  HttpOutgoing out;
  out.url = url;
  out.headers = {{"User-Agent", "Mozilla/5.0 (compatible; Halvix/1.0; +" + AppEnv::webBaseUrl().toUtf8() + ")"},
                 {"Accept", "text/html,application/xhtml+xml"}};
  out.timeout = limits.wait;  // silence allowed before the head and between pieces
  out.followRedirects = false;
  out.allowPlainHttp = true;
  out.withoutCookies = true;
  const qint64 maxBytes = limits.maxBytes;
  PinnedHttpClient client;
  std::unique_ptr<HttpStreamExchange> stream;
  QPointer<LinkPreviewExchange> watch(&exchange);
  HttpStreamCallbacks callbacks;
  callbacks.onHead = [watch, &stream](const HttpAnswer& head) {
    if (!watch) return;
    watch->status = head.status;
    watch->contentType = head.header("content-type").value_or(QString()).toLower();
    watch->location = head.header("location").value_or(QString());
    if (head.status < 200 || head.status > 299 || !watch->contentType.contains(u"html")) {
      if (stream && stream->isOpen()) stream->abort();
      watch->end(false);
    }
  };
  callbacks.onPiece = [watch, &stream, maxBytes](const QByteArray& piece) {
    if (!watch || watch->ended) return;
    watch->body += piece;
    if (watch->body.size() >= maxBytes) {
      if (stream && stream->isOpen()) stream->abort();
      watch->end(false);
    }
  };
  callbacks.onEnd = [watch](const std::optional<HttpTransportError>& failure) {
    if (watch) watch->end(failure.has_value());
  };
  stream = client.openStream(out, std::move(callbacks));
  if (!exchange.ended) co_await qCoro(&exchange, &LinkPreviewExchange::over);
  if (stream && stream->isOpen()) stream->abort();
  client.close();
}

QCoro::Task<std::optional<LinkPreviewData>> LinkPreviewService::load(QString url) {
  const std::weak_ptr<bool> alive = m_alive;
  const Limits limits = m_limits;
  const QUrl page(url, QUrl::StrictMode);
  const QString scheme = page.scheme().toLower();
  if (!page.isValid() || (scheme != u"http" && scheme != u"https") || page.host().isEmpty()) co_return std::nullopt;
  // Judged before anything is sent: a peer's link must lead out to the internet.
  const bool allowed = co_await PeerDestinationPolicy::allows(page);
  if (!allowed || alive.expired()) co_return std::nullopt;

  // Redirects are followed here, hop by hop, so that each one is judged
  // before anything is sent to it.
  QUrl current = page;
  std::unique_ptr<LinkPreviewExchange> exchange;
  for (int hop = 0;; ++hop) {
    exchange = std::make_unique<LinkPreviewExchange>();
    co_await readHead(current, *exchange, limits);
    if (alive.expired()) co_return std::nullopt;
    if (exchange->status < 300 || exchange->status > 399 || exchange->location.isEmpty()) break;
    if (hop >= limits.maxRedirects) co_return std::nullopt;
    const QUrl next = current.resolved(QUrl(exchange->location));
    const QString from = current.scheme().toLower();
    const QString to = next.scheme().toLower();
    if ((to != u"https" && to != u"http") || next.host().isEmpty()) co_return std::nullopt;
    if (from == u"https" && to == u"http") co_return std::nullopt;
    const bool nextAllowed = co_await PeerDestinationPolicy::allows(next);
    if (!nextAllowed || alive.expired()) co_return std::nullopt;
    current = next;
  }
  if (exchange->failed || exchange->status < 200 || exchange->status > 299 || !exchange->contentType.contains(u"html"))
    co_return std::nullopt;
  QByteArray bytes = exchange->body;
  if (bytes.size() > limits.maxBytes) {
    // Cut at a whole UTF-8 sequence: a split one would read as a stray mark.
    qsizetype cut = limits.maxBytes;
    while (cut > 0 && (quint8(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.truncate(cut);
  }
  const QString html = QString::fromUtf8(bytes);
  const QUrl finalPage = current;
  // References resolve against the page that was reached; the host shown is the one asked for.
  std::optional<LinkPreviewData> data = parseLinkPreviewHtml(html, finalPage);
  if (!data || !data->isRenderable()) co_return std::nullopt;
  data->host = page.host();
  co_return data;
}

#include "link_preview_service.moc"
