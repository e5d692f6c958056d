#pragma once

// Whether a camera that answers over HTTPS on the local network is the one
// the account knows: the backend keeps the SHA-256 fingerprint of each
// product camera's certificate (its pin). With a pin only that certificate
// is accepted, even one that chains to a trusted authority; without one the
// platform's normal validation decides. A refused certificate ends the
// handshake before a byte of the request is sent.

#include "core/runtime/clock.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkReply;

struct CameraTrustDecision {
  bool ok = false;
  // "pin-match", "pin-mismatch", "pin-set-but-no-cert", "untrusted-no-pin",
  // "connected-pin-ok", "connected-ca-trusted", "connected-no-cert",
  // "probe-failed". For diagnostics only.
  QString reason;
  bool operator==(const CameraTrustDecision&) const = default;
};

// An HTTPS client bound to one pin. Every reply it makes is watched: a
// certificate the pin does not allow aborts it.
class CameraSecureClient {
public:
  CameraSecureClient(QString pin, Millis connectTimeout);
  ~CameraSecureClient();
  QNetworkReply* get(const QUrl& address);
  // Drops every open connection and reply.
  void close();
  QString pin() const { return m_pin; }

private:
  void watch(QNetworkReply* reply);
  QString m_pin;
  Millis m_timeout;
  std::unique_ptr<QNetworkAccessManager> m_manager;
};

class CameraStreamTrust {
public:
  static constexpr Millis stepLimit{4000};

  // Lower case, only 0-9 and a-f kept; none gives an empty text.
  static QString normalizeFingerprint(const std::optional<QString>& text);
  static QString fingerprintSha256(const QSslCertificate& certificate);
  static CameraTrustDecision evaluate(const std::optional<QString>& pin, const std::optional<QString>& presented);
  static std::unique_ptr<CameraSecureClient> secureClient(const QString& pin, Millis connectTimeout = stepLimit);
  // Never fails: every failure is (false, "probe-failed"). With a pin, an
  // address that is not https is refused without a connection (an answer
  // without a certificate proves nothing): "pin-set-but-no-cert".
  static QCoro::Task<CameraTrustDecision> probeHttps(QUrl address, QString pin, Millis limit = stepLimit);
};
