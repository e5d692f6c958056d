#pragma once

// The application's end of the native input injector, over the method
// channel "com.halvix.halvix/remote_control". Injected input acts on the
// whole desktop, so there is no shared instance: the remote-control service
// owns the only one and calls it only while the user lets the peer control.

#include "core/services/remote_control/remote_control_event.h"
#include "platform/method_channel.h"

#include <qcoro/qcorotask.h>

class RemoteInputInjector {
public:
  static constexpr const char* channelName = "com.halvix.halvix/remote_control";

  RemoteInputInjector() : m_channel(QString::fromLatin1(channelName)) {}

  // The native side's answer; false without one or on a platform error.
  QCoro::Task<bool> ensureReady();
  // Passes an input-plane event on; a platform error or a missing native
  // side loses the event.
  QCoro::Task<> inject(RemoteControlEvent event);

private:
  MethodChannel m_channel;
};
