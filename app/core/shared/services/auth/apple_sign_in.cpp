/*
 * Pure helpers for an Apple sign-in that join the name parts and build the JSON body, with no
 * state and no network call.
 */
#include "core/shared/services/auth/apple_sign_in.h"

#include <QStringList>

std::optional<QString> AppleSignIn::composeFullName(const std::optional<QString>& givenName,
                                                    const std::optional<QString>& familyName) {
  QStringList parts;
  for (const auto& name : {givenName, familyName}) {
    const QString t = name.value_or(QString()).trimmed();
    // Blank parts are dropped before joining, so " Ada " with no family name gives "Ada" without a
    // stray blank.
    if (!t.isEmpty()) parts.append(t);
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QLatin1Char(' '));
}

QJsonObject AppleSignIn::buildTokenRequest(const AppleTokenRequest& request) {
  // These two keys are present even when empty; the others are left out.
  QJsonObject body{{"identityToken", request.identityToken}, {"deviceId", request.deviceId}};
  auto putTrimmed = [&body](const char* key, const QString& value) {
    const QString t = value.trimmed();
    if (!t.isEmpty()) body.insert(QLatin1String(key), t);
  };
  putTrimmed("authorizationCode", request.authorizationCode);
  putTrimmed("fullName", request.fullName);
  putTrimmed("email", request.email);
  if (!request.deviceName.isEmpty()) body.insert(QStringLiteral("deviceName"), request.deviceName);
  return body;
}
