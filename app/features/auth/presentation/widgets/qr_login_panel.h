#pragma once

// The QR sign-in panel of the sign-in screen: closed, a "Sign in with QR"
// button; open (made on first opening), the code of a QR sign-in session
// with its status line. It renders its controller, which the screen owns so
// that a rebuild of the screen keeps the session.

#include <QWidget>

class HalvixButton;
class HvSurface;
class QLabel;
class QToolButton;
class QrLoginPanelController;

class QrLoginPanel final : public QWidget {
  Q_OBJECT
public:
  static constexpr int codeSize = 200;

  explicit QrLoginPanel(QrLoginPanelController* controller, QWidget* parent = nullptr);

  // The screen passes false while it is busy.
  void setPanelEnabled(bool enabled);
  QrLoginPanelController* controller() const { return m_controller; }

private:
  void startSession();
  void ensureSurface();
  void render();
  QString statusText() const;

  QrLoginPanelController* m_controller;
  bool m_enabled = true;
  HalvixButton* m_openButton = nullptr;
  HvSurface* m_surface = nullptr;
  QLabel* m_headerIcon = nullptr;
  QLabel* m_title = nullptr;
  QToolButton* m_close = nullptr;
  QWidget* m_square = nullptr;
  QLabel* m_code = nullptr;
  QWidget* m_spinner = nullptr;
  QLabel* m_status = nullptr;
  HalvixButton* m_newCode = nullptr;
  QLabel* m_hint = nullptr;
};
