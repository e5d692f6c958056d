#pragma once

// What the process keeps for the voice features: the window's voice entries and the one wake-word listener. Listed
// in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class VoiceAiProcessState {
public:
  explicit VoiceAiProcessState(AppRoot::Key);
  static VoiceAiProcessState& instance();

  // The window's way to open the voice overlay, and whether it is open.
  KeptState callEntry;
  // The microphone port of this machine (tests install theirs).
  KeptState holdToTalkDevice;
  // The shell's way to open the realtime screen, set once at start.
  KeptState realtimeScreen;
  // The claims of the listening engines, latest last, as the Windows side reports for the whole process.
  KeptState windowsSpeechClaims;
  // Whether someone is signed in, for the cloud family of every engine and service.
  bool cloudSttSignedIn = false;
  // The shell's ways to open a conversation and to speak, set once at start.
  KeptState agentSpeaker;
  // The one wake-word listener of the program and the shell's screen opener.
  KeptState wakeWordHost;
};
