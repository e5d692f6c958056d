/*
 * Holds one account's scopes and its active scope; each change is stored before listeners are
 * notified, so they read the new state.
 */
#include "core/identity/identity_context.h"

IdentityContext::IdentityContext(AccountSession::Key) {}

IdentityContext& IdentityContext::instance() { return AccountSession::current().get<IdentityContext>(); }

void IdentityContext::registerScopes(std::optional<IdentityScope> active, QList<IdentityScope> scopes) {
  m_scopes = std::move(scopes);
  if (active) m_active = std::move(active);
  else if (!m_scopes.isEmpty()) m_active = m_scopes.first();
  else m_active.reset();
  notifyListeners();
}

void IdentityContext::switchTo(const IdentityScope& scope) {
  for (const auto& s : m_scopes) {
    if (s.id != scope.id) continue;
    // Stores the registered copy, not the argument, so kind and label come from the list.
    m_active = s;
    notifyListeners();
    return;
  }
}

void IdentityContext::clear() {
  m_scopes.clear();
  m_active.reset();
  notifyListeners();
}
