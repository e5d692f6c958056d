#pragma once

// The account's second factors: status, e-mail and text-message codes and
// the authenticator app. Every call is authenticated; request failures reach
// the caller.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class TwoFactorService {
public:
  static QCoro::Task<std::optional<QJsonObject>> status();
  static QCoro::Task<bool> emailSend();
  static QCoro::Task<bool> emailEnable(QString code);
  static QCoro::Task<bool> emailDisable();
  static QCoro::Task<bool> smsSend();
  static QCoro::Task<bool> smsEnable(QString code);
  static QCoro::Task<bool> smsDisable();
  static QCoro::Task<std::optional<QJsonObject>> totpSetup();
  static QCoro::Task<bool> totpEnable(QString code);
  static QCoro::Task<bool> totpDisable(QString code);

  // Only a JSON true of one of the confirmation keys counts.
  static bool phoneIsVerified(const std::optional<QJsonObject>& profile);
};
