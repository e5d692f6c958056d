#pragma once

// Whether a camera can be watched straight over the local network while the
// backend cannot be reached, and how: the product's own cameras serve MJPEG
// requested with the LAN signature, other IP cameras RTSP.
//
// A camera record with a certificate pin is watched over HTTPS, and openStream
// checks the pin on the stream's own connection, before the signed request
// goes out: a pin checked on a side connection would say nothing about the
// stream. A target is labelled "[cert-pinned]" only because of that check.

#include "core/services/cameras/camera_item.h"
#include "core/services/lan/connectivity_controller.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QSslCertificate;

enum class LanCameraTransport { none, httpMjpeg, rtsp, webrtcViaHub };

struct LanCameraTarget {
  LanCameraTransport transport = LanCameraTransport::none;
  std::optional<QString> url;
  std::optional<QString> host;
  bool isSigned = false;
  std::optional<QString> certSha256;  // trimmed; null without one
  QString label;

  bool hasCert() const { return certSha256 && !certSha256->trimmed().isEmpty(); }
  // Where the camera's certificate can be seen: "https://" + host + "/".
  std::optional<QString> httpsTrustProbe() const;
};

class LanCameraResolver {
  friend class AppRoot;
public:
  using Headers = QList<std::pair<QByteArray, QByteArray>>;

  static LanCameraResolver& instance();

  LanCameraTarget resolve(const CameraItem& camera, ConnMode mode) const;
  // "X-Halvix-Auth" for a signed target when a credential is stored; else none.
  QCoro::Task<Headers> streamHeaders(LanCameraTarget target) const;

  // The GET of an MJPEG target with `headers`, redirects not followed. For a
  // pinned target the TLS handshake of this very connection must show the
  // pinned certificate, which then stands in for the chain and host name
  // checks; any other certificate aborts the reply before the request is
  // written. Null for a target that is not MJPEG over HTTP, or pinned and not
  // HTTPS. The reply belongs to the caller.
  QNetworkReply* openStream(QNetworkAccessManager& network, const LanCameraTarget& target,
                            const Headers& headers) const;

  // The certificate's SHA-256 (of its DER form) against a pin in hex, any
  // case, with or without ":" between the bytes.
  static bool certificateMatchesPin(const QSslCertificate& certificate, const QString& pin);

private:
  LanCameraResolver() = default;
  static std::optional<QString> privateHost(const CameraItem& camera);
};
