#pragma once

// The call audio's output state for the whole app: whether the call's sound
// output is muted. The call manager reads it before it rings back. The app
// root keeps it.

class CallAudioRouter {
public:
  static bool outputMuted();
  static void setOutputMuted(bool muted);
};
