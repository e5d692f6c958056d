#pragma once

// Public-key pinning for the product's own hosts. Ordinary TLS validation is
// never relaxed; the pin check comes on top of it. In report-only mode a
// mismatch is noted and the connection goes on; in enforcing mode it is cut.

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PinnedHttpClient;

enum class PinMode { reportOnly, enforce };

class CertPinning {
public:
  // The platform-validating client with the pin check. The caller owns it.
  static std::unique_ptr<PinnedHttpClient> createPinnedClient();

  // Pins per host: Base64 SHA-256 of the DER SubjectPublicKeyInfo. Taken from
  // the build setting "certificatePins" ({"host": ["pin", ...]}) unless a
  // table was set.
  static QHash<QString, QStringList> pinTable();
  static void setPinTable(std::optional<QHash<QString, QStringList>> table);

  // From the build setting "certificatePinMode" ("enforce"), else report-only.
  static PinMode mode();
  static void setMode(std::optional<PinMode> mode);
  static QString modeText(PinMode mode);  // "PinMode.reportOnly"

  static bool isPinned(const QString& host);
  // Whether to allow a connection to `host` that presented `certificate`. A
  // pinned host whose certificate has no readable key is a mismatch.
  static bool evaluate(const QSslCertificate& certificate, const QString& host);
  // Base64 SHA-256 of spkiOf (the RFC 7469 pin).
  static std::optional<QString> spkiPinOf(const QSslCertificate& certificate);

  // Told about every mismatch (host, pin seen); tests and diagnostics listen.
  using MismatchListener = std::function<void(const QString& host, const QString& pin)>;
  static void setMismatchListener(MismatchListener listener);

  // The DER SubjectPublicKeyInfo of the key the certificate carries, as the
  // TLS library parsed it (the key the connection uses); nullopt when no key
  // can be read. Never bytes found elsewhere in the certificate.
  static std::optional<QByteArray> spkiOf(const QSslCertificate& certificate);

private:
  static bool matches(const QSslCertificate& certificate, const QString& host, QString* seenPin);
};
