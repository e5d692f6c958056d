// The yardstick for the start-up figures: a bare Qt 6 Widgets window of the
// program's size. With HALVIX_EXIT_AFTER_FIRST_FRAME set it leaves after its
// first paint exactly as the program's own first-frame exit does; without it
// it stays open, as the program does, for the idle figures.

#include "core/runtime/exit_after_first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1280, 720);
  window.move(10, 10);
  window.setWindowTitle(QStringLiteral("bare"));
  window.winId();  // creates the QWindow, as the program's window does before showing
  if (qEnvironmentVariableIsSet("HALVIX_EXIT_AFTER_FIRST_FRAME")) window.installEventFilter(new ExitAfterFirstPaint(&app));
  window.show();
  return app.exec();
}
