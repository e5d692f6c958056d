// The yardstick for the start-up figure: a bare Qt 6 Widgets window of the
// program's size, leaving as soon as it is shown (the program's own
// first-frame exit does the same).

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1280, 720);
  window.move(10, 10);
  window.setWindowTitle(QStringLiteral("bare"));
  window.winId();  // creates the QWindow, as the program's window does before showing
  QObject::connect(window.windowHandle(), &QWindow::visibleChanged, &window, [&window](bool visible) {
    if (visible) QMetaObject::invokeMethod(&window, [&window] { window.close(); }, Qt::QueuedConnection);
  });
  window.show();
  return app.exec();
}
