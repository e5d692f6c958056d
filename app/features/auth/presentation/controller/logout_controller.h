#pragma once

// The sign-out sequence of "/dashboard/logout": end the session on the
// server, remove what belongs to the signed-out user from this computer,
// then enter the next saved account that can still be entered, or go to
// sign-in. The screen only shows a spinner while it runs.

#include "core/runtime/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

struct LogoutOutcome {
  QString route = QStringLiteral("/login");
  bool signInAgain = false;
  bool secureStoreResidue = false;
  // The saved account that took over, by its label; empty when none did.
  QString enteredAccount;
  bool operator==(const LogoutOutcome&) const = default;
};

struct LogoutControllerPorts {
  // Replaces the whole route stack.
  std::function<void(const QString& route)> replaceAll;
  std::function<void(const QString& text)> showMessage;   // default: MessageService::show
  std::function<void(const QString& text)> showResidue;   // default: MessageService::showError for 12 s
};

class LogoutController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis residueMessageTime{12000};

  explicit LogoutController(LogoutControllerPorts ports, QObject* parent = nullptr);

  // Runs the sequence, then navigates and shows the outcome's message.
  QCoro::Task<> logout();
  // The sequence alone.
  static QCoro::Task<LogoutOutcome> runLogout();

  bool isDone() const { return m_done; }

private:
  LogoutControllerPorts m_ports;
  bool m_done = false;
};
