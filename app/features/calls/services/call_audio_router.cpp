#include "features/calls/services/call_audio_router.h"

#include "core/runtime/service_owner.h"
#include "l10n/keys/call.h"

#include <utility>

// What the root keeps of the call audio.
class CallAudioRouterState {
public:
  AudioRoute route = AudioRoute::earpiece;
  bool manualChoice = false;
  bool defaultBlocked = false;
  bool outputMuted = false;
  bool deviceWatchActive = false;
  AudioRouteChanges changes;
  CallAudioRouter::RouteApplier applier;
};

namespace {
CallAudioRouterState& routerState() { return AppRoot::current().get<CallAudioRouterState>(); }
}  // namespace

AudioRoute CallAudioRouter::currentRoute() { return routerState().route; }
bool CallAudioRouter::manualChoice() { return routerState().manualChoice; }
bool CallAudioRouter::defaultBlocked() { return routerState().defaultBlocked; }
bool CallAudioRouter::outputMuted() { return routerState().outputMuted; }
bool CallAudioRouter::deviceWatchActive() { return routerState().deviceWatchActive; }
AudioRouteChanges& CallAudioRouter::routeChanges() { return routerState().changes; }

QCoro::Task<QList<AudioRoute>> CallAudioRouter::availableRoutes() {
  co_return QList<AudioRoute>{AudioRoute::earpiece, AudioRoute::speaker};
}

CallAudioRouter::Outputs CallAudioRouter::probeOutputs() { return {}; }

void CallAudioRouter::applyDefaultForCallType(bool video) {
  const CallAudioRouterState& state = routerState();
  if (state.manualChoice || state.defaultBlocked) return;
  const Outputs outputs = probeOutputs();
  if (outputs.wired)
    setRoute(AudioRoute::wiredHeadset);
  else if (outputs.bluetooth)
    setRoute(AudioRoute::bluetooth);
  else
    setRoute(video ? AudioRoute::speaker : AudioRoute::earpiece);
}

void CallAudioRouter::setRoute(AudioRoute route) {
  CallAudioRouterState& state = routerState();
  if (state.applier) state.applier(route);
  state.route = route;
}

void CallAudioRouter::setRouteApplier(RouteApplier applier) { routerState().applier = std::move(applier); }

void CallAudioRouter::setRouteManual(AudioRoute route) {
  routerState().manualChoice = true;
  setRoute(route);
}

void CallAudioRouter::setSpeakerManual(bool on) { setRouteManual(on ? AudioRoute::speaker : AudioRoute::earpiece); }

void CallAudioRouter::resetForNewCall() {
  CallAudioRouterState& state = routerState();
  state.manualChoice = false;
  state.defaultBlocked = false;
  state.outputMuted = false;
  startOutputDeviceWatch();
}

void CallAudioRouter::setOutputMuted(bool muted) { routerState().outputMuted = muted; }

// No output-device watch exists here.
void CallAudioRouter::startOutputDeviceWatch() {}

void CallAudioRouter::stopOutputDeviceWatch() { routerState().deviceWatchActive = false; }

QString AudioRouteL10n::localizedLabel(AudioRoute route, const AppLocalizations& texts) {
  switch (route) {
    case AudioRoute::earpiece:
      return texts.text(tx::callAudioRouteEarpiece);
    case AudioRoute::speaker:
      return texts.text(tx::callAudioRouteSpeaker);
    case AudioRoute::bluetooth:
      return texts.text(tx::callAudioRouteBluetooth);
    case AudioRoute::wiredHeadset:
      break;
  }
  return texts.text(tx::callAudioRouteWiredHeadset);
}
