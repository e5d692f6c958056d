#pragma once

// The app lock's layer ("app-lock-gate"): while the app is locked, covered
// or still deciding at start-up it keeps every page and layer inside it off
// stage and shows the lock screen or the privacy cover, with the locked call
// surface above them while a call needs it.

#include "core/runtime/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLayer;
class AppLocalizations;
class HalvixButton;
class HalvixTextField;
class QLabel;
class QToolButton;

// The lock screen's state and actions.
class AppLockScreenController : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  bool biometricAvailable() const { return m_biometricAvailable; }
  bool busy() const { return m_busy; }
  bool obscureText() const { return m_obscureText; }
  bool showPasswordField() const { return m_showPasswordField; }
  bool loading() const { return m_loading; }
  bool confirmSignOut() const { return m_confirmSignOut; }
  const std::optional<QString>& username() const { return m_username; }
  const std::optional<QString>& error() const { return m_error; }
  QString password() const { return m_password; }
  void setPassword(const QString& password) { m_password = password; }

  // The line under the title, in the language of `t`.
  QString subtitle(const AppLocalizations& t) const;
  bool passwordBlockShown() const;

  // Asks for biometrics and the sign-in name; with biometrics the prompt
  // opens by itself.
  QCoro::Task<> init();
  QCoro::Task<> doPassword();
  QCoro::Task<> doBiometric();
  // The first press asks for a second one.
  QCoro::Task<> signOut();
  void toggleObscureText();
  void toggleShowPasswordField();

Q_SIGNALS:
  void changed();

private:
  bool m_biometricAvailable = false;
  bool m_busy = false;
  bool m_obscureText = true;
  bool m_showPasswordField = false;
  bool m_loading = true;
  bool m_confirmSignOut = false;
  std::optional<QString> m_username;
  std::optional<QString> m_error;
  QString m_password;
};

class AppLockScreen : public QWidget {
  Q_OBJECT
public:
  explicit AppLockScreen(QWidget* parent = nullptr);
  AppLockScreenController* controller() const { return m_controller; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void build();
  void render();

  AppLockScreenController* m_controller = nullptr;
  QWidget* m_content = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  HalvixButton* m_biometric = nullptr;
  HalvixButton* m_usePassword = nullptr;
  HalvixTextField* m_password = nullptr;
  QToolButton* m_eye = nullptr;
  HalvixButton* m_unlock = nullptr;
  QLabel* m_error = nullptr;
  HalvixButton* m_signOut = nullptr;
};

// The plain cover: the background colour and a lock, nothing to press.
class AppPrivacyCover : public QWidget {
  Q_OBJECT
public:
  explicit AppPrivacyCover(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

class AppLockGate : public QObject {
  Q_OBJECT
public:
  // Fills `layer`; starts the start-up decision after the next frame.
  explicit AppLockGate(AppLayer* layer);

  // Installs the gate on the live "app-lock-gate" layer.
  static AppLockGate* attach();

  AppPrivacyCover* cover() const { return m_cover; }
  AppLockScreen* lockScreen() const { return m_lockScreen; }
  QWidget* callSurface() const { return m_callSurface; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void render();
  void place();

  QPointer<AppLayer> m_layer;
  QPointer<AppPrivacyCover> m_cover;
  QPointer<AppLockScreen> m_lockScreen;
  QPointer<QWidget> m_callSurface;
  ClockTimer m_coldStartTimer;
};
