/*
 * Passes option objects to the platform's authenticator and rebuilds its answers in a fixed shape.
 * Both calls copy named fields from the raw answer and its nested response, and set the type and
 * empty extensions themselves. Other fields are dropped. Failures of the authenticator pass
 * through to the caller, except in the availability check.
 */
#include "features/auth/services/passkey_platform.h"

#include "platform/passkey_authenticator.h"

#include <QJsonArray>

namespace {
// A missing, null or non-text field becomes "", so the key is still sent; a null userHandle, for
// one, arrives as an empty string.
QJsonValue passkeyText(const QJsonObject& from, const char* key) {
  const QJsonValue v = from.value(QLatin1String(key));
  return v.isString() ? v : QJsonValue(QString());
}
}  // namespace

QCoro::Task<bool> PasskeyPlatform::isAvailable() {
  try {
    // Awaited inside the try, so that a failure during the wait is caught as well as one at the
    // call.
    const bool available = co_await PasskeyAuthenticator::instance().canAuthenticate();
    co_return available;
  } catch (...) {
    // No passkey service on this machine: passkeys are not offered.
    co_return false;
  }
}

QCoro::Task<QJsonObject> PasskeyPlatform::authenticate(QJsonObject requestOptions) {
  const QJsonObject raw = co_await PasskeyAuthenticator::instance().authenticate(std::move(requestOptions));
  // Without a response object this is empty and its four fields become "". No error is raised here
  // for an incomplete answer.
  const QJsonObject response = raw.value(QLatin1String("response")).toObject();
  co_return QJsonObject{{"id", passkeyText(raw, "id")},
                        {"rawId", passkeyText(raw, "rawId")},
                        {"type", "public-key"},
                        {"response", QJsonObject{{"clientDataJSON", passkeyText(response, "clientDataJSON")},
                                                 {"authenticatorData", passkeyText(response, "authenticatorData")},
                                                 {"signature", passkeyText(response, "signature")},
                                                 {"userHandle", passkeyText(response, "userHandle")}}},
                        {"extensions", QJsonObject()}};
}

QCoro::Task<QJsonObject> PasskeyPlatform::registerPasskey(QJsonObject creationOptions) {
  const QJsonObject raw = co_await PasskeyAuthenticator::instance().createCredential(std::move(creationOptions));
  const QJsonObject response = raw.value(QLatin1String("response")).toObject();
  // Kept as the raw value so its type can be checked below: anything but an array is sent as [].
  const QJsonValue transports = response.value(QLatin1String("transports"));
  co_return QJsonObject{{"id", passkeyText(raw, "id")},
                        {"rawId", passkeyText(raw, "rawId")},
                        {"type", "public-key"},
                        {"response", QJsonObject{{"clientDataJSON", passkeyText(response, "clientDataJSON")},
                                                 {"attestationObject", passkeyText(response, "attestationObject")},
                                                 {"transports", transports.isArray() ? transports : QJsonArray()}}},
                        {"extensions", QJsonObject()}};
}
