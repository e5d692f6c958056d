/*
 * Asks the permission service where location and push stand and maps its answers to the statuses
 * the presence section shows. Both functions are coroutines that turn a failed query into
 * `unknown`, so a caller can await them one after the other without a `try` of its own.
 */
#include "features/presence/domain/presence_status.h"

#include "core/observability/app_errors.h"
#include "platform/permission_service.h"

#include <optional>

namespace PresenceStatus {

QCoro::Task<PresenceLocationStatus> resolveLocation() {
  try {
    PermissionService& permissions = PermissionService::instance();
    const bool running = co_await permissions.isLocationServiceEnabled();
    // The service switch comes before the permission: with location turned off the result is
    // `disabled`, even where the permission itself is `always`.
    if (!running) co_return PresenceLocationStatus::disabled;
    const SystemLocationPermission permission = co_await permissions.locationPermission();
    switch (permission) {
      case SystemLocationPermission::always: co_return PresenceLocationStatus::always;
      case SystemLocationPermission::whileInUse: co_return PresenceLocationStatus::whileInUse;
      case SystemLocationPermission::deniedForever: co_return PresenceLocationStatus::deniedForever;
      // Leaves the switch for the `denied` return below it, where a value without a case of its
      // own ends up too.
      case SystemLocationPermission::denied: break;
    }
    co_return PresenceLocationStatus::denied;
  } catch (const PermissionUnknown&) {
    // The platform cannot tell: the row says so with "—".
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("presence.location_status"));
  }
  // Reached from both handlers; only the second one reports an error first.
  co_return PresenceLocationStatus::unknown;
}

QCoro::Task<PresencePushStatus> resolvePush() {
  try {
    const std::optional<SystemNotificationPermission> permission =
        co_await PermissionService::instance().knownNotificationPermission();
    // The platform cannot tell: the row says so with "—".
    if (!permission) co_return PresencePushStatus::unknown;
    if (*permission == SystemNotificationPermission::granted) co_return PresencePushStatus::granted;
    if (*permission == SystemNotificationPermission::permanentlyDenied) co_return PresencePushStatus::deniedForever;
    co_return PresencePushStatus::denied;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("presence.push_status"));
  }
  co_return PresencePushStatus::unknown;
}

}  // namespace PresenceStatus
