/*
 * Sends HTTP requests through the shared network manager, with certificate validation, pin checks,
 * time limits and size limits on top. A whole exchange starts a reply, hooks its limits to the
 * reply's signals, waits for the end and turns the outcome into an answer or a failure. Whatever
 * cuts a reply short first records its reason in flags, because Qt reports such an abort merely as
 * cancelled. Streams share the request setup and the pin check but hand over the head, the pieces
 * and the end through callbacks. Per-host queues, shared by the process, decide when a waiting
 * request's deadline begins.
 */
#include "core/shared/services/api/pinned_http_client.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_process_state.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/shared_network.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Shared by one exchange and its signal handlers. The booleans up to sinkRefused record why or
// whether something happened, and are read after the reply ends to choose the failure; received
// counts the bytes a sink has been offered so far.
struct PinnedExchangeFlags {
  bool timedOut = false;
  bool pinRefused = false;
  bool pinChecked = false;
  bool tooLarge = false;
  bool idle = false;
  bool aborted = false;
  bool redirectRefused = false;
  bool sinkRefused = false;
  qint64 received = 0;
  bool deadlineStarted = false;
  ClockTimer deadline;
  ClockTimer queueTimer;
  ClockTimer idleTimer;
};

// The exchange's deadline counts from when the request leaves the network
// manager's queue (it holds six connections per host; more wait their turn),
// so a queued request never times out unsent.
void pinnedStartDeadline(QNetworkReply* raw, const std::shared_ptr<PinnedExchangeFlags>& flags, Millis timeout) {
  // Zero or less means that the exchange has no deadline.
  if (timeout.count() <= 0) return;
  // Several signals and the host queue may all call this; the first call wins, so later ones
  // cannot extend the limit.
  if (flags->deadlineStarted) return;
  flags->deadlineStarted = true;
  // The request has left the queue, so the longer limit on waiting there no longer applies.
  flags->queueTimer.cancel();
  flags->deadline = Clock::instance().startTimer(timeout, false, raw, [raw, flags] {
    // Set before abort(), which can finish the reply at once and let the waiting exchange read the
    // flags.
    flags->timedOut = true;
    raw->abort();
  });
}

// The network manager runs six requests at a time to one host and queues the
// rest, in an order of its own. Our requests in flight to each host: while
// there are no more than six, none of them can be waiting, so every deadline
// runs; beyond six, a request's deadline starts when Qt says it was sent or
// when the host's count falls back to six.
constexpr std::size_t pinnedRunningPerHost = 6;

// The flags pointer also identifies the entry when its slot is released; startDeadline is empty
// once it has been used.
struct PinnedHostEntry {
  std::shared_ptr<PinnedExchangeFlags> flags;
  std::function<void()> startDeadline;
};
using PinnedHostQueues = std::map<QString, std::deque<PinnedHostEntry>>;

}  // namespace

// The requests waiting for each pinned host.
struct PinnedHostQueueMap {
  // Named outside the unnamed namespace because the process state's header declares this type.
  PinnedHostQueues queues;
};

namespace {

PinnedHostQueues& pinnedHostQueues() {
  return ApiProcessState::instance().pinnedHostQueues.get().queues;
}

QString pinnedHostKey(const QUrl& url) {
  const int port = url.port(url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443);
  return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

void pinnedStartRunning(std::deque<PinnedHostEntry>& queue) {
  // With eight requests nothing is started here; when two of them end, six remain and all their
  // deadlines run.
  if (queue.size() > pinnedRunningPerHost) return;
  // The function is taken out of the entry before it is called, so each entry starts its deadline
  // at most once.
  for (PinnedHostEntry& entry : queue)
    if (entry.startDeadline) std::exchange(entry.startDeadline, {})();
}

// An exchange's place in its host's queue, given up however the exchange ends.
class PinnedHostSlot {
public:
  PinnedHostSlot(QString key, std::shared_ptr<PinnedExchangeFlags> flags, std::function<void()> startDeadline)
      : m_key(std::move(key)), m_flags(std::move(flags)) {
    pinnedHostQueues()[m_key].push_back(PinnedHostEntry{m_flags, std::move(startDeadline)});
    // Counted once the requests handed over in this turn of the event loop
    // are all in, as the manager takes its queue only then.
    QTimer::singleShot(0, QCoreApplication::instance(), [key = m_key] {
      // The queue is looked up again by key, since the exchange may have ended and its queue been
      // erased before this turn runs.
      auto& queues = pinnedHostQueues();
      const auto it = queues.find(key);
      if (it != queues.end()) pinnedStartRunning(it->second);
    });
  }
  ~PinnedHostSlot() { release(); }
  PinnedHostSlot(const PinnedHostSlot&) = delete;
  PinnedHostSlot& operator=(const PinnedHostSlot&) = delete;

  void release() {
    // A second call finds no flags and does nothing, so the destructor can follow an explicit
    // release.
    if (!m_flags) return;
    auto& queues = pinnedHostQueues();
    const auto it = queues.find(m_key);
    if (it != queues.end()) {
      auto& queue = it->second;
      for (auto entry = queue.begin(); entry != queue.end(); ++entry)
        if (entry->flags == m_flags) {
          queue.erase(entry);
          break;
        }
      // An empty queue is removed so the map does not grow with every host ever used; otherwise
      // the shorter queue may now let waiting deadlines start.
      if (queue.empty())
        queues.erase(it);
      else
        pinnedStartRunning(queue);
    }
    m_flags.reset();
  }

private:
  QString m_key;
  std::shared_ptr<PinnedExchangeFlags> m_flags;
};

// Plain http passes only when the request asked for it; any other scheme is refused.
bool pinnedSchemeAllowed(const QUrl& url, bool allowPlainHttp) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"https" || (allowPlainHttp && scheme == u"http");
}

bool pinnedIsSuccess(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

// Runs after the reply's redirected() signal returned; the reply waits for
// redirectAllowed() or is aborted.
QCoro::Task<> pinnedJudgeHop(QPointer<QNetworkReply> reply, QUrl target,
                             std::function<QCoro::Task<bool>(QUrl)> judge, bool allowPlainHttp,
                             std::shared_ptr<PinnedExchangeFlags> flags) {
  bool allowed = pinnedSchemeAllowed(target, allowPlainHttp);
  // The judge is asked only about a target whose scheme is allowed, so a refused scheme costs no
  // further work.
  if (allowed) allowed = co_await judge(target);
  // While the judge was awaited the reply may have been deleted or ended by a time limit; there is
  // then nothing left to allow or abort.
  if (!reply || reply->isFinished()) co_return;
  if (allowed) {
    Q_EMIT reply->redirectAllowed();
  } else {
    flags->redirectRefused = true;
    reply->abort();
  }
}

// Called again whenever something moves, so the limit measures silence and not the length of the
// whole transfer.
void pinnedRestartIdle(QNetworkReply* reply, const std::shared_ptr<PinnedExchangeFlags>& flags, Millis limit) {
  flags->idleTimer = Clock::instance().startTimer(limit, false, reply, [reply, flags] {
    flags->idle = true;
    reply->abort();
  });
}

HttpTransportError::Kind pinnedErrorKind(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
      return HttpTransportError::Kind::offline;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
      return HttpTransportError::Kind::timeout;
    // Among others, a failed TLS handshake and a cancelled request end here.
    default:
      return HttpTransportError::Kind::transport;
  }
}

// Qt turns HTTP error statuses into these codes; the answer is still whole.
bool pinnedIsHttpStatusError(QNetworkReply::NetworkError error) {
  // These are Qt's error codes, not HTTP statuses: a 404 arrives as 203, a 500 as 401, and a 400
  // as ProtocolInvalidOperationError.
  const int code = static_cast<int>(error);
  return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError ||
         (code >= 401 && code <= 499);
}

// The URL is left out on purpose: its query may carry secrets.
QString pinnedErrorText(QNetworkReply::NetworkError error) {
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
  return QString::fromLatin1(name ? name : "UnknownNetworkError");
}

void pinnedCheckPin(QNetworkReply* reply, PinnedExchangeFlags& flags) {
  // The handshake and the header signals both lead here, so one mismatch is judged and reported
  // once per reply.
  if (flags.pinChecked) return;
  const QString host = reply->url().host();
  // Returns without setting pinChecked, so a later signal asks again.
  if (!CertPinning::isPinned(host)) return;
  // A missing certificate is judged too: it has no key that could match.
  const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
  flags.pinChecked = true;
  if (!CertPinning::evaluate(peer, host)) {
    // The flag must be set before abort(), which can run the finished handlers that look at it.
    flags.pinRefused = true;
    reply->abort();
  }
}

// Sends the request with validation on and redirects as asked.
QNetworkReply* pinnedStart(const HttpOutgoing& outgoing) {
  QNetworkRequest request(outgoing.url);
  for (const auto& [name, value] : outgoing.headers) request.setRawHeader(name, value);
  const bool judged = static_cast<bool>(outgoing.judgeRedirect);
  // A judged request makes the reply wait for a verdict on each hop. Otherwise redirects are
  // followed but never from https down to http, or not followed at all, so that the 3xx itself is
  // the answer.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       judged                     ? QNetworkRequest::UserVerifiedRedirectPolicy
                       : outgoing.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                  : QNetworkRequest::ManualRedirectPolicy);
  if (judged) request.setMaximumRedirectsAllowed(5);
  // Switches off Qt's own transfer timeout; the timers in the callers set the limits.
  request.setTransferTimeout(0);
  // The manager and its cookie jar are shared, so both directions are closed: no stored cookies
  // are added and none from the answer are saved.
  if (outgoing.withoutCookies) {
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);

  QNetworkAccessManager& nam = SharedNetwork::manager();
  const QByteArray method = outgoing.method.toUpper();
  QNetworkReply* raw = nullptr;
  if (outgoing.multipart) raw = nam.sendCustomRequest(request, method, outgoing.multipart.get());
  else if (method == "GET" && !outgoing.body) raw = nam.get(request);
  // A custom HEAD would wait for the body its Content-Length announces.
  else if (method == "HEAD" && !outgoing.body) raw = nam.head(request);
  else raw = nam.sendCustomRequest(request, method, outgoing.body.value_or(QByteArray()));
  // Bounds what Qt holds unread, so a slow reader slows the download instead of filling memory.
  if (outgoing.readBufferBytes) raw->setReadBufferSize(*outgoing.readBufferBytes);
  return raw;
}

HttpAnswer pinnedHead(QNetworkReply* reply) {
  HttpAnswer answer;
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    const QByteArray key = name.toLower();
    // Names are lowercased and repeated headers joined by a comma: X-A: 1 followed by x-a: 2 gives
    // x-a with 1,2.
    auto it = answer.headers.find(key);
    if (it == answer.headers.end()) answer.headers.insert(key, value);
    else it.value() += "," + value;
  }
  return answer;
}

}  // namespace

QString HttpTransportError::kindName(Kind kind) {
  switch (kind) {
    case Kind::offline: return QStringLiteral("offline");
    case Kind::timeout: return QStringLiteral("timeout");
    case Kind::transport: return QStringLiteral("transport");
  }
  return QStringLiteral("transport");
}

void HttpAbortHandle::abort() {
  if (m_aborted) return;
  m_aborted = true;
  // Emptied before the call because aborting may finish the exchange at once, and the exchange
  // then clears this same member while the function is still running.
  if (auto stop = std::exchange(m_stopRunning, {})) stop();
}

// Keys are stored in lower case, so a name with capitals finds nothing.
std::optional<QString> HttpAnswer::header(const QByteArray& lowerName) const {
  const auto it = headers.constFind(lowerName);
  if (it == headers.constEnd()) return std::nullopt;
  return QString::fromUtf8(it.value());
}

namespace {

HttpExchangeResult pinnedFailure(HttpTransportError::Kind kind, QString text) {
  return HttpExchangeResult{std::nullopt, HttpTransportError(kind, std::move(text))};
}

}  // namespace

// Reports each of its own failures as a value and does not throw for them; send() is the variant
// that turns the failure into an exception. The order is fixed: refuse early, start, connect the
// limits, wait, stop the timers, then judge the flags before the reply's own error.
QCoro::Task<HttpExchangeResult> PinnedHttpClient::exchange(HttpOutgoing outgoing) {
  if (!pinnedSchemeAllowed(outgoing.url, outgoing.allowPlainHttp))
    co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("HTTPS is required"));
  const std::shared_ptr<HttpAbortHandle> handle = outgoing.abortHandle;
  // A handle stays aborted, so reusing it for a later request ends that request before anything is
  // sent.
  if (handle && handle->isAborted())
    co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("Aborted"));
  // Asked before pinnedStart(), which would otherwise put a new reply on a manager that is
  // shutting down.
  if (SharedNetwork::isClosing())
    co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("Closing"));

  QNetworkReply* raw = pinnedStart(outgoing);
  // The handlers use raw because they are bound to the reply's lifetime; after the wait only this
  // guarded pointer may be used.
  QPointer<QNetworkReply> reply(raw);
  // The body stream is read until the reply is gone, which may be after this returns.
  if (outgoing.multipart)
    QObject::connect(raw, &QObject::destroyed, raw, [keep = outgoing.multipart] { (void)keep; });

  auto flags = std::make_shared<PinnedExchangeFlags>();
  // The handshake signal is the earliest point at which the peer certificate can be judged.
  QObject::connect(raw, &QNetworkReply::encrypted, raw, [raw, flags] { pinnedCheckPin(raw, *flags); });
  const std::optional<Millis> bodyIdle = outgoing.bodyInactivityLimit;
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw,
                   [raw, flags, bodyIdle, untilHeaders = outgoing.deadlineUntilHeaders, limit = outgoing.timeout] {
                     // A reused connection may give no encrypted() signal, so the check is made
                     // here if it has not been made yet.
                     pinnedCheckPin(raw, *flags);
                     pinnedStartDeadline(raw, flags, limit);
                     const bool headIn = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
                     // Comes after the start above on purpose: deadlineStarted stays true, so a
                     // later signal cannot bring the cancelled deadline back.
                     if (untilHeaders && headIn) flags->deadline.cancel();
                     if (bodyIdle && headIn) pinnedRestartIdle(raw, flags, *bodyIdle);
                   });
  if (outgoing.judgeRedirect) {
    QObject::connect(raw, &QNetworkReply::redirected, raw,
                     [raw, flags, judge = outgoing.judgeRedirect, plain = outgoing.allowPlainHttp](const QUrl& to) {
                       // The judge is asynchronous and a signal handler cannot wait, so the
                       // verdict runs on its own and finds the reply through a guarded pointer.
                       fireAndForget(pinnedJudgeHop(QPointer<QNetworkReply>(raw), to, judge, plain, flags),
                                     QStringLiteral("PinnedHttpClient.redirect"));
                     });
  }
  const std::optional<qint64> cap = outgoing.maxBodyBytes;
  const std::optional<Millis> idleLimit = outgoing.inactivityLimit;
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                   [raw, flags, cap, idleLimit, bodyIdle, streamed = bool(outgoing.sink),
                    progress = outgoing.onDownloadProgress](qint64 received, qint64 total) {
                     if (idleLimit) pinnedRestartIdle(raw, flags, *idleLimit);
                     if (bodyIdle && raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                       pinnedRestartIdle(raw, flags, *bodyIdle);
                     // An announced length is enough to stop early: with a cap of 1000 and a total
                     // of 5000 the first report aborts. An unknown total is -1 and never exceeds
                     // the cap.
                     if (cap && (received > *cap || total > *cap) && !flags->tooLarge) {
                       flags->tooLarge = true;
                       raw->abort();
                       return;
                     }
                     // Reports of error bodies are left out, and a streamed answer reports from
                     // its own byte count instead.
                     if (progress && !streamed && pinnedIsSuccess(raw)) progress(received, total);
                   });
  if (idleLimit || outgoing.onUploadProgress) {
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw,
                     [raw, flags, idleLimit, progress = outgoing.onUploadProgress](qint64 sent, qint64 total) {
                       // Upload counts as movement too, so a long upload is not taken for silence.
                       if (idleLimit) pinnedRestartIdle(raw, flags, *idleLimit);
                       if (progress) progress(sent, total);
                     });
  }
  const auto sink = outgoing.sink;
  if (sink) {
    // Qt holds back downloadProgress to a few a second, so a streamed answer
    // counts its own chunks.
    QObject::connect(raw, &QNetworkReply::readyRead, raw,
                     [raw, flags, sink, cap, idleLimit, progress = outgoing.onDownloadProgress] {
                       // The body of an error status is not given to the sink; it stays in the
                       // reply and is returned as the answer's body.
                       if (!pinnedIsSuccess(raw) || flags->sinkRefused || flags->tooLarge) return;
                       if (idleLimit) pinnedRestartIdle(raw, flags, *idleLimit);
                       const QByteArray chunk = raw->readAll();
                       flags->received += chunk.size();
                       // Checked before the sink sees the chunk, so the sink is never given more
                       // than the cap in total.
                       if (cap && flags->received > *cap) {
                         flags->tooLarge = true;
                         raw->abort();
                         return;
                       }
                       if (!sink(chunk)) {
                         flags->sinkRefused = true;
                         raw->abort();
                         return;
                       }
                       if (progress) {
                         const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
                         // A total of -1 tells the listener that the server announced no length.
                         progress(flags->received, length.isValid() ? length.toLongLong() : -1);
                       }
                     });
  }
  // Started now as well, so that a server which never sends anything is also caught.
  if (idleLimit) pinnedRestartIdle(raw, flags, *idleLimit);
  if (outgoing.timeout.count() > 0) {
    const Millis limit = outgoing.timeout;
    // Not socketStartedConnecting: the connection it names a request for may
    // carry another waiting request first.
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [raw, flags, limit] { pinnedStartDeadline(raw, flags, limit); });
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw,
                     [raw, flags, limit] { pinnedStartDeadline(raw, flags, limit); });
    // A turn in the queue is bounded too, should the manager never say the request left.
    flags->queueTimer = Clock::instance().startTimer(limit * 4, false, raw, [raw, flags] {
      // A queue wait uses the same flag as the deadline: with a limit of 12 s a request may wait
      // up to 48 s, and the failure is a timeout either way.
      flags->timedOut = true;
      raw->abort();
    });
  }
  std::optional<PinnedHostSlot> slot;
  // An exchange without a time limit takes no place in the queue, since it has no deadline to
  // start.
  if (outgoing.timeout.count() > 0) {
    const QPointer<QNetworkReply> started(raw);
    // The entry may be used on a later turn, so it holds a guarded pointer and skips a reply that
    // is gone.
    slot.emplace(pinnedHostKey(outgoing.url), flags, [started, flags, limit = outgoing.timeout] {
      if (started) pinnedStartDeadline(started.data(), flags, limit);
    });
  }
  if (handle) {
    // Lets the handle stop this exchange from outside while it waits below.
    handle->m_stopRunning = [reply, flags] {
      flags->aborted = true;
      if (reply) reply->abort();
    };
  }

  if (!raw->isFinished()) co_await raw;
  // Gives up the place right away so the next requests' deadlines can start; the destructor covers
  // any other way out.
  if (slot) slot->release();
  flags->deadline.cancel();
  flags->queueTimer.cancel();
  flags->idleTimer.cancel();
  // After this, aborting the handle no longer reaches an exchange that is already over.
  if (handle) handle->m_stopRunning = {};
  // The reply can be deleted by someone else during the wait, which leaves no error or status to
  // read.
  if (!reply) co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("Request dropped"));
  // Every return below hands the reply to deleteLater(), as this code may be running inside one of
  // the reply's own signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });

  // The flags come before reply->error(), which after any of these aborts would only say that the
  // operation was cancelled.
  if (flags->aborted) co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("Aborted"));
  if (flags->pinRefused)
    co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("TLS pin mismatch (CertPinning)"));
  if (flags->redirectRefused)
    co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("Redirect refused"));
  if (flags->tooLarge)
    co_return pinnedFailure(HttpTransportError::Kind::transport,
                             QStringLiteral("Answer larger than %1 bytes").arg(*outgoing.maxBodyBytes));
  if (flags->sinkRefused)
    co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("Answer could not be kept"));
  if (flags->timedOut)
    co_return pinnedFailure(HttpTransportError::Kind::timeout,
                             QStringLiteral("No complete answer within %1 ms").arg(outgoing.timeout.count()));
  if (flags->idle)
    co_return pinnedFailure(HttpTransportError::Kind::timeout,
                             QStringLiteral("Nothing moved for %1 ms").arg((idleLimit ? *idleLimit : *bodyIdle).count()));

  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const auto error = reply->error();
  // A 404 with a status passes as a normal answer for the caller to judge; a refused connection
  // has no status and fails here.
  if (error != QNetworkReply::NoError && !(statusAttr.isValid() && pinnedIsHttpStatusError(error)))
    co_return pinnedFailure(pinnedErrorKind(error), pinnedErrorText(error));
  if (!statusAttr.isValid())
    co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("No HTTP status"));

  HttpAnswer answer;
  answer.status = statusAttr.toInt();
  if (sink && pinnedIsSuccess(reply)) {
    // Bytes may remain that no readyRead handler has taken; they go through the same cap and sink.
    // With a cap of 1000, 900 received and 200 left make 1100 and fail.
    const QByteArray rest = reply->readAll();
    if (outgoing.maxBodyBytes && flags->received + rest.size() > *outgoing.maxBodyBytes)
      co_return pinnedFailure(HttpTransportError::Kind::transport,
                               QStringLiteral("Answer larger than %1 bytes").arg(*outgoing.maxBodyBytes));
    if (!rest.isEmpty() && !sink(rest))
      co_return pinnedFailure(HttpTransportError::Kind::transport, QStringLiteral("Answer could not be kept"));
    if (!rest.isEmpty() && outgoing.onDownloadProgress) {
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      outgoing.onDownloadProgress(flags->received + rest.size(), length.isValid() ? length.toLongLong() : -1);
    }
  } else {
    // Also taken when a sink was given but the status is not a success, so the error text still
    // reaches the caller.
    answer.body = reply->readAll();
  }
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    const QByteArray key = name.toLower();
    auto it = answer.headers.find(key);
    if (it == answer.headers.end()) answer.headers.insert(key, value);
    else it.value() += "," + value;
  }
  co_return HttpExchangeResult{std::move(answer), std::nullopt};
}

QCoro::Task<HttpAnswer> PinnedHttpClient::send(HttpOutgoing outgoing) {
  HttpExchangeResult result = co_await exchange(std::move(outgoing));
  // The result holds either a failure or an answer, so the answer is present once this line is
  // passed.
  if (result.failure) throw std::move(*result.failure);
  co_return std::move(*result.answer);
}

// Owned by the exchange object; signal handlers and the client hold only weak references. Once
// ended is true it stays so, and each step tests it before calling back.
struct HttpStreamExchange::State {
  QPointer<QNetworkReply> reply;
  HttpStreamCallbacks callbacks;
  PinnedExchangeFlags flags;
  Millis idleLimit{0};
  ClockTimer idle;
  bool headSent = false;
  bool ended = false;

  void restartIdle(const std::shared_ptr<State>& self) {
    if (!reply || ended) return;
    // The state holds this timer, so a strong reference in its function would keep the state alive
    // through itself.
    std::weak_ptr<State> weak = self;
    idle = Clock::instance().startTimer(idleLimit, false, reply.data(), [weak] {
      const auto s = weak.lock();
      if (!s || s->ended || !s->reply) return;
      // Set first, because abort() leads to streamFinish(), which reads the flag to report a
      // timeout and not a cancelled request.
      s->flags.timedOut = true;
      s->reply->abort();
    });
  }

  // Closes the reply; no callback after this.
  void shut() {
    // Set before anything else so that any step still running returns without another callback.
    ended = true;
    idle.cancel();
    if (QNetworkReply* r = reply.data()) {
      reply.clear();
      // The handlers go before abort(), whose finished() signal would otherwise run streamFinish()
      // and call onEnd.
      QObject::disconnect(r, nullptr, r, nullptr);
      r->abort();
      // Deleted later and not at once, since shut() may be called from a handler of this same
      // reply.
      r->deleteLater();
    }
  }
};

namespace {

// Each step holds the state alive across the callback, which may abort or
// destroy the exchange.
void streamSendHead(const std::shared_ptr<HttpStreamExchange::State>& s) {
  if (s->ended || s->headSent || !s->reply) return;
  // Header signals can come before a status is known; the head waits until there is one.
  if (!s->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
  s->headSent = true;
  if (s->callbacks.onHead) s->callbacks.onHead(pinnedHead(s->reply.data()));
}

void streamSendPieces(const std::shared_ptr<HttpStreamExchange::State>& s) {
  // Bytes stay in the reply until the head has been handed over, so onHead always comes before the
  // first onPiece.
  if (s->ended || !s->headSent || !s->reply) return;
  const QByteArray piece = s->reply->readAll();
  if (!piece.isEmpty() && s->callbacks.onPiece) s->callbacks.onPiece(piece);
}

// The last step of a stream. An HTTP error status is no failure here: the head and body are
// delivered and onEnd is told nothing went wrong.
void streamFinish(const std::shared_ptr<HttpStreamExchange::State>& s) {
  if (s->ended || !s->reply) return;
  QNetworkReply* reply = s->reply.data();
  std::optional<HttpTransportError> failure;
  const auto error = reply->error();
  const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  if (s->flags.pinRefused) {
    failure = HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("TLS pin mismatch (CertPinning)"));
  } else if (s->flags.timedOut) {
    failure = HttpTransportError(HttpTransportError::Kind::timeout,
                                 QStringLiteral("No data within %1 ms").arg(s->idleLimit.count()));
  } else if (error != QNetworkReply::NoError && !(hasStatus && pinnedIsHttpStatusError(error))) {
    failure = HttpTransportError(pinnedErrorKind(error), pinnedErrorText(error));
  } else if (!hasStatus) {
    failure = HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("No HTTP status"));
  }
  // Delivers what no earlier signal handed over, such as a short answer that came in together with
  // the end.
  if (!failure) {
    streamSendHead(s);
    streamSendPieces(s);
  }
  // One of the callbacks just run may have aborted the exchange, and then onEnd must stay silent.
  if (s->ended) return;
  const HttpStreamCallbacks callbacks = s->callbacks;
  // Closed before onEnd runs, so isOpen() is already false inside it and an abort from there has
  // no effect.
  s->shut();
  if (callbacks.onEnd) callbacks.onEnd(failure);
}

}  // namespace

HttpStreamExchange::HttpStreamExchange(HttpOutgoing outgoing, HttpStreamCallbacks callbacks)
    : m_state(std::make_shared<State>()) {
  m_state->callbacks = std::move(callbacks);
  // For a stream the timeout limits the silence between signals, not the total length, so a stream
  // may run as long as data keeps coming.
  m_state->idleLimit = outgoing.timeout;
  if (outgoing.url.scheme().toLower() != u"https") {
    // Told on the next turn of the loop, as every other end is.
    std::weak_ptr<State> weak = m_state;
    // The constructor has not returned yet, so an immediate callback would reach a caller that
    // does not hold the exchange. If the exchange is destroyed before the queued turn, the weak
    // pointer is empty and nothing is called.
    QMetaObject::invokeMethod(
        &SharedNetwork::manager(),
        [weak] {
          const auto s = weak.lock();
          if (!s || s->ended) return;
          const HttpStreamCallbacks cb = s->callbacks;
          s->ended = true;
          if (cb.onEnd) cb.onEnd(HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("HTTPS is required")));
        },
        Qt::QueuedConnection);
    return;
  }
  QNetworkReply* raw = pinnedStart(outgoing);
  m_state->reply = raw;
  std::weak_ptr<State> weak = m_state;
  // The weak capture keeps the reply from owning the state; the locked pointer then holds the
  // state for the whole step, even if a callback destroys the exchange.
  const auto withState = [weak](auto step) {
    return [weak, step] {
      if (const auto s = weak.lock()) step(s);
    };
  };
  QObject::connect(raw, &QNetworkReply::encrypted, raw, withState([](const std::shared_ptr<State>& s) {
    if (s->reply) pinnedCheckPin(s->reply.data(), s->flags);
  }));
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, withState([](const std::shared_ptr<State>& s) {
    if (!s->reply) return;
    pinnedCheckPin(s->reply.data(), s->flags);
    // After a refused certificate neither head nor data may reach the callbacks.
    if (s->flags.pinRefused) return;
    s->restartIdle(s);
    streamSendHead(s);
  }));
  QObject::connect(raw, &QNetworkReply::readyRead, raw, withState([](const std::shared_ptr<State>& s) {
    if (s->flags.pinRefused) return;
    s->restartIdle(s);
    streamSendHead(s);
    streamSendPieces(s);
  }));
  QObject::connect(raw, &QNetworkReply::finished, raw, withState([](const std::shared_ptr<State>& s) { streamFinish(s); }));
  // Runs from the start, so a server that never answers ends the stream as well.
  m_state->restartIdle(m_state);
}

// Destroying the exchange closes its reply quietly: onEnd is not called.
HttpStreamExchange::~HttpStreamExchange() { abort(); }

void HttpStreamExchange::abort() {
  if (m_state) m_state->shut();
}

bool HttpStreamExchange::isOpen() const { return m_state && !m_state->ended; }

// The caller owns the stream; the client keeps only a weak reference so that close() can reach it.
std::unique_ptr<HttpStreamExchange> PinnedHttpClient::openStream(HttpOutgoing outgoing, HttpStreamCallbacks callbacks) {
  auto exchange = std::make_unique<HttpStreamExchange>(std::move(outgoing), std::move(callbacks));
  // Entries of destroyed streams are dropped at each opening, so the list does not grow without
  // end.
  std::erase_if(m_streams, [](const std::weak_ptr<HttpStreamExchange::State>& w) { return w.expired(); });
  m_streams.push_back(exchange->m_state);
  return exchange;
}

// Ends the streams opened through this client without any onEnd call. Requests made with
// exchange() or send() are not in this list and go on.
void PinnedHttpClient::close() {
  for (const auto& weak : m_streams)
    if (const auto s = weak.lock()) s->shut();
  m_streams.clear();
}
