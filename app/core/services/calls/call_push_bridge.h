#pragma once

#include "platform/backend_client.h"

#include <qcoro/qcorotask.h>

// Keeps a call invitation that arrived by push for the next start.
class CallPushBridge {
public:
  static constexpr const char* pendingKey = "halvix:call:pending";
  static QCoro::Task<> handleBackgroundMessage(const RemoteMessage& message);
};
