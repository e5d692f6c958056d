#pragma once

// The platform's passkey (WebAuthn) authenticator. Linux has none, so the
// default answers "not available" and every prompt fails as unsupported;
// tests install their own.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// A failure of the passkey facility itself, by kind.
class PasskeyFacilityError : public std::runtime_error {
public:
  enum class Kind {
    unsupported,
    noCreateOption,
    deviceNotSupported,
    timeout,
    noCredentialsAvailable,
    authenticationCancelled,
    malformedChallenge,
    malformedCredentialId,
    malformedUserId,
    domainNotAssociated,
  };
  PasskeyFacilityError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
  Kind kind() const { return m_kind; }

private:
  Kind m_kind;
};

// A failure the platform reported with a code of its own.
class PasskeyPlatformError : public std::runtime_error {
public:
  PasskeyPlatformError(QString code, const std::string& message) : std::runtime_error(message), m_code(std::move(code)) {}
  const QString& code() const { return m_code; }

private:
  QString m_code;
};

class PasskeyAuthenticator {
public:
  virtual ~PasskeyAuthenticator() = default;
  virtual QCoro::Task<bool> canAuthenticate() = 0;
  // Runs the platform prompt for the request options; the assertion as the
  // platform gives it ("id", "rawId", "response" texts). Throws the errors above.
  virtual QCoro::Task<QJsonObject> authenticate(QJsonObject requestOptions) = 0;
  // The same for creation options; the attestation.
  virtual QCoro::Task<QJsonObject> createCredential(QJsonObject creationOptions) = 0;

  static PasskeyAuthenticator& instance();
  // Null restores the platform's own.
  static void setInstance(std::unique_ptr<PasskeyAuthenticator> authenticator);
};

// No passkey service on this platform.
class UnavailablePasskeyAuthenticator final : public PasskeyAuthenticator {
public:
  QCoro::Task<bool> canAuthenticate() override { co_return false; }
  QCoro::Task<QJsonObject> authenticate(QJsonObject) override;
  QCoro::Task<QJsonObject> createCredential(QJsonObject) override;
};
