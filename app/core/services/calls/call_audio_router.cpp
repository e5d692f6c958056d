/*
 * Keeps one mute flag, one route and one optional applier in a state object fetched from the
 * current app root on each call, so the static functions hold nothing themselves.
 */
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

AudioRoute CallAudioRouter::currentRoute() { return routerState().route; }

void CallAudioRouter::setRouteApplier(RouteApplier applier) { routerState().applier = std::move(applier); }

void CallAudioRouter::setRoute(AudioRoute route) {
  CallAudioRouterState& state = routerState();
  // The applier runs before the route is stored: when it throws, currentRoute() still answers the
  // old route.
  if (state.applier) state.applier(route);
  state.route = route;
}
