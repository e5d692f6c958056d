#pragma once

// What a console screen may read for its tier, and the grant that decides it.

#include "features/support_console/domain/support_grant.h"

#include <QString>

#include <optional>

// What a screen reads: t0 and t1 are a company's structure and
// configuration, t2 a customer's own data, t3 acting for the customer,
// internal the support team's own records. Only t2 and t3 need consent.
enum class SupportTier { t0, t1, t2, t3, internal };

enum class SupportConsentState { notRequired, none, active, scopeInsufficient, authorityNotDelegated, unknown };

struct SupportConsent {
  SupportConsentState state = SupportConsentState::unknown;
  std::optional<SupportGrant> grant;  // set for active, scopeInsufficient and authorityNotDelegated

  static SupportConsent notRequired() { return {SupportConsentState::notRequired, std::nullopt}; }

  // A user consent. `grant` is the selected one, if any; an unread list
  // (`grantsLoaded` false) cannot say whether anyone agreed.
  static SupportConsent resolve(const QString& capability, const std::optional<SupportGrant>& grant, bool grantsLoaded,
                                SupportTier tier);
  // A company consent for one delegated authority.
  static SupportConsent resolveCompany(const QString& authority, const std::optional<SupportGrant>& grant,
                                       bool grantsLoaded);
};
