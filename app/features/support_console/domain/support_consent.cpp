/*
 * Works out the consent state of a screen through checks that return at the first answer: whether
 * consent is needed, known, present and wide enough.
 */
#include "features/support_console/domain/support_consent.h"

SupportConsent SupportConsent::resolve(const QString& capability, const std::optional<SupportGrant>& grant,
                                       bool grantsLoaded, SupportTier tier) {
  if (tier != SupportTier::t2 && tier != SupportTier::t3) return notRequired();
  // Tested before the grant, since a grant missing from an unread list would otherwise pass for
  // none.
  if (!grantsLoaded) return {SupportConsentState::unknown, std::nullopt};
  if (!grant) return {SupportConsentState::none, std::nullopt};
  if (SupportGrantScopes::allows(grant->scope, capability)) return {SupportConsentState::active, grant};
  return {SupportConsentState::scopeInsufficient, grant};
}

SupportConsent SupportConsent::resolveCompany(const QString& authority, const std::optional<SupportGrant>& grant,
                                              bool grantsLoaded) {
  if (!grantsLoaded) return {SupportConsentState::unknown, std::nullopt};
  // A user's grant has a blank tenant root and counts as none here.
  if (!grant || !grant->isTenantGrant()) return {SupportConsentState::none, std::nullopt};
  // An "ai-models" scope fails here, whatever authorities it delegates.
  if (SupportGrantScopes::allows(grant->scope, QStringLiteral("account"))) {
    if (grant->delegatedPermissions.contains(authority)) return {SupportConsentState::active, grant};
    return {SupportConsentState::authorityNotDelegated, grant};
  }
  return {SupportConsentState::scopeInsufficient, grant};
}
