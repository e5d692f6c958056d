#pragma once

// The backend's passkey calls: sign-in (begin, complete) and the account's
// passkeys (register, list, delete).

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class PasskeyService {
public:
  // The begin data ("sessionId", "options"); none when unsuccessful.
  static QCoro::Task<std::optional<QJsonObject>> authenticateBegin(std::optional<QString> userName);
  // Stores the session; throws "Passkey authentication failed" when the
  // answer gives none, and the request's own failures.
  static QCoro::Task<> authenticateComplete(QJsonObject assertion, QString sessionId);
  static QCoro::Task<std::optional<QJsonObject>> registerBegin();
  static QCoro::Task<std::optional<QJsonObject>> registerComplete(QJsonObject attestation, QString deviceName);
  static QCoro::Task<QList<QJsonObject>> list();
  static QCoro::Task<bool> deletePasskey(QString passkeyId);
  static QString defaultDeviceName();
};
