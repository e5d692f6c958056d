#pragma once

// Builds the identity scopes from the user's tenant spaces and switches
// between them.

#include "core/identity/identity_scope.h"
#include "core/shared/models/user_space.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ContextSwitcher {
public:
  // Fetches the spaces, rebuilds the scopes and gives what the request gave.
  static QCoro::Task<SpacesResult> refresh();
  static void switchTo(const IdentityScope& scope);

  // Owner first, then companies, then hubs; empty without a personal space
  // and without a user id.
  static QList<IdentityScope> buildScopes(const SpacesResult& result, const QList<IdentityScope>& hubs,
                                          const std::optional<QString>& userId);
  static std::optional<IdentityScope> resolveActive(const QList<IdentityScope>& scopes,
                                                    const std::optional<IdentityScope>& current, bool preferOrg);
  // A successful last answer that listed no company.
  static bool knownToHaveNoCompany();
  static std::optional<SpacesResult> lastResult();
};
