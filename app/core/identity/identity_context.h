#pragma once

// The scopes the signed-in user has and the one that is active. Empty until
// the context switcher fills it, and emptied again on every change of account.

#include "core/app_root/account_session.h"
#include "core/identity/identity_scope.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/models/user_space.h"

#include <QList>

#include <optional>

class IdentityContext : public ChangeNotifier {
  Q_OBJECT
public:
  explicit IdentityContext(AccountSession::Key);
  static IdentityContext& instance();

  QList<IdentityScope> available() const { return m_scopes; }
  std::optional<IdentityScope> active() const { return m_active; }

  // Replaces the scopes; the active one is `active`, else the first.
  void registerScopes(std::optional<IdentityScope> active, QList<IdentityScope> scopes);
  // The registered scope with the same id becomes active; nothing when none.
  void switchTo(const IdentityScope& scope);
  void clear();

  // The context switcher's last answer for this account.
  std::optional<SpacesResult> lastSpacesResult;

private:
  QList<IdentityScope> m_scopes;
  std::optional<IdentityScope> m_active;
};
