#pragma once

// The one way into the use-case pages: the home grid's cards call it with
// their definition, and only its task is read. The page is pushed as a full
// page with a scope of its own (the app's shared preferences, catalogue and
// model manager, nothing overridden); its result is not used.

#include "features/local_ai/domain/use_case_def.h"

#include <functional>

class QWidget;

namespace localai {

void openUseCase(QWidget* from, const UseCaseDef& useCase);

// The route name and the maker of the page for `task`.
struct UseCaseDestination {
  QString routeName;
  std::function<QWidget*()> make;
};
UseCaseDestination useCaseDestination(ModelTask task);

}  // namespace localai
