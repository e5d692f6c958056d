#pragma once

// The guarded zone of the application: every exception that escapes an event
// handler, a detached task or std::terminate ends up in one handler, which
// start-up points at the crash reporter and the diagnostic log.

#include <QString>

#include <exception>
#include <functional>

struct UncaughtError {
  QString error;  // the exception's text
  QString stack;  // what is known of where it happened
  QString site;   // the site tag of the detached task, or "uncaught"
};

class GuardedZone {
public:
  using Handler = std::function<void(const UncaughtError&)>;

  // Replaces the handler; an empty handler restores the default, which only logs.
  static void setHandler(Handler handler);
  // Hands the error to the handler. Never throws, also when the handler does.
  static void report(std::exception_ptr error, const QString& site);
  static void report(const UncaughtError& error);
  // Routes std::terminate through the handler before aborting.
  static void installTerminateHandler();

  static QString describe(std::exception_ptr error);
};
