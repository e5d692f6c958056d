/*
 * Runs one HTTP request against a device and ends it as a status with body or as a thrown
 * LanHttpError. Both public calls go through exchange, which sends on one shared network manager,
 * made lazily, and suspends until the reply finishes. Timers, size checks and the caller's abort
 * handle do not throw: they record the first reason and abort the reply, and the resumed coroutine
 * turns that reason into the exception. An HTTP error status such as 404 is returned, not thrown.
 */
#include "core/services/lan/lan_http.h"

#include "core/services/lan/lan_process_state.h"
#include "core/shared/services/api/shared_network.h"

#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>
#include <utility>

// The LAN's own network manager, made on first use.
struct LanNetwork {
  std::unique_ptr<QNetworkAccessManager> manager;
};

namespace {

// Whatever answers at a device's address may set cookies; none is kept, so
// none goes to the next device or the next request.
class LanNoCookies final : public QNetworkCookieJar {
public:
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QNetworkAccessManager& lanNetwork() {
  auto& nam = LanProcessState::instance().network.get().manager;
  if (!nam) {
    nam = std::make_unique<QNetworkAccessManager>();
    // Device traffic stays on the local link, whatever proxy the desktop sets.
    nam->setProxy(QNetworkProxy::NoProxy);
    // Zero turns off Qt's own transfer timeout, so the Clock timers in exchange set the deadlines.
    nam->setTransferTimeout(0);
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // exchange still reads status, error and body after the reply has finished, and schedules the
    // deletion itself.
    nam->setAutoDeleteReplies(false);
    nam->setCookieJar(new LanNoCookies);
    SharedNetwork::endFirstAtClose(*nam);
  }
  return *nam;
}

enum class LanStop { none, firstByte, reading, tooLarge, aborted };

QString lanStopText(LanStop stop, const LanHttpRequest& request) {
  switch (stop) {
    case LanStop::firstByte:
      return QStringLiteral("no answer within %1 ms").arg(request.firstByte.count());
    case LanStop::reading: return QStringLiteral("answer not complete in time");
    case LanStop::tooLarge: return QStringLiteral("answer larger than %1 bytes").arg(request.maxAnswerBytes);
    case LanStop::aborted: return QStringLiteral("aborted");
    case LanStop::none: break;
  }
  return {};
}

// Separates a device's error answer from a transport failure by Qt's code ranges: a 404 arrives as
// 203 and a 500 as 401, while a refused connection is 1 and stays a failure.
bool lanIsHttpStatusError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  // Qt reports a 400 answer as an invalid operation: it is still the device's answer.
  return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
         error == QNetworkReply::ProtocolInvalidOperationError;
}

}  // namespace

void LanHttpAbort::abort() {
  m_aborted = true;
  // The callback is taken out before it runs, because aborting the reply can resume exchange,
  // which assigns m_stop and would destroy the function while it executes.
  if (m_stop) std::exchange(m_stop, {})();
}

QCoro::Task<LanHttpAnswer> LanHttp::post(LanHttpRequest request) { return exchange(std::move(request), false); }

QCoro::Task<LanHttpAnswer> LanHttp::get(LanHttpRequest request) { return exchange(std::move(request), true); }

QCoro::Task<LanHttpAnswer> LanHttp::exchange(LanHttpRequest request, bool isGet) {
  if (request.abort && request.abort->isAborted()) {
    // No reply owns the multipart yet, so leaving early has to delete it.
    delete request.multipart;
    throw LanHttpError(lanStopText(LanStop::aborted, request).toStdString());
  }
  if (SharedNetwork::isClosing()) {
    delete request.multipart;
    throw LanHttpError(lanStopText(LanStop::aborted, request).toStdString());
  }
  QNetworkRequest qreq(request.url);
  for (const auto& [name, value] : request.headers) qreq.setRawHeader(name, value);
  qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  qreq.setTransferTimeout(0);

  QNetworkAccessManager& nam = lanNetwork();
  QNetworkReply* raw = nullptr;
  if (isGet) {
    raw = nam.get(qreq);
  } else if (request.multipart) {
    raw = nam.post(qreq, request.multipart);
    // From here the multipart is deleted with the reply, which reads from it while sending.
    request.multipart->setParent(raw);
  } else {
    raw = nam.post(qreq, request.body);
  }
  QPointer<QNetworkReply> reply(raw);
  auto stop = std::make_shared<LanStop>(LanStop::none);
  const qint64 startedMs = Clock::instance().monotonicMs();

  // The first reason wins. It is stored before abort(), which can finish the reply at once, and
  // the code after the wait depends on it.
  auto halt = [raw, stop](LanStop why) {
    if (*stop != LanStop::none) return;
    *stop = why;
    raw->abort();
  };
  auto timers = std::make_shared<std::pair<ClockTimer, ClockTimer>>();
  timers->first = Clock::instance().startTimer(request.firstByte, false, raw, [halt] { halt(LanStop::firstByte); });
  // The overall limit counts from the start, so it also covers the wait for headers; once they
  // arrive, this slot gets the body deadline instead.
  if (request.whole)
    timers->second = Clock::instance().startTimer(*request.whole, false, raw, [halt] { halt(LanStop::reading); });
  const std::shared_ptr<LanHttpAbort> abortHandle = request.abort;
  if (abortHandle) abortHandle->m_stop = [reply, halt] {
    if (reply) halt(LanStop::aborted);
  };

  const qsizetype cap = request.maxAnswerBytes;
  const Millis afterFirstByte = request.afterFirstByte;
  const std::optional<Millis> whole = request.whole;
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [=] {
    timers->first.cancel();
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > cap) {
      halt(LanStop::tooLarge);
      return;
    }
    // The body gets the shorter of its own limit and what remains overall: with 2000 ms after the
    // headers, a whole of 5000 ms and headers at 4000 ms, 1000 ms are left.
    Millis budget = afterFirstByte;
    if (whole) budget = std::min(budget, *whole - Millis(Clock::instance().monotonicMs() - startedMs));
    timers->second = Clock::instance().startTimer(budget, false, raw, [halt] { halt(LanStop::reading); });
  });
  // Nothing is read before the end, so bytesAvailable is the whole body so far; this catches
  // answers that announce no length.
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, cap, halt] {
    if (raw->bytesAvailable() > cap) halt(LanStop::tooLarge);
  });

  if (!raw->isFinished()) co_await raw;
  if (abortHandle) abortHandle->m_stop = {};
  // The pointer is null if the reply was destroyed during the wait, for example along with its
  // manager.
  if (!reply) throw LanHttpError("request dropped");
  // Deletion is deferred because this coroutine may be running inside one of the reply's own
  // signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  timers->first.cancel();
  timers->second.cancel();
  // Checked before the reply's error, which after an abort would only say that the operation was
  // canceled.
  if (*stop != LanStop::none) throw LanHttpError(lanStopText(*stop, request).toStdString());

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const auto error = reply->error();
  if (error != QNetworkReply::NoError && !(status.isValid() && lanIsHttpStatusError(error))) {
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    throw LanHttpError(name ? name : "network error");
  }
  if (!status.isValid()) throw LanHttpError("no HTTP status");
  LanHttpAnswer answer;
  answer.status = status.toInt();
  answer.body = reply->readAll();
  if (answer.body.size() > cap) throw LanHttpError(lanStopText(LanStop::tooLarge, request).toStdString());
  co_return answer;
}
