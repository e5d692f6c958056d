#pragma once

// What the process keeps for the voice assistant: this computer's speech settings, microphone switch and speech
// set-up. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/voice_assist/hold_to_talk_controller.h"
#include "core/voice_assist/tts/speech_events/speech_event_config.h"

struct NavigationPrefState;
struct WakeWordMuteState;
struct WhisperSetupState;

class VoiceAssistProcessState {
public:
  explicit VoiceAssistProcessState(AppRoot::Key);
  static VoiceAssistProcessState& instance();

  // Every speaking part reads the same settings, and a save is seen by all of them at once.
  LazyState<std::optional<SpeechEventConfig>> speechEventSettings;
  // The program and model are this computer's, so one set-up runs at a time for all accounts.
  LazyState<WhisperSetupState> whisperSetup;
  // The microphone switch is this computer's, not an account's.
  LazyState<WakeWordMuteState> wakeWordMute;
  // How hold-to-talk controllers are made (tests install theirs).
  LazyState<HoldToTalkController::Factory> holdToTalkFactory;
  // A choice of this computer, kept in its preferences for every account.
  LazyState<NavigationPrefState> aiChatNavigation;
};
