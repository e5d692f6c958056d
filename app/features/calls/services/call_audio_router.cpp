/*
 * Keeps one audio route for the whole app in a state object held by the app root, and lets each
 * call decide when that route may be changed. Automatic and manual choices both end in
 * CallAudioRouter::setRoute(); a manual one also sets a flag on the call that turns later
 * automatic ones away.
 */
#include "features/calls/services/call_audio_router.h"

#include "core/runtime/service_owner.h"
#include "l10n/keys/call.h"

#include <utility>

// What the root keeps of the call audio: the route, its changes and what applies it.
class CallAudioRouterState {
public:
  AudioRoute route = AudioRoute::earpiece;
  AudioRouteChanges changes;
  CallAudioRouter::RouteApplier applier;
};

namespace {
CallAudioRouterState& routerState() { return AppRoot::current().get<CallAudioRouterState>(); }
}  // namespace

AudioRoute CallAudioRouter::currentRoute() { return routerState().route; }
AudioRouteChanges& CallAudioRouter::routeChanges() { return routerState().changes; }

QCoro::Task<QList<AudioRoute>> CallAudioRouter::availableRoutes() {
  co_return QList<AudioRoute>{AudioRoute::earpiece, AudioRoute::speaker};
}

CallAudioRouter::Outputs CallAudioRouter::probeOutputs() { return {}; }

void CallAudioRouter::setRoute(AudioRoute route) {
  CallAudioRouterState& state = routerState();
  // Applying comes before recording, so currentRoute() still gives the earlier route if the
  // applier throws. routeChanges() stays silent here, as the change was asked for.
  if (state.applier) state.applier(route);
  state.route = route;
}

void CallAudioRouter::setRouteApplier(RouteApplier applier) { routerState().applier = std::move(applier); }

// With both outputs present the wired one wins. probeOutputs() reports neither here, so a video
// call gets the speaker and a voice call the earpiece.
void CallAudioRoute::applyDefault(bool video) {
  if (m_manualChoice) return;
  const CallAudioRouter::Outputs outputs = CallAudioRouter::probeOutputs();
  if (outputs.wired)
    CallAudioRouter::setRoute(AudioRoute::wiredHeadset);
  else if (outputs.bluetooth)
    CallAudioRouter::setRoute(AudioRoute::bluetooth);
  else
    CallAudioRouter::setRoute(video ? AudioRoute::speaker : AudioRoute::earpiece);
}

void CallAudioRoute::setRouteManual(AudioRoute route) {
  // Set before the route is applied, so the choice counts even when the applier throws.
  m_manualChoice = true;
  CallAudioRouter::setRoute(route);
}

void CallAudioRoute::setSpeakerManual(bool on) { setRouteManual(on ? AudioRoute::speaker : AudioRoute::earpiece); }

// Only the call's own flags are copied; the route itself is app-wide and already carries over.
void CallAudioRoute::continueFrom(const CallAudioRoute& other) {
  m_manualChoice = other.m_manualChoice;
  m_outputMuted = other.m_outputMuted;
}

QString AudioRouteL10n::localizedLabel(AudioRoute route, const AppLocalizations& texts) {
  switch (route) {
    case AudioRoute::earpiece:
      return texts.text(tx::callAudioRouteEarpiece);
    case AudioRoute::speaker:
      return texts.text(tx::callAudioRouteSpeaker);
    case AudioRoute::bluetooth:
      return texts.text(tx::callAudioRouteBluetooth);
    // Leaves the switch for the final return, which gives the function a result on every path.
    case AudioRoute::wiredHeadset:
      break;
  }
  return texts.text(tx::callAudioRouteWiredHeadset);
}
