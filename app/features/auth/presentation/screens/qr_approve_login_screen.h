#pragma once

// The screen of "/qr-login": approves another screen's QR sign-in with this
// app, or signs in first. The widget only renders its controller.

#include <QString>
#include <QWidget>

class QrApproveLoginController;
class QVBoxLayout;

class QrApproveLoginScreen final : public QWidget {
  Q_OBJECT
public:
  explicit QrApproveLoginScreen(QString sid, QWidget* parent = nullptr);

  QrApproveLoginController* controller() const { return m_controller; }
  static void registerRoute();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void render();

  QrApproveLoginController* m_controller = nullptr;
  QWidget* m_content = nullptr;
};
