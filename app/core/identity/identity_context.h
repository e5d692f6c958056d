#pragma once

// The scopes the signed-in user has and the one that is active. Empty until
// the context switcher fills it, and emptied again on every change of account.

#include "core/identity/identity_scope.h"
#include "core/runtime/value_notifier.h"
#include "core/services/account_scope.h"

#include <QList>

#include <optional>

class IdentityContext : public ChangeNotifier {
  Q_OBJECT
public:
  static IdentityContext& instance();

  QList<IdentityScope> available() const { return m_scopes; }
  std::optional<IdentityScope> active() const { return m_active; }

  // Replaces the scopes; the active one is `active`, else the first.
  void registerScopes(std::optional<IdentityScope> active, QList<IdentityScope> scopes);
  // The registered scope with the same id becomes active; nothing when none.
  void switchTo(const IdentityScope& scope);
  void clear();

private:
  IdentityContext();
  QList<IdentityScope> m_scopes;
  std::optional<IdentityScope> m_active;
  AccountScope::Registration m_accountScope;
};
