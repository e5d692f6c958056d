#pragma once

// The call audio's output state for the whole app: whether the call's sound
// output is muted, and the output route of voice conversations. The call
// manager reads the mute before it rings back. The app root keeps it.

#include <functional>

enum class AudioRoute { earpiece, speaker };

class CallAudioRouter {
public:
  static bool outputMuted();
  static void setOutputMuted(bool muted);

  // Applies the output route where the platform has one to apply; a desktop
  // plays through its one output, so it completes at once. May throw.
  static void setRoute(AudioRoute route);
  static AudioRoute currentRoute();
  // What applies a route (tests install one that fails); null puts the
  // desktop's back.
  using RouteApplier = std::function<void(AudioRoute route)>;
  static void setRouteApplier(RouteApplier applier);
};
