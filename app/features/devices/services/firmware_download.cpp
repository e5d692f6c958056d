#include "features/devices/services/firmware_download.h"

#include "core/config/build_settings.h"
#include "core/shared/services/api/cert_pinning.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace {

enum class HopFailure { none, network, timeout, tooLarge, refused };

struct Hop {
  HopFailure failure = HopFailure::none;
  int status = 0;
  QByteArray location;
  std::optional<QString> sha256;
  QByteArray body;
};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one request came to. `deadlineMs` is the monotonic end of the whole download.
QCoro::Task<Hop> fetchHop(QNetworkAccessManager* nam, QUrl url, QByteArray authorization, qint64 deadlineMs,
                          qint64 maxBytes) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(0);
  if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
  if (url.scheme() == u"https") {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
  }

  QNetworkReply* raw = nam->get(request);
  QPointer<QNetworkReply> reply(raw);
  auto hop = std::make_shared<Hop>();
  auto body = std::make_shared<QByteArray>();

  auto fail = [raw, hop](HopFailure why) {
    if (hop->failure != HopFailure::none) return;
    hop->failure = why;
    // Aborting right here would resume the download inside this signal or
    // timer callback, which may then end the reply under it.
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  // A refused pin is cut at once, before the request (and its token) goes out.
  auto checkPin = [raw, hop] {
    const QString host = raw->url().host();
    if (CertPinning::isPinned(host) && !CertPinning::evaluate(raw->sslConfiguration().peerCertificate(), host)) {
      hop->failure = HopFailure::refused;
      raw->abort();
    }
  };
  QObject::connect(raw, &QNetworkReply::encrypted, raw, checkPin);

  auto headTimer = std::make_shared<ClockTimer>(
      Clock::instance().startTimer(FirmwareDownload::headTimeout, false, raw, [fail] { fail(HopFailure::timeout); }));
  const Millis left{std::max<qint64>(0, deadlineMs - Clock::instance().monotonicMs())};
  ClockTimer overall = Clock::instance().startTimer(left, false, raw, [fail] { fail(HopFailure::timeout); });

  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, fail, headTimer, maxBytes] {
    headTimer->cancel();
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) fail(HopFailure::tooLarge);
  });
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, fail, hop, body, maxBytes] {
    if (hop->failure != HopFailure::none) {
      (void)raw->readAll();
      return;
    }
    body->append(raw->readAll());
    if (body->size() > maxBytes) fail(HopFailure::tooLarge);
  });

  if (!raw->isFinished()) co_await raw;
  headTimer->cancel();
  overall.cancel();
  if (!reply) {
    hop->failure = HopFailure::network;
    co_return Hop(*hop);
  }
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
  if (hop->failure != HopFailure::none) co_return Hop(*hop);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    hop->failure = HopFailure::network;
    co_return Hop(*hop);
  }
  body->append(reply->readAll());
  if (body->size() > maxBytes) {
    hop->failure = HopFailure::tooLarge;
    co_return Hop(*hop);
  }
  hop->status = status.toInt();
  hop->location = reply->rawHeader("location");
  if (reply->hasRawHeader("x-firmware-sha256")) hop->sha256 = QString::fromLatin1(reply->rawHeader("x-firmware-sha256"));
  hop->body = *body;
  co_return Hop(*hop);
}

QString hopFailureText(HopFailure failure) {
  switch (failure) {
    case HopFailure::timeout: return FirmwareDownload::timedOutText();
    case HopFailure::tooLarge: return FirmwareDownload::tooLargeText();
    case HopFailure::none:
    case HopFailure::network:
    case HopFailure::refused: break;
  }
  return FirmwareDownload::networkErrorText();
}

FirmwareDownloadResult failed(QString text) {
  FirmwareDownloadResult result;
  result.failure = std::move(text);
  return result;
}

}  // namespace

qint64 FirmwareDownload::maxBytes() {
  bool ok = false;
  const qint64 v = BuildSettings::instance().string(QString::fromLatin1(maxBytesSetting)).toLongLong(&ok);
  return ok && v > 0 ? v : defaultMaxBytes;
}

QString FirmwareDownload::badRedirectText() { return QStringLiteral("Firmware download failed (bad redirect)."); }
QString FirmwareDownload::statusText(int status) {
  return QStringLiteral("Firmware download failed (%1).").arg(status);
}
QString FirmwareDownload::emptyText() { return QStringLiteral("Firmware download was empty."); }
QString FirmwareDownload::networkErrorText() { return QStringLiteral("Firmware download failed (network error)."); }
QString FirmwareDownload::timedOutText() { return QStringLiteral("Firmware download failed (timed out)."); }
QString FirmwareDownload::tooLargeText() { return QStringLiteral("Firmware download failed (image too large)."); }

QCoro::Task<FirmwareDownloadResult> FirmwareDownload::fetch(QUrl url, QString accessToken) {
  if (url.scheme() != u"https") co_return failed(networkErrorText());
  const qint64 cap = maxBytes();
  const qint64 deadline = Clock::instance().monotonicMs() + overallTimeout.count();
  // One client per download: no connection, cookie or credential outlives it.
  // Deleted from the event loop: the last reply may still be finishing.
  std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> nam(
      new QNetworkAccessManager, [](QNetworkAccessManager* m) { m->deleteLater(); });
  nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

  const QByteArray authorization = "Bearer " + accessToken.toUtf8();
  Hop hop = co_await fetchHop(nam.get(), url, authorization, deadline, cap);
  if (hop.failure != HopFailure::none) co_return failed(hopFailureText(hop.failure));
  // Only the authenticated answer vouches for the image.
  const std::optional<QString> digest = hop.sha256;

  QUrl at = url;
  int redirects = 0;
  while (isRedirect(hop.status)) {
    const QString location = QString::fromUtf8(hop.location).trimmed();
    if (location.isEmpty() || ++redirects > maxRedirects) co_return failed(badRedirectText());
    const QUrl next = at.resolved(QUrl(location));
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || (scheme != u"http" && scheme != u"https") || next.host().isEmpty())
      co_return failed(badRedirectText());
    at = next;
    hop = co_await fetchHop(nam.get(), at, QByteArray(), deadline, cap);
    if (hop.failure != HopFailure::none) co_return failed(hopFailureText(hop.failure));
  }
  if (hop.status != 200) co_return failed(statusText(hop.status));
  if (hop.body.isEmpty()) co_return failed(emptyText());

  FirmwareDownloadResult result;
  result.image = std::move(hop.body);
  result.expectedSha256 = digest;
  co_return result;
}
