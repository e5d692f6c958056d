/*
 * Looks up and replaces the passkey authenticator through the current app root, and has the
 * fallback refuse both prompts with deviceNotSupported.
 */
#include "platform/passkey_authenticator.h"

#include "core/runtime/service_owner.h"

PasskeyAuthenticator& PasskeyAuthenticator::instance() {
  return AppRoot::current().port<PasskeyAuthenticator, UnavailablePasskeyAuthenticator>();
}

void PasskeyAuthenticator::setInstance(std::unique_ptr<PasskeyAuthenticator> authenticator) {
  AppRoot::current().setPort(std::move(authenticator));
}

QCoro::Task<QJsonObject> UnavailablePasskeyAuthenticator::authenticate(QJsonObject) {
  throw PasskeyFacilityError(PasskeyFacilityError::Kind::deviceNotSupported, "passkeys are not supported on this device");
  // Not reached, but a co_return makes this a coroutine, so the exception is kept in the task and
  // surfaces at co_await.
  co_return QJsonObject();
}

QCoro::Task<QJsonObject> UnavailablePasskeyAuthenticator::createCredential(QJsonObject) {
  throw PasskeyFacilityError(PasskeyFacilityError::Kind::deviceNotSupported, "passkeys are not supported on this device");
  co_return QJsonObject();
}
