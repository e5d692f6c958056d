#pragma once

// The first route: a centred loading indicator with "Starting Halvix…"
// while its controller decides where to go.

#include <QWidget>

class QLabel;
class SplashController;
class SplashSpinner;

class SplashScreen final : public QWidget {
public:
  explicit SplashScreen(QWidget* parent = nullptr);

  SplashController* controller() const { return m_controller; }

  static constexpr int spinnerSize = 32;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void applyTexts();
  void restyle();
  void routeTo(const QString& route);

  SplashController* m_controller = nullptr;
  SplashSpinner* m_spinner = nullptr;
  QLabel* m_text = nullptr;
};
