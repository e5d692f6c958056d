#pragma once

// The first route: a centred loading indicator with "Starting Halvix…"
// while its controller decides where to go.

#include <QWidget>

class HalvixLoadingState;
class SplashController;

class SplashScreen final : public QWidget {
public:
  explicit SplashScreen(QWidget* parent = nullptr);

  SplashController* controller() const { return m_controller; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString startingText() const;
  void applyTexts();
  void routeTo(const QString& route);

  SplashController* m_controller = nullptr;
  HalvixLoadingState* m_loading = nullptr;
};
