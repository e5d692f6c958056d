#pragma once

// The page of "/dashboard/logout": a spinner while the sign-out sequence
// runs; the sequence then replaces the whole route stack.

#include <QWidget>

class LogoutController;

class LogoutScreen final : public QWidget {
  Q_OBJECT
public:
  explicit LogoutScreen(QWidget* parent = nullptr);
  LogoutController* controller() const { return m_controller; }
  static void registerRoute();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  LogoutController* m_controller = nullptr;
};
