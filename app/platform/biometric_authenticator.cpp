/*
 * Keeps the authenticator as a port of the current AppRoot, with UnavailableBiometricAuthenticator
 * named as the default implementation.
 */
#include "platform/biometric_authenticator.h"

#include "core/runtime/service_owner.h"

BiometricAuthenticator& BiometricAuthenticator::instance() {
  return AppRoot::current().port<BiometricAuthenticator, UnavailableBiometricAuthenticator>();
}

void BiometricAuthenticator::setInstance(std::unique_ptr<BiometricAuthenticator> authenticator) {
  AppRoot::current().setPort(std::move(authenticator));
}
