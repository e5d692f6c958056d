#pragma once

// Client time limits per API path. Two paths do long work on the server and
// get 25 s; everything else 12 s. The server advertises its own budget per
// path, so a drift between the two is noticed without changing the limit.

#include <QList>
#include <QString>

#include <optional>

#include "core/runtime/clock.h"

struct ApiRouteBudget {
  QString pathFragment;
  Millis timeout;
  QString serverBudget;  // the server-side constant this row mirrors
  QString reason;
};

namespace ApiRouteBudgets {
inline constexpr Millis defaultTimeout{12000};
const QList<ApiRouteBudget>& table();
}  // namespace ApiRouteBudgets

Millis apiTimeoutForPath(const QString& path);

// nullopt when the header is missing, not an integer or not positive; else
// whether the client waits at least the advertised seconds plus 5 s.
std::optional<bool> advertisedBudgetFits(const QString& path, const std::optional<QString>& headerValue);
