#include "platform/biometric_authenticator.h"

namespace {
std::unique_ptr<BiometricAuthenticator>& biometricSlot() {
  static std::unique_ptr<BiometricAuthenticator> slot;
  return slot;
}
}  // namespace

BiometricAuthenticator& BiometricAuthenticator::instance() {
  auto& slot = biometricSlot();
  if (!slot) slot = std::make_unique<UnavailableBiometricAuthenticator>();
  return *slot;
}

void BiometricAuthenticator::setInstance(std::unique_ptr<BiometricAuthenticator> authenticator) {
  biometricSlot() = std::move(authenticator);
}
