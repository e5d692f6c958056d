#pragma once

#include "platform/backend_client.h"

#include <qcoro/qcorotask.h>

// Acknowledges direct messages that arrive as pushes. The direct-message hub
// is not part of this build yet, so no acknowledgement can be sent.
class DmsNotificationService {
public:
  static QCoro::Task<> handleRemoteMessage(const RemoteMessage& message);
};
