#pragma once

// The bridge to the platform's passkey authenticator, shared by sign-in and
// registration: it passes the backend's option maps through and builds the
// assertion and attestation maps the backend expects.

#include <QJsonObject>

#include <qcoro/qcorotask.h>

class PasskeyPlatform {
public:
  // False on any failure.
  static QCoro::Task<bool> isAvailable();
  // Throws the facility's failures.
  static QCoro::Task<QJsonObject> authenticate(QJsonObject requestOptions);
  static QCoro::Task<QJsonObject> registerPasskey(QJsonObject creationOptions);
};
