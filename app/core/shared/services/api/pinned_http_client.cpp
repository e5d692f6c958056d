#include "core/shared/services/api/pinned_http_client.h"

#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/shared_network.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

struct PinnedExchangeFlags {
  bool timedOut = false;
  bool pinRefused = false;
  bool pinChecked = false;
  bool tooLarge = false;
};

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
    default:
      return HttpTransportError::Kind::transport;
  }
}

// Qt turns HTTP error statuses into these codes; the answer is still whole.
bool pinnedIsHttpStatusError(QNetworkReply::NetworkError error) {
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
  if (flags.pinChecked) return;
  const QString host = reply->url().host();
  if (!CertPinning::isPinned(host)) return;
  // A missing certificate is judged too: it has no key that could match.
  const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
  flags.pinChecked = true;
  if (!CertPinning::evaluate(peer, host)) {
    flags.pinRefused = true;
    reply->abort();
  }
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

std::optional<QString> HttpAnswer::header(const QByteArray& lowerName) const {
  const auto it = headers.constFind(lowerName);
  if (it == headers.constEnd()) return std::nullopt;
  return QString::fromUtf8(it.value());
}

QCoro::Task<HttpAnswer> PinnedHttpClient::send(HttpOutgoing outgoing) {
  if (outgoing.url.scheme().toLower() != u"https")
    throw HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("HTTPS is required"));

  QNetworkRequest request(outgoing.url);
  for (const auto& [name, value] : outgoing.headers) request.setRawHeader(name, value);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       outgoing.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                            : QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(0);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);

  QNetworkAccessManager& nam = SharedNetwork::manager();
  const QByteArray method = outgoing.method.toUpper();
  QNetworkReply* raw = nullptr;
  if (method == "GET" && !outgoing.body) raw = nam.get(request);
  else raw = nam.sendCustomRequest(request, method, outgoing.body.value_or(QByteArray()));
  QPointer<QNetworkReply> reply(raw);

  auto flags = std::make_shared<PinnedExchangeFlags>();
  QObject::connect(raw, &QNetworkReply::encrypted, raw, [raw, flags] { pinnedCheckPin(raw, *flags); });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, flags] { pinnedCheckPin(raw, *flags); });
  if (const auto limit = outgoing.maxBodyBytes) {
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, flags, cap = *limit](qint64 received, qint64) {
      if (received <= cap || flags->tooLarge) return;
      flags->tooLarge = true;
      raw->abort();
    });
  }
  ClockTimer deadline = Clock::instance().startTimer(outgoing.timeout, false, raw, [raw, flags] {
    flags->timedOut = true;
    raw->abort();
  });

  if (!raw->isFinished()) co_await raw;
  deadline.cancel();
  if (!reply) throw HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("Request dropped"));
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });

  if (flags->pinRefused)
    throw HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("TLS pin mismatch (CertPinning)"));
  if (flags->tooLarge)
    throw HttpTransportError(HttpTransportError::Kind::transport,
                             QStringLiteral("Answer larger than %1 bytes").arg(*outgoing.maxBodyBytes));
  if (flags->timedOut)
    throw HttpTransportError(HttpTransportError::Kind::timeout,
                             QStringLiteral("No complete answer within %1 ms").arg(outgoing.timeout.count()));

  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const auto error = reply->error();
  if (error != QNetworkReply::NoError && !(statusAttr.isValid() && pinnedIsHttpStatusError(error)))
    throw HttpTransportError(pinnedErrorKind(error), pinnedErrorText(error));
  if (!statusAttr.isValid())
    throw HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("No HTTP status"));

  HttpAnswer answer;
  answer.status = statusAttr.toInt();
  answer.body = reply->readAll();
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    const QByteArray key = name.toLower();
    auto it = answer.headers.find(key);
    if (it == answer.headers.end()) answer.headers.insert(key, value);
    else it.value() += "," + value;
  }
  co_return answer;
}
