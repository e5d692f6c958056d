#pragma once

#include <QApplication>

// The tests' application: like the program's, an exception that escapes an
// event handler goes to the guarded zone instead of ending the process.
class TestApplication : public QApplication {
public:
  TestApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
