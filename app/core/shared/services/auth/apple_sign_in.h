#pragma once

// Sign in with Apple. The platform facility does not exist on this desktop,
// so no button is offered; the request that the backend expects is built all
// the same.

#include <QJsonObject>
#include <QString>

#include <optional>

struct AppleTokenRequest {
  QString authorizationCode;
  QString deviceId;
  QString deviceName;
  QString email;
  QString fullName;
  QString identityToken;
};

class AppleSignIn {
public:
  static bool showButton() { return false; }
  // The trimmed given and family names joined by one blank; none when both are empty.
  static std::optional<QString> composeFullName(const std::optional<QString>& givenName,
                                                const std::optional<QString>& familyName);
  static QJsonObject buildTokenRequest(const AppleTokenRequest& request);
};
