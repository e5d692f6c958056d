#include "platform/passkey_authenticator.h"

namespace {
std::unique_ptr<PasskeyAuthenticator>& passkeySlot() {
  static std::unique_ptr<PasskeyAuthenticator> slot;
  return slot;
}
}  // namespace

PasskeyAuthenticator& PasskeyAuthenticator::instance() {
  auto& slot = passkeySlot();
  if (!slot) slot = std::make_unique<UnavailablePasskeyAuthenticator>();
  return *slot;
}

void PasskeyAuthenticator::setInstance(std::unique_ptr<PasskeyAuthenticator> authenticator) {
  passkeySlot() = std::move(authenticator);
}

QCoro::Task<QJsonObject> UnavailablePasskeyAuthenticator::authenticate(QJsonObject) {
  throw PasskeyFacilityError(PasskeyFacilityError::Kind::deviceNotSupported, "passkeys are not supported on this device");
  co_return QJsonObject();
}

QCoro::Task<QJsonObject> UnavailablePasskeyAuthenticator::createCredential(QJsonObject) {
  throw PasskeyFacilityError(PasskeyFacilityError::Kind::deviceNotSupported, "passkeys are not supported on this device");
  co_return QJsonObject();
}
