/*
 * Checks a camera's TLS certificate against a stored SHA-256 pin. Pins and certificate hashes are
 * both reduced to bare lower-case hex before they are compared. The client applies that comparison
 * inside the TLS signals of each reply it hands out. The probe builds one such client, waits for
 * the head of one answer and closes the client before it returns its verdict.
 */
#include "features/cameras/data/camera_stream_trust.h"

#include "core/runtime/async.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <utility>

namespace {

const QString kReasonProbeFailed = QStringLiteral("probe-failed");

// The certificate the server presented on `reply`, null when there was none.
QSslCertificate presentedCertificate(QNetworkReply* reply) {
  const QSslConfiguration tls = reply->sslConfiguration();
  return tls.peerCertificate();
}

}  // namespace

// Drops separators and case, so "AB:0C" and "ab0c" compare equal. No text, or a text without hex
// digits, gives an empty result, which evaluate reads as no fingerprint.
QString CameraStreamTrust::normalizeFingerprint(const std::optional<QString>& text) {
  if (!text) return {};
  QString out;
  out.reserve(text->size());
  for (QChar c : text->toLower())
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) out.append(c);
  return out;
}

QString CameraStreamTrust::fingerprintSha256(const QSslCertificate& certificate) {
  return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

// An empty pin is refused before anything is compared, so two empty texts never count as a match.
// Pin "AB:0C" with "ab0c" gives pin-match, with "ab0d" pin-mismatch.
CameraTrustDecision CameraStreamTrust::evaluate(const std::optional<QString>& pin,
                                                const std::optional<QString>& presented) {
  const QString p = normalizeFingerprint(pin);
  const QString f = normalizeFingerprint(presented);
  if (p.isEmpty()) return {false, QStringLiteral("untrusted-no-pin")};
  if (!f.isEmpty() && f == p) return {true, QStringLiteral("pin-match")};
  return {false, f.isEmpty() ? QStringLiteral("pin-set-but-no-cert") : QStringLiteral("pin-mismatch")};
}

CameraSecureClient::CameraSecureClient(QString pin, Millis connectTimeout)
    : m_pin(CameraStreamTrust::normalizeFingerprint(pin)),
      m_timeout(connectTimeout),
      m_manager(std::make_unique<QNetworkAccessManager>()) {
  // A redirect comes back as the answer itself instead of sending the request on to another
  // address.
  m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CameraSecureClient::~CameraSecureClient() { close(); }

QNetworkReply* CameraSecureClient::get(const QUrl& address) {
  QNetworkRequest request(address);
  request.setTransferTimeout(static_cast<int>(m_timeout.count()));
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  QNetworkReply* reply = m_manager->get(request);
  watch(reply);
  return reply;
}

void CameraSecureClient::watch(QNetworkReply* reply) {
  const QString pin = m_pin;
  // With a pin the chain's own verdict does not count: only the pinned
  // certificate passes, whatever signed it.
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, pin](const QList<QSslError>& errors) {
    if (!pin.isEmpty() &&
        CameraStreamTrust::evaluate(pin, CameraStreamTrust::fingerprintSha256(presentedCertificate(reply))).ok) {
      // Has to be called while sslErrors is being delivered; once the slot returns without it, the
      // handshake fails.
      reply->ignoreSslErrors(errors);
      return;
    }
    // Without a pin any validation error ends here, which leaves the platform's own verdict in
    // force.
    reply->abort();
  });
  // A certificate that passed the normal validation is still checked
  // against the pin before the request leaves.
  QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, pin] {
    if (pin.isEmpty()) return;
    if (!CameraStreamTrust::evaluate(pin, CameraStreamTrust::fingerprintSha256(presentedCertificate(reply))).ok)
      reply->abort();
  });
}

void CameraSecureClient::close() {
  if (!m_manager) return;
  const auto replies = m_manager->findChildren<QNetworkReply*>();
  for (QNetworkReply* reply : replies) {
    reply->abort();
    reply->deleteLater();
  }
  // No kept-alive connection is left, so a later get needs a new handshake and with it a new pin
  // check.
  m_manager->clearConnectionCache();
  m_manager->clearAccessCache();
}

std::unique_ptr<CameraSecureClient> CameraStreamTrust::secureClient(const QString& pin, Millis connectTimeout) {
  return std::make_unique<CameraSecureClient>(pin, connectTimeout);
}

QCoro::Task<CameraTrustDecision> CameraStreamTrust::probeHttps(QUrl address, QString pin, Millis limit) {
  // A pin without a single hex digit counts as no pin.
  const bool pinned = !normalizeFingerprint(pin).isEmpty();
  const QString scheme = address.scheme().toLower();
  if (scheme != u"https" && scheme != u"http") co_return CameraTrustDecision{false, kReasonProbeFailed};
  // A pin proves nothing over plain HTTP.
  if (pinned && scheme != u"https") co_return CameraTrustDecision{false, QStringLiteral("pin-set-but-no-cert")};

  std::unique_ptr<CameraSecureClient> client = secureClient(pin, limit);
  QPointer<QNetworkReply> reply = client->get(address);
  // true: the answer's head came; false: the connection, the handshake or
  // the request failed, or a step ran out of time.
  Completer<bool> head;
  // Context object of the connections below; as a local of the coroutine it ends them when the
  // probe ends.
  QTimer stepTimer;
  stepTimer.setSingleShot(true);
  QObject::connect(&stepTimer, &QTimer::timeout, &stepTimer, [head]() mutable { head.complete(false); });
  // Connecting and waiting for the head get one limit each.
  QObject::connect(reply, &QNetworkReply::encrypted, &stepTimer,
                   [&stepTimer, limit] { stepTimer.start(static_cast<int>(limit.count())); });
  // Queued: the probe goes on (and closes the client) only after the
  // reply's own signal has returned.
  QObject::connect(
      reply, &QNetworkReply::metaDataChanged, &stepTimer,
      [reply, head]() mutable {
        // The status code shows that the HTTP head itself has arrived.
        if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) head.complete(true);
      },
      Qt::QueuedConnection);
  QObject::connect(
      reply, &QNetworkReply::errorOccurred, &stepTimer, [head]() mutable { head.complete(false); },
      Qt::QueuedConnection);
  QObject::connect(
      reply, &QNetworkReply::finished, &stepTimer,
      [reply, head]() mutable {
        head.complete(reply && reply->error() == QNetworkReply::NoError &&
                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
      },
      Qt::QueuedConnection);
  // With a limit of 4000, https gets 4000 ms to finish the handshake and then, restarted by
  // encrypted, 4000 ms for the head. Plain http never emits encrypted, so it gets both shares at
  // once, 8000 ms.
  stepTimer.start(static_cast<int>(limit.count()) * (scheme == u"https" ? 1 : 2));
  const bool arrived = co_await head.future();
  CameraTrustDecision decision{false, kReasonProbeFailed};
  if (arrived && reply) {
    // Not compared again: with a pin, the watch has already aborted a reply whose certificate did
    // not match.
    const QSslCertificate certificate = presentedCertificate(reply);
    if (certificate.isNull())
      decision = pinned ? CameraTrustDecision{false, QStringLiteral("pin-set-but-no-cert")}
                        : CameraTrustDecision{true, QStringLiteral("connected-no-cert")};
    else
      decision = {true, pinned ? QStringLiteral("connected-pin-ok") : QStringLiteral("connected-ca-trusted")};
  }
  stepTimer.stop();
  // Comes before close, whose abort would otherwise emit errorOccurred and finished into this
  // probe's handlers.
  QObject::disconnect(reply, nullptr, &stepTimer, nullptr);
  client->close();
  co_return decision;
}
