/*
 * Decides whether a server certificate carries a key expected for its host. The pins and the mode
 * come from the build settings unless a caller has set its own, and those overrides live with the
 * listener in one process-wide state. A check hashes the certificate's public key, looks for it
 * among the host's pins, and on a mismatch logs it, tells the listener and lets the mode decide.
 */
#include "core/shared/services/api/cert_pinning.h"

#include "core/config/build_settings.h"
#include "core/shared/services/api/api_process_state.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslKey>
#include <QSslSocket>
#include <QtDebug>

#include <openssl/crypto.h>
#include <openssl/x509.h>

// Defined outside the unnamed namespace because the process state's header declares it by name. An
// empty optional means that the build setting applies.
struct CertPinningState {
  std::optional<QHash<QString, QStringList>> table;
  std::optional<PinMode> mode;
  CertPinning::MismatchListener listener;
};

namespace {

CertPinningState& certPinningState() { return ApiProcessState::instance().certPinning.get(); }

QHash<QString, QStringList> certPinsFromSettings() {
  QJsonValue value = BuildSettings::instance().all().value(QStringLiteral("certificatePins"));
  // The setting may be a JSON object or a text holding one; text that does not parse gives an
  // empty object, and so no pins.
  if (value.isString()) value = QJsonDocument::fromJson(value.toString().toUtf8()).object();
  QHash<QString, QStringList> table;
  const QJsonObject hosts = value.toObject();
  for (auto it = hosts.begin(); it != hosts.end(); ++it) {
    QStringList pins;
    for (const QJsonValue& pin : it.value().toArray())
      if (pin.isString() && !pin.toString().isEmpty()) pins << pin.toString();
    // A host whose list has no usable pin is still entered, but with an empty list it counts as
    // not pinned.
    table.insert(it.key(), pins);
  }
  return table;
}

}  // namespace

std::unique_ptr<PinnedHttpClient> CertPinning::createPinnedClient() { return std::make_unique<PinnedHttpClient>(); }

QHash<QString, QStringList> CertPinning::pinTable() {
  auto& s = certPinningState();
  // Without a set table the settings are parsed again on each call, so nothing has to be refreshed
  // here.
  return s.table ? *s.table : certPinsFromSettings();
}

// Passing nullopt drops the override and brings the build setting back.
void CertPinning::setPinTable(std::optional<QHash<QString, QStringList>> table) { certPinningState().table = std::move(table); }

PinMode CertPinning::mode() {
  auto& s = certPinningState();
  if (s.mode) return *s.mode;
  const QString setting = BuildSettings::instance().string(QStringLiteral("certificatePinMode")).trimmed().toLower();
  return setting == u"enforce" || setting == u"enforcing" ? PinMode::enforce : PinMode::reportOnly;
}

void CertPinning::setMode(std::optional<PinMode> mode) { certPinningState().mode = mode; }

QString CertPinning::modeText(PinMode mode) {
  return mode == PinMode::enforce ? QStringLiteral("PinMode.enforce") : QStringLiteral("PinMode.reportOnly");
}

void CertPinning::setMismatchListener(MismatchListener listener) { certPinningState().listener = std::move(listener); }

bool CertPinning::isPinned(const QString& host) { return !pinTable().value(host).isEmpty(); }

// Returns true for a match and for a host without pins. On a mismatch the listener is told in both
// modes, and only enforce turns the result into false.
bool CertPinning::evaluate(const QSslCertificate& certificate, const QString& host) {
  QString seen;
  if (matches(certificate, host, &seen)) return true;
  const PinMode m = mode();
  const bool allow = m == PinMode::reportOnly;
  qDebug().noquote() << QStringLiteral("[CertPinning] pin MISMATCH for %1 (mode=%2) — %3")
                            .arg(host, QString(modeText(m)).remove(QStringLiteral("PinMode.")),
                                 allow ? QStringLiteral("allowed (report-only)") : QStringLiteral("refused"));
  // The pin passed on is empty when no key could be read from the certificate.
  if (auto& listener = certPinningState().listener) listener(host, seen);
  return allow;
}

bool CertPinning::matches(const QSslCertificate& certificate, const QString& host, QString* seenPin) {
  const QStringList pins = pinTable().value(host);
  if (pins.isEmpty()) return true;
  const auto pin = spkiPinOf(certificate);
  // No key could be read: nothing to compare, so no match.
  if (!pin) return false;
  if (seenPin) *seenPin = *pin;
  return pins.contains(*pin);
}

std::optional<QByteArray> CertPinning::spkiOf(const QSslCertificate& certificate) {
  if (certificate.isNull()) return std::nullopt;
  // The key exactly as the TLS library parsed it from this certificate.
  if (QSslSocket::activeBackend() == QLatin1String("openssl")) {
    // The handle is an X509 only under the OpenSSL backend, hence the check of the backend's name
    // before this cast.
    if (auto* x509 = static_cast<X509*>(certificate.handle())) {
      unsigned char* out = nullptr;
      // With out null on entry, OpenSSL allocates the buffer itself, so it must be copied and then
      // released with OPENSSL_free.
      const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509), &out);
      if (length <= 0 || !out) return std::nullopt;
      QByteArray spki(reinterpret_cast<const char*>(out), length);
      OPENSSL_free(out);
      return spki;
    }
  }
  // Used for other TLS backends, or when the certificate gives no handle.
  const QSslKey key = certificate.publicKey();
  if (key.isNull()) return std::nullopt;
  const QByteArray der = key.toDer();
  if (der.isEmpty()) return std::nullopt;
  return der;
}

std::optional<QString> CertPinning::spkiPinOf(const QSslCertificate& certificate) {
  const auto spki = spkiOf(certificate);
  if (!spki) return std::nullopt;
  // A SHA-256 hash has 32 bytes, so each pin is 44 Base64 characters, and the configured pins are
  // compared with it as exact text.
  return QString::fromLatin1(QCryptographicHash::hash(*spki, QCryptographicHash::Sha256).toBase64());
}
