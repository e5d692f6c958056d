#pragma once

// The managed-AI credit balance as the credit gate, the credits pill and
// the usage screens read it, whether any cloud AI is open to the user, and
// the texts counts are shown in.

#include "core/services/ai_platform/ai_platform_models.h"
#include "core/services/ai_platform/ai_provider_models.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AiPlatformCreditsApi {
public:
  // The provider service's balance, else the platform's own; none when both
  // fail. Never throws.
  static QCoro::Task<std::optional<AiPlatformCredits>> getCredits();
};

// What one availability check found; a check whose request failed could
// not tell.
enum class AvailabilityProbe { available, unavailable, unchecked };

class AiCloudAvailability {
public:
  using ConfigFetch = std::function<QCoro::Task<AiProviderConfig>()>;
  using CreditsFetch = std::function<QCoro::Task<AiCredits>()>;

  // An own cloud key, or managed credit left (or unlimited). A check whose
  // request fails counts as no.
  static QCoro::Task<bool> hasCloud();
  // The provider configuration holds an own key. Never throws.
  static QCoro::Task<AvailabilityProbe> probeByoCloudKey(ConfigFetch getConfig = ConfigFetch());
  // Managed credits are unlimited or some are left. Never throws.
  static QCoro::Task<AvailabilityProbe> probeManagedCredits(CreditsFetch getCredits = CreditsFetch());
  static QCoro::Task<bool> hasByoCloudKey(ConfigFetch getConfig = ConfigFetch());
  static QCoro::Task<bool> hasManagedCredits(CreditsFetch getCredits = CreditsFetch());
};

// Grouped digits below 10,000 ("9,999"), compact from there ("10K") in the
// conventions of `localeName`.
QString formatCreditsCompact(const QString& localeName, qint64 count);
// Grouped in the conventions of `localeName` (language, script and country
// joined by "_"); `groupDigits` when the locale has no number format.
QString formatUsageCount(const QString& localeName, qint64 count);
// "," before every three digits from the right, "-" before a negative count.
QString groupDigits(qint64 count);
