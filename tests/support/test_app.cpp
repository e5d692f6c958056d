#include "support/test_app.h"

#include "core/runtime/guarded_zone.h"
#include "core/shared/navigation/shell_design_ports.h"

TestApplication::TestApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName("halvix-tests");
  setApplicationName("halvix-tests");
  // The components behave as in the app: routes, texts and the way back come from the shell.
  ShellDesignPorts::install();
}

bool TestApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    GuardedZone::report(std::current_exception(), QStringLiteral("event_handler"));
    return false;
  }
}
