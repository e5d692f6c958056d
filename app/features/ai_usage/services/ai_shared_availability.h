#pragma once

// Whether another user shares an AI with the signed-in user, and which of
// those shares to take first.

#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_provider_models.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AiSharedAvailability {
public:
  using SharesFetch = std::function<QCoro::Task<QList<SharedProvider>>()>;

  // Never throws.
  static QCoro::Task<AvailabilityProbe> probeIncomingShare(SharesFetch getShares = SharesFetch());
  static QCoro::Task<bool> hasIncomingShare(SharesFetch getShares = SharesFetch());
  // The first online host share, else the first share; none without one or on failure.
  static QCoro::Task<std::optional<QString>> preferredIncomingShareId(SharesFetch getShares = SharesFetch());
  static std::optional<QString> preferredOf(const QList<SharedProvider>& shares);
};
