#pragma once

// State and logic of the second-factor step of a sign-in: the method
// choice, the code, the completion and the rate-limit countdown.

#include "core/shared/services/auth/rate_limit_countdown.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

struct LoginTwoFactorPorts {
  std::function<bool()> isShown;
  // Leaves the step; true only after a stored session.
  std::function<void(bool result)> pop;
};

class LoginTwoFactorController : public QObject {
  Q_OBJECT
public:
  LoginTwoFactorController(QString challengeId, QStringList methods, std::optional<QString> primaryMethod,
                           LoginTwoFactorPorts ports, QObject* parent = nullptr);
  ~LoginTwoFactorController() override;

  QString method() const { return m_method; }
  // The given methods, or the chosen one alone when none were given.
  QStringList offeredMethods() const;
  // Chips only when there is a choice.
  bool showsChoice() const { return offeredMethods().size() >= 2; }
  bool isBusy() const { return m_busy; }
  std::optional<QString> error() const { return m_error; }
  int rateLimitRemaining() const { return m_rateLimit ? m_rateLimit->remaining() : 0; }
  bool canVerify() const { return !m_busy && rateLimitRemaining() == 0; }

  void chooseMethod(const QString& method);
  // Typing clears an error shown under the field.
  void setCode(const QString& code);
  QCoro::Task<> verify();
  void cancel();

  static QString label(const AppLocalizations& texts, const QString& method);
  static QString hint(const AppLocalizations& texts, const QString& method);

Q_SIGNALS:
  void changed();

private:
  const AppLocalizations& texts() const;
  bool shown() const { return !m_ports.isShown || m_ports.isShown(); }

  QString m_challengeId;
  QStringList m_methods;
  LoginTwoFactorPorts m_ports;
  QString m_method;
  QString m_code;
  bool m_busy = false;
  std::optional<QString> m_error;
  std::optional<RateLimitCountdown> m_rateLimit;
};
