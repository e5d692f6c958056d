/*
 * Wraps Qt's event delivery in a catch-all: a caught exception is reported under "event_handler"
 * and the event counts as not handled.
 */
#include "support/test_app.h"

#include "core/runtime/guarded_zone.h"

TestApplication::TestApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName("halvix-tests");
  setApplicationName("halvix-tests");
}

bool TestApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("event_handler"));
    return false;
  }
}
