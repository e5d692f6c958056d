/*
 * Keeps the account's identity scopes in step with its tenant spaces. refresh() reads the user id,
 * fetches the spaces, lets buildScopes() make the ordered list and resolveActive() pick from it,
 * then hands both to IdentityContext, which holds all the state. The last answer is kept there
 * too, for the queries at the end.
 */
#include "core/identity/context_switcher.h"

#include "core/app_root/account_session.h"
#include "core/identity/identity_context.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/spaces_service.h"

QCoro::Task<SpacesResult> ContextSwitcher::refresh() {
  // Taken before the first suspension, so the check after the fetch compares against the account
  // that started the refresh.
  const SessionGuard account;
  std::optional<QString> userId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = session.userId;
  } catch (...) {
    // A failed read only leaves userId empty; the refresh goes on, since the personal space can
    // still supply the owner scope.
    AppErrors::reportCaught(QStringLiteral("spaces.session_user"));
  }
  // Hubs are carried over from the registered scopes: registerScopes() replaces the whole list, so
  // they would vanish if not passed on.
  QList<IdentityScope> hubs;
  for (const auto& s : IdentityContext::instance().available())
    if (s.kind == IdentityScopeKind::hub) hubs.append(s);
  SpacesResult result = co_await SpacesService::fetchTenantRoots();
  // Scopes of an account that is no longer active are never registered.
  if (!account) co_return result;
  // Stored before the scopes are registered, so listeners told of the change already find the new
  // answer. A failed answer is stored as well.
  IdentityContext::instance().lastSpacesResult = result;
  const QList<IdentityScope> scopes = buildScopes(result, hubs, userId);
  auto& context = IdentityContext::instance();
  if (scopes.isEmpty()) context.clear();
  else context.registerScopes(resolveActive(scopes, context.active(), false), scopes);
  co_return result;
}

void ContextSwitcher::switchTo(const IdentityScope& scope) { IdentityContext::instance().switchTo(scope); }

QList<IdentityScope> ContextSwitcher::buildScopes(const SpacesResult& result, const QList<IdentityScope>& hubs,
                                                  const std::optional<QString>& userId) {
  QList<IdentityScope> out;
  const std::optional<UserSpace> personal = result.ok ? result.personal() : std::nullopt;
  // Without a personal space the user id stands in as the owner's id. With neither, the list stays
  // empty even if there are hubs, and refresh() clears the context.
  if (!personal) {
    if (!userId || userId->isEmpty()) return out;
    out.append({IdentityScopeKind::owner, *userId, QStringLiteral("Personal")});
  } else {
    out.append({IdentityScopeKind::owner, personal->id,
                personal->name.isEmpty() ? QStringLiteral("Personal") : personal->name});
  }
  for (const auto& space : result.spaces) {
    if (!space.isOrg() || space.id.isEmpty()) continue;
    out.append({IdentityScopeKind::org, space.id, space.name.isEmpty() ? QStringLiteral("Company") : space.name});
  }
  for (const auto& hub : hubs)
    if (!hub.id.isEmpty()) out.append(hub);
  return out;
}

std::optional<IdentityScope> ContextSwitcher::resolveActive(const QList<IdentityScope>& scopes,
                                                            const std::optional<IdentityScope>& current,
                                                            bool preferOrg) {
  if (scopes.isEmpty()) return std::nullopt;
  // Kind and id decide, not the label, so a renamed company stays active and the returned copy
  // carries its new name. This match wins over preferOrg.
  if (current) {
    for (const auto& s : scopes)
      if (s.id == current->id && s.kind == current->kind) return s;
  }
  if (preferOrg) {
    for (const auto& s : scopes)
      if (s.kind == IdentityScopeKind::org) return s;
  }
  // In a list from buildScopes() the first entry is the owner.
  return scopes.first();
}

// False also covers "not asked yet" and "request failed", so it does not prove that a company
// exists.
bool ContextSwitcher::knownToHaveNoCompany() {
  const auto& last = IdentityContext::instance().lastSpacesResult;
  return last && last->ok && last->orgs().isEmpty();
}

std::optional<SpacesResult> ContextSwitcher::lastResult() { return IdentityContext::instance().lastSpacesResult; }
