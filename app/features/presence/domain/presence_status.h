#pragma once

// Where background location and push notifications stand, read from the
// system's permissions. A query that fails gives `unknown`.

#include <qcoro/qcorotask.h>

enum class PresenceLocationStatus { unknown, always, whileInUse, denied, deniedForever, disabled };
enum class PresencePushStatus { unknown, granted, denied, deniedForever };

namespace PresenceStatus {
QCoro::Task<PresenceLocationStatus> resolveLocation();
QCoro::Task<PresencePushStatus> resolvePush();
}  // namespace PresenceStatus
