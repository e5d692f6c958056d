#pragma once

// State and logic of the approving side of a QR sign-in: approve the other
// screen with this signed-in app after a confirmation, or sign in first and
// keep the request as a pending approval, or hand it to the web app.

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

struct QrApproveLoginPorts {
  std::function<bool()> isShown;
  // Pops the screen when the navigator can.
  std::function<void()> close;
  std::function<void(const QString& route)> replaceRoute;
  // The confirmation naming the account; true only on yes.
  std::function<QCoro::Task<bool>(std::optional<QString> displayName)> confirm;
  // Starts a browser sign-in with the provider, setting and clearing busy;
  // true once the browser is on its way. Unset: no browser sign-in here.
  std::function<QCoro::Task<bool>(QString provider, std::function<void(bool)> busy)> startBrowserSignIn;
  std::function<void(const QUrl& url)> openUrl;
};

class QrApproveLoginController : public QObject {
  Q_OBJECT
public:
  enum class Phase { choosing, working, result };
  enum class Result { none, signedIn, alreadyUsed, expired, failed };

  QrApproveLoginController(QString sid, QrApproveLoginPorts ports, QObject* parent = nullptr);

  QString sid() const { return m_sid; }
  bool hasSid() const { return !m_sid.isEmpty(); }
  // The first 8 characters, the whole id when shorter.
  QString shortSid() const { return m_sid.left(8); }
  Phase phase() const { return m_phase; }
  bool isBusy() const { return m_busy; }
  bool isSignedIn() const { return m_signedIn; }
  std::optional<QString> displayName() const { return m_displayName; }
  bool resultOk() const { return m_result == Result::signedIn; }
  Result result() const { return m_result; }
  bool canSignInWithBrowser() const { return static_cast<bool>(m_ports.startBrowserSignIn); }

  QCoro::Task<> loadIdentity();
  QCoro::Task<> approveWithThisApp();
  QCoro::Task<> signInThenApprove(QString provider);
  void emailThenApprove();
  void openInBrowser();
  void close();

  static QString resultMessage(const AppLocalizations& texts, Result result);

Q_SIGNALS:
  void changed();

private:
  bool shown() const { return !m_ports.isShown || m_ports.isShown(); }
  void showResult(Result result);

  QString m_sid;
  QrApproveLoginPorts m_ports;
  Phase m_phase = Phase::choosing;
  bool m_busy = false;
  Result m_result = Result::none;
  bool m_signedIn = false;
  std::optional<QString> m_displayName;
};
