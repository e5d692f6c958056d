// The yardstick for the start-up figure: a bare Qt 6 Widgets window of the
// program's size, leaving after its first paint exactly as the program's own
// first-frame exit does.

#include "exit_after_first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1280, 720);
  window.move(10, 10);
  window.setWindowTitle(QStringLiteral("bare"));
  window.winId();  // creates the QWindow, as the program's window does before showing
  window.installEventFilter(new ExitAfterFirstPaint(&app));
  window.show();
  return app.exec();
}
