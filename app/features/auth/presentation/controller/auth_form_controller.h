#pragma once

// What the controllers of the sign-up, verification and password screens
// share: the screen's ports, the busy flag and the texts in effect.

#include "features/auth/presentation/controller/auth_screen_ports.h"

#include <QObject>

class AppLocalizations;

class AuthFormController : public QObject {
  Q_OBJECT
public:
  bool isBusy() const { return m_busy; }

Q_SIGNALS:
  void changed();

protected:
  AuthFormController(AuthScreenPorts ports, QObject* parent);

  const AppLocalizations& texts() const;
  // Whether the screen is still shown; nothing changes after it went.
  bool shown() const { return !m_ports.isShown || m_ports.isShown(); }
  void setBusy(bool busy);
  const AuthScreenPorts& ports() const { return m_ports; }

private:
  AuthScreenPorts m_ports;
  bool m_busy = false;
};
