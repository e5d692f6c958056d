#include "core/services/calls/call_audio_router.h"

#include "core/runtime/service_owner.h"

// What the root keeps of the call audio.
class CallAudioRouterState {
public:
  bool outputMuted = false;
};

namespace {
CallAudioRouterState& routerState() { return AppRoot::current().get<CallAudioRouterState>(); }
}  // namespace

bool CallAudioRouter::outputMuted() { return routerState().outputMuted; }

void CallAudioRouter::setOutputMuted(bool muted) { routerState().outputMuted = muted; }
