#pragma once

// The operating system's biometric and user-presence check. Linux has no
// such service, so the default answers "not available" to everything and
// never authenticates; tests install their own.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// A failure the platform reported (as opposed to a plain "no").
class BiometricPlatformError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class BiometricKind { face, fingerprint, iris, strong, weak };

struct BiometricPrompt {
  QString reason;
  bool biometricOnly = true;  // false: the device PIN or password is accepted too
  bool sensitiveTransaction = true;
  bool stickyAuth = true;  // survives the app going to the background
  bool useErrorDialogs = true;
};

class BiometricAuthenticator {
public:
  virtual ~BiometricAuthenticator() = default;
  virtual QCoro::Task<bool> isDeviceSupported() = 0;
  virtual QCoro::Task<bool> canCheckBiometrics() = 0;
  virtual QCoro::Task<QList<BiometricKind>> enrolledBiometrics() = 0;
  // True only when the user was verified.
  virtual QCoro::Task<bool> authenticate(BiometricPrompt prompt) = 0;

  static BiometricAuthenticator& instance();
  // Null restores the platform's own.
  static void setInstance(std::unique_ptr<BiometricAuthenticator> authenticator);
};

// No biometric service: every question is answered no.
class UnavailableBiometricAuthenticator final : public BiometricAuthenticator {
public:
  QCoro::Task<bool> isDeviceSupported() override { co_return false; }
  QCoro::Task<bool> canCheckBiometrics() override { co_return false; }
  QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override { co_return QList<BiometricKind>{}; }
  QCoro::Task<bool> authenticate(BiometricPrompt) override { co_return false; }
};
