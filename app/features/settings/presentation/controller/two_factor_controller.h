#pragma once

// The two-step verification page's state: which of the authenticator app,
// e-mail codes and SMS codes are on, the authenticator's set-up data while
// the user finishes it, and which method has a request running. One method
// busy never locks the other two. The set-up data (the provisioning address
// and its key) lives only here and goes with the page.

#include "core/runtime/clock.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct TwoFactorPorts {
  std::function<void(const QString& text)> toast;
  // A dialog asking for one code: the trimmed text, or none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QString prompt)> promptCode;
  // A danger-variant confirmation: true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString body, QString confirmLabel)> confirm;
};

class TwoFactorController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis profileTimeout{10000};

  explicit TwoFactorController(TwoFactorPorts ports = {}, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  std::optional<QString> busyMethod() const { return m_busy; }
  bool isBusy(const QString& method) const { return m_busy == method; }
  bool totpEnabled() const { return m_totp; }
  bool emailEnabled() const { return m_email; }
  bool smsEnabled() const { return m_sms; }
  bool phoneVerified() const { return m_phoneVerified; }
  const std::optional<QJsonObject>& setupData() const { return m_setup; }
  QString otpauthUri() const;
  QString setupSecret() const;
  bool emailCodeSent() const { return m_emailSent; }
  bool smsCodeSent() const { return m_smsSent; }

  QCoro::Task<> load();
  QCoro::Task<> disableTotp();
  QCoro::Task<> setUpTotp();
  QCoro::Task<> enableTotp(QString code);
  QCoro::Task<> disableEmail();
  QCoro::Task<> sendEmailCode();
  QCoro::Task<> enableEmail(QString code);
  QCoro::Task<> disableSms();
  QCoro::Task<> sendSmsCode();
  QCoro::Task<> enableSms(QString code);

  // True only for a JSON true under either key.
  static bool flag(const std::optional<QJsonObject>& status, const char* key, const char* otherKey);

Q_SIGNALS:
  void changed();
  // An enable went through: the method's code field is emptied.
  void codeAccepted(const QString& method);

private:
  QCoro::Task<bool> run(QString method, std::function<QCoro::Task<bool>()> action, QString successText);
  QCoro::Task<std::optional<QJsonObject>> readProfile();

  TwoFactorPorts m_ports;
  bool m_loading = true;
  std::optional<QString> m_busy;
  bool m_totp = false;
  bool m_email = false;
  bool m_sms = false;
  bool m_phoneVerified = false;
  std::optional<QJsonObject> m_setup;
  bool m_emailSent = false;
  bool m_smsSent = false;
};
