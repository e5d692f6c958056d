/*
 * Creates the support console fake on the given backend, registers the demo account as staff and
 * passes sole ownership to the caller.
 */
#include "demo_support_console.h"

#include <cstdio>

std::unique_ptr<SupportConsoleFake> addSupportConsoleDemo(FakeBackend& backend, DemoUsers::UserOf userOf) {
  auto console = std::make_unique<SupportConsoleFake>(backend, std::move(userOf));
  console->addStaff(DemoUsers::firstId, QStringLiteral("Admin"), QStringLiteral("Demo Support"),
                    QStringLiteral("support@halvix.test"));
  console->onCodeIssued = [](const QString& target, const QString& code) {
    std::printf("support access code for %s: %s\n", qPrintable(target), qPrintable(code));
    // Flushed so the code appears at once even when output is piped.
    std::fflush(stdout);
  };
  return console;
}
