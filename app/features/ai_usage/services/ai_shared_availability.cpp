/*
 * Fetches the shares offered to the user and turns the answer into a three-way probe, a yes or no,
 * or the id of one share. Each asynchronous question makes its own fetch, through the caller's
 * function or, when that is empty, the provider API.
 */
#include "features/ai_usage/services/ai_shared_availability.h"

#include "core/services/ai_platform/ai_provider_api.h"

#include <exception>
#include <utility>

namespace {

AiSharedAvailability::SharesFetch orDefault(AiSharedAvailability::SharesFetch fetch) {
  if (fetch) return fetch;
  return [] { return AiProviderApi::sharedWithMe(); };
}

}  // namespace

QCoro::Task<AvailabilityProbe> AiSharedAvailability::probeIncomingShare(SharesFetch getShares) {
  // Held in a local so that the function object lives until the task it made has finished.
  const SharesFetch fetch = orDefault(std::move(getShares));
  try {
    const QList<SharedProvider> shares = co_await fetch();
    co_return shares.isEmpty() ? AvailabilityProbe::unavailable : AvailabilityProbe::available;
  } catch (const std::exception&) {
    co_return AvailabilityProbe::unchecked;
  }
}

// Folds unchecked into false; a caller that must tell a failed fetch from an empty list needs the
// probe itself.
QCoro::Task<bool> AiSharedAvailability::hasIncomingShare(SharesFetch getShares) {
  const AvailabilityProbe probe = co_await probeIncomingShare(std::move(getShares));
  co_return probe == AvailabilityProbe::available;
}

std::optional<QString> AiSharedAvailability::preferredOf(const QList<SharedProvider>& shares) {
  if (shares.isEmpty()) return std::nullopt;
  for (const SharedProvider& s : shares)
    if (s.kind == QLatin1String("host") && s.online) return s.id;
  return shares.first().id;
}

QCoro::Task<std::optional<QString>> AiSharedAvailability::preferredIncomingShareId(SharesFetch getShares) {
  const SharesFetch fetch = orDefault(std::move(getShares));
  try {
    const QList<SharedProvider> shares = co_await fetch();
    co_return preferredOf(shares);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}
