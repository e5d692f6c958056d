#pragma once

// The root component of the application, shown inside the engine's view.

#include <QWidget>

class QLabel;

class MyApp : public QWidget {
  Q_OBJECT
public:
  explicit MyApp(QWidget* parent = nullptr);

Q_SIGNALS:
  // The first content has been laid out and can be drawn.
  void firstFrameReady();

private:
  QLabel* m_splash = nullptr;
};
