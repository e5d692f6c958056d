#include "core/runtime/guarded_zone.h"

#include <QDebug>

#include <cstdlib>
#include <stdexcept>

namespace {
GuardedZone::Handler& zoneHandler() {
  static GuardedZone::Handler handler;
  return handler;
}

bool& insideHandler() {
  static bool inside = false;
  return inside;
}
}  // namespace

void GuardedZone::setHandler(Handler handler) { zoneHandler() = std::move(handler); }

QString GuardedZone::describe(std::exception_ptr error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (const QString& s) {
    return s;
  } catch (const char* s) {
    return QString::fromUtf8(s);
  } catch (...) {
    // Not a known exception type: there is no text to read.
    return QStringLiteral("unknown error");
  }
}

void GuardedZone::report(std::exception_ptr error, const QString& site) {
  report(UncaughtError{describe(error), site, site});
}

void GuardedZone::report(const UncaughtError& error) {
  // A handler that fails while reporting must not recurse into itself.
  if (insideHandler()) return;
  insideHandler() = true;
  try {
    if (zoneHandler()) {
      zoneHandler()(error);
    } else {
      qWarning().noquote() << "uncaught error at" << error.site << ":" << error.error;
    }
  } catch (...) {
    // The handler itself failed: print rather than recurse into it.
    qWarning().noquote() << "uncaught error handler failed at" << error.site;
  }
  insideHandler() = false;
}

void GuardedZone::installTerminateHandler() {
  std::set_terminate([] {
    UncaughtError e{QStringLiteral("terminate called"), QStringLiteral("std::terminate"),
                    QStringLiteral("uncaught")};
    if (auto current = std::current_exception()) e.error = describe(current);
    report(e);
    std::abort();
  });
}
