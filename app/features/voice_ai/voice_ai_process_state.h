#pragma once

// What the process keeps for the voice features: the window's voice entries and the one wake-word listener. Listed
// in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

struct AgentSpeakerState;
struct CallEntryState;
struct CloudSttSignIn;
struct HoldToTalkDevicePort;
struct RealtimeScreenSlot;
struct WakeWordHostState;
struct WindowsSpeechClaims;

class VoiceAiProcessState {
public:
  explicit VoiceAiProcessState(AppRoot::Key);
  static VoiceAiProcessState& instance();

  // The window's way to open the voice overlay, and whether it is open.
  LazyState<CallEntryState> callEntry;
  // The microphone port of this machine (tests install theirs).
  LazyState<HoldToTalkDevicePort> holdToTalkDevice;
  // The shell's way to open the realtime screen, set once at start.
  LazyState<RealtimeScreenSlot> realtimeScreen;
  // The claims of the listening engines, latest last, as the Windows side reports for the whole process.
  LazyState<WindowsSpeechClaims> windowsSpeechClaims;
  // Whether the live session's account is signed in, for the cloud family of every engine and service.
  LazyState<CloudSttSignIn> cloudSttSignedIn;
  // The shell's ways to open a conversation and to speak, set once at start.
  LazyState<AgentSpeakerState> agentSpeaker;
  // The one wake-word listener of the program and the shell's screen opener.
  LazyState<WakeWordHostState> wakeWordHost;
};
