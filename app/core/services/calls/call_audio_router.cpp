#include "core/services/calls/call_audio_router.h"

#include "core/runtime/service_owner.h"

#include <utility>

// What the root keeps of the call audio.
class CallAudioRouterState {
public:
  bool outputMuted = false;
  AudioRoute route = AudioRoute::speaker;
  CallAudioRouter::RouteApplier applier;
};

namespace {
CallAudioRouterState& routerState() { return AppRoot::current().get<CallAudioRouterState>(); }
}  // namespace

bool CallAudioRouter::outputMuted() { return routerState().outputMuted; }

void CallAudioRouter::setOutputMuted(bool muted) { routerState().outputMuted = muted; }

AudioRoute CallAudioRouter::route() { return routerState().route; }

void CallAudioRouter::setRouteApplier(RouteApplier applier) { routerState().applier = std::move(applier); }

QCoro::Task<> CallAudioRouter::setRoute(AudioRoute route) {
  const RouteApplier applier = routerState().applier;
  if (applier) co_await applier(route);
  if (AppRoot::currentOrNull()) routerState().route = route;
}
