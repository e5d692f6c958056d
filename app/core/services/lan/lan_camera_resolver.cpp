/*
 * Chooses a local stream for a camera and opens it. resolve turns the camera record into a target,
 * streamHeaders signs a request for that target, and openStream sends the GET with those headers.
 * Signing has to wait for the stored credential while openStream returns its reply at once, so the
 * headers are fetched first. The pin decides the scheme in resolve, and openStream checks that the
 * two still agree.
 */
#include "core/services/lan/lan_camera_resolver.h"

#include "core/runtime/service_owner.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/lan/lan_device_client.h"

#include <QCryptographicHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

std::optional<QString> LanCameraTarget::httpsTrustProbe() const {
  if (!host || !hasCert()) return std::nullopt;
  return QStringLiteral("https://") + *host + u'/';
}

LanCameraResolver& LanCameraResolver::instance() { return AppRoot::current().get<LanCameraResolver>(); }

// Tries localIP before ip and takes the first that is private. A blank or public localIP does not
// end the search, so a private ip is still found.
std::optional<QString> LanCameraResolver::privateHost(const CameraItem& camera) {
  for (const std::optional<QString>& address : {camera.localIP, camera.ip}) {
    const QString host = address.value_or(QString()).trimmed();
    if (!host.isEmpty() && LanDeviceClient::isPrivateHost(host)) return host;
  }
  return std::nullopt;
}

LanCameraTarget LanCameraResolver::resolve(const CameraItem& camera, ConnMode mode) const {
  LanCameraTarget target;
  // Outside local-only mode the target keeps transport none and no url; the label alone says why.
  if (mode != ConnMode::localOnly) {
    target.label = QStringLiteral("cloud preferred (not localOnly)");
    return target;
  }
  const std::optional<QString> host = privateHost(camera);
  const bool rtsp = camera.streamType && camera.streamType->compare(u"rtsp", Qt::CaseInsensitive) == 0;
  // Tested before RTSP, so a hardware camera whose streamType says "rtsp" still gets the signed
  // MJPEG stream.
  if (host && camera.isHardware()) {
    const QString pin = camera.certSha256.value_or(QString()).trimmed();
    target.transport = LanCameraTransport::httpMjpeg;
    target.host = host;
    target.isSigned = true;
    // Set for a non-blank pin alone, which keeps hasCert() in line with the scheme chosen below.
    if (!pin.isEmpty()) target.certSha256 = pin;
    // Pinned cameras are watched over TLS, so the pin covers the stream.
    target.url = (pin.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://")) + *host +
                 QStringLiteral("/stream");
    target.label = QStringLiteral("Halvix hardware camera on LAN (") + *host + u')' +
                   (pin.isEmpty() ? QString() : QStringLiteral(" [cert-pinned]"));
    return target;
  }
  // isSigned stays false on this path, so streamHeaders returns no headers for an RTSP target.
  if (host && (camera.isIp() || rtsp)) {
    target.transport = LanCameraTransport::rtsp;
    target.host = host;
    target.url = QStringLiteral("rtsp://") + *host + QStringLiteral(":554/");
    target.label = QStringLiteral("IP camera RTSP on LAN (") + *host + u')';
    return target;
  }
  target.label = QStringLiteral("no local path");
  return target;
}

// An empty list covers an unsigned target, a missing credential and a key that cannot sign; the
// caller cannot tell these apart.
QCoro::Task<LanCameraResolver::Headers> LanCameraResolver::streamHeaders(LanCameraTarget target) const {
  if (!target.isSigned || !target.url) co_return Headers{};
  const std::optional<LanCredential> credential = co_await LanCredentials::instance().get();
  if (!credential) co_return Headers{};
  QString path = QUrl(*target.url).path(QUrl::FullyEncoded);
  if (path.isEmpty()) path = QStringLiteral("/");
  // Signs an empty body, the method and the encoded path, "/stream" for a target from resolve.
  // Nonce and time are taken anew on each call.
  const QString signature = LanAuth::sign(QString(), QStringLiteral("GET"), LanAuth::newNonce(), path, credential->psk,
                                          credential->id, LanAuth::nowSeconds());
  if (signature.isEmpty()) co_return Headers{};
  co_return Headers{{QByteArray("X-Halvix-Auth"), signature.toUtf8()}};
}

QNetworkReply* LanCameraResolver::openStream(QNetworkAccessManager& network, const LanCameraTarget& target,
                                             const Headers& headers) const {
  if (target.transport != LanCameraTransport::httpMjpeg || !target.url) return nullptr;
  const QUrl url(*target.url);
  const bool pinned = target.hasCert();
  // A pinned target with an http URL is refused here, as there would be no certificate to check;
  // an https URL without a pin is refused too.
  if (url.scheme() != (pinned ? u"https" : u"http")) return nullptr;
  QNetworkRequest request(url);
  // The signature was made for this path, and a followed redirect would carry the request to
  // another place.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  QNetworkReply* reply = network.get(request);
  if (!pinned) return reply;

  // Copied, because the handlers below run after this call has returned, when target may be gone.
  const QString pin = *target.certSha256;
  // A camera's certificate is its own, so the chain and the name may fail;
  // the pin is what is trusted, and only then are those errors let pass.
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, pin](const QList<QSslError>&) {
    // ignoreSslErrors has an effect only while sslErrors is being handled, so the decision must be
    // made here and cannot be put off.
    if (certificateMatchesPin(reply->sslConfiguration().peerCertificate(), pin)) reply->ignoreSslErrors();
    else reply->abort();
  });
  // A certificate that passes the chain check must match the pin all the same.
  QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, pin] {
    if (!certificateMatchesPin(reply->sslConfiguration().peerCertificate(), pin)) reply->abort();
  });
  return reply;
}

// The hash covers the whole certificate, so a renewed one fails even if it keeps its key. The pin
// is brought to the lower-case form that toHex gives: "AB:CD" becomes "abcd". A null certificate
// or an empty pin does not match.
bool LanCameraResolver::certificateMatchesPin(const QSslCertificate& certificate, const QString& pin) {
  if (certificate.isNull()) return false;
  QString wanted = pin.trimmed().toLower();
  wanted.remove(u':');
  const QByteArray digest = QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex();
  return !wanted.isEmpty() && LanAuth::constantTimeEquals(digest, wanted.toLatin1());
}
