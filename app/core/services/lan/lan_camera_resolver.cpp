#include "core/services/lan/lan_camera_resolver.h"

#include "core/runtime/service_owner.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/lan/lan_device_client.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QUrl>

std::optional<QString> LanCameraTarget::httpsTrustProbe() const {
  if (!host || !hasCert()) return std::nullopt;
  return QStringLiteral("https://") + *host + u'/';
}

LanCameraResolver& LanCameraResolver::instance() { return AppRoot::current().get<LanCameraResolver>(); }

std::optional<QString> LanCameraResolver::privateHost(const CameraItem& camera) {
  for (const std::optional<QString>& address : {camera.localIP, camera.ip}) {
    const QString host = address.value_or(QString()).trimmed();
    if (!host.isEmpty() && LanDeviceClient::isPrivateHost(host)) return host;
  }
  return std::nullopt;
}

LanCameraTarget LanCameraResolver::resolve(const CameraItem& camera, ConnMode mode) const {
  LanCameraTarget target;
  if (mode != ConnMode::localOnly) {
    target.label = QStringLiteral("cloud preferred (not localOnly)");
    return target;
  }
  const std::optional<QString> host = privateHost(camera);
  const bool rtsp = camera.streamType && camera.streamType->compare(u"rtsp", Qt::CaseInsensitive) == 0;
  if (host && camera.isHardware()) {
    const QString pin = camera.certSha256.value_or(QString()).trimmed();
    target.transport = LanCameraTransport::httpMjpeg;
    target.host = host;
    target.isSigned = true;
    if (!pin.isEmpty()) target.certSha256 = pin;
    // Pinned cameras are watched over TLS, so the pin covers the stream.
    target.url = (pin.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://")) + *host +
                 QStringLiteral("/stream");
    target.label = QStringLiteral("Halvix hardware camera on LAN (") + *host + u')' +
                   (pin.isEmpty() ? QString() : QStringLiteral(" [cert-pinned]"));
    return target;
  }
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

QCoro::Task<LanCameraResolver::Headers> LanCameraResolver::streamHeaders(LanCameraTarget target) const {
  if (!target.isSigned || !target.url) co_return Headers{};
  const std::optional<LanCredential> credential = co_await LanCredentials::instance().get();
  if (!credential) co_return Headers{};
  QString path = QUrl(*target.url).path(QUrl::FullyEncoded);
  if (path.isEmpty()) path = QStringLiteral("/");
  const QString signature = LanAuth::sign(QString(), QStringLiteral("GET"), LanAuth::newNonce(), path, credential->psk,
                                          credential->id, LanAuth::nowSeconds());
  if (signature.isEmpty()) co_return Headers{};
  co_return Headers{{QByteArray("X-Halvix-Auth"), signature.toUtf8()}};
}

bool LanCameraResolver::certificateMatchesPin(const QSslCertificate& certificate, const QString& pin) {
  if (certificate.isNull()) return false;
  QString wanted = pin.trimmed().toLower();
  wanted.remove(u':');
  const QByteArray digest = QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex();
  return !wanted.isEmpty() && LanAuth::constantTimeEquals(digest, wanted.toLatin1());
}
