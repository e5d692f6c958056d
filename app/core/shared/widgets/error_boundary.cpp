/*
 * Runs a screen's builder and puts an error page in its place when it throws or returns null,
 * leaving a breadcrumb before the page is made. The page comes from a builder kept in shared
 * state, or from AppErrorScreen while none is set.
 */
#include "core/shared/widgets/error_boundary.h"

#include "core/observability/app_errors.h"
#include "core/runtime/guarded_zone.h"
#include "core/shared/widgets/app_error_screen.h"
#include "core/shared/widgets/shared_widgets_process_state.h"

namespace {
ErrorBoundary::ErrorBuilder& boundaryErrorBuilder() { return SharedWidgetsProcessState::instance().boundaryErrorBuilder.get(); }

// The screen is not given the error text; a custom builder is.
QWidget* boundaryDefaultErrorPage(const QString&, QWidget* parent) { return new AppErrorScreen(parent); }
}  // namespace

// An empty builder brings back the default page.
void ErrorBoundary::setErrorBuilder(ErrorBuilder builder) { boundaryErrorBuilder() = std::move(builder); }

QWidget* ErrorBoundary::build(const Builder& build, QWidget* parent, const QString& library) {
  QString error;
  try {
    // An empty `build` counts as a failure, just like one that returns null.
    if (QWidget* w = build ? build(parent) : nullptr) return w;
    error = QStringLiteral("screen builder returned nothing");
  } catch (...) {
    // The exception can only be fetched while its handler is running.
    error = GuardedZone::describe(std::current_exception());
  }
  try {
    AppErrors::breadcrumb(QStringLiteral("Error widget shown: ") + error, QStringLiteral("ui.error_boundary"),
                          {{"library", library}});
  } catch (...) {
    // The error screen matters more than its breadcrumb; breadcrumbs never throw anyway.
  }
  const auto& custom = boundaryErrorBuilder();
  return custom ? custom(error, parent) : boundaryDefaultErrorPage(error, parent);
}

void installGlobalErrorBoundary() { ErrorBoundary::setErrorBuilder(boundaryDefaultErrorPage); }
