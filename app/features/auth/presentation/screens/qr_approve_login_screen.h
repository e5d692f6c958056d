#pragma once

// The screen of "/qr-login": approves another screen's QR sign-in with this
// app, or signs in first. The widget only renders its controller.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QrApproveLoginController;
class QVBoxLayout;

class QrApproveLoginScreen final : public QWidget {
  Q_OBJECT
public:
  // Starts a browser sign-in with a provider ("google", "microsoft"),
  // reporting busy; true once the browser is on its way.
  using BrowserSignIn = std::function<QCoro::Task<bool>(QString provider, std::function<void(bool)> busy)>;

  explicit QrApproveLoginScreen(QString sid, QWidget* parent = nullptr);

  QrApproveLoginController* controller() const { return m_controller; }
  static void registerRoute();
  // The browser sign-in the provider buttons start; without one they are off.
  static void setBrowserSignIn(BrowserSignIn start);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void render();

  QrApproveLoginController* m_controller = nullptr;
  QWidget* m_content = nullptr;
};
