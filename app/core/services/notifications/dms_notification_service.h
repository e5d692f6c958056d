#pragma once

#include "platform/backend_client.h"

#include <qcoro/qcorotask.h>

// Acknowledges delivery of direct messages that arrive as pushes, over the
// direct-message hub when it is connected; nothing is queued otherwise.
class DmsNotificationService {
public:
  // Never throws.
  static QCoro::Task<> handleRemoteMessage(const RemoteMessage& message);
};
