// Loaded into the client program with LD_PRELOAD by the process tests: a
// stand-in for a service of the client that owns a helper program. Once the
// event loop runs it starts `sleep 60` through ChildProcess; the child is
// stopped when the application object goes, as a service's destructor would.
// With HALVIX_STAND_IN_SIGINT_AFTER_MS set, the client then sends itself
// SIGINT that many milliseconds later, to end it at a chosen point of its
// start.

#include "core/runtime/child_process.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <utility>

namespace {

ChildProcess* g_child = nullptr;

void stopChild() { delete std::exchange(g_child, nullptr); }

void startChild() {
  g_child = new ChildProcess;
  auto env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("LD_PRELOAD"));  // this library is for the client only
  g_child->setEnvironment(env);
  // With HALVIX_STAND_IN_CHILD_IGNORES_TERM set, the child ignores SIGTERM
  // (sleep keeps the ignored signal across exec).
  const QStringList argv = qEnvironmentVariableIsSet("HALVIX_STAND_IN_CHILD_IGNORES_TERM")
                               ? QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                             QStringLiteral("trap '' TERM; exec sleep 60")}
                               : QStringList{QStringLiteral("sleep"), QStringLiteral("60")};
  if (!g_child->start(argv))
    std::fprintf(stderr, "stand-in service: %s\n", qPrintable(g_child->errorString()));
  bool timed = false;
  const int after = qEnvironmentVariableIntValue("HALVIX_STAND_IN_SIGINT_AFTER_MS", &timed);
  if (timed) QTimer::singleShot(after, QCoreApplication::instance(), [] { ::raise(SIGINT); });
}

void install() {
  qAddPostRoutine(stopChild);
  QTimer::singleShot(0, QCoreApplication::instance(), startChild);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
