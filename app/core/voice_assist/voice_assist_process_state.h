#pragma once

// What the process keeps for the voice assistant: this computer's speech settings, microphone switch and speech
// set-up. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class VoiceAssistProcessState {
public:
  explicit VoiceAssistProcessState(AppRoot::Key);
  static VoiceAssistProcessState& instance();

  // Every speaking part reads the same settings, and a save is seen by all of them at once.
  KeptState speechEventSettings;
  // The program and model are this computer's, so one set-up runs at a time for all accounts.
  KeptState whisperSetup;
  // The microphone switch is this computer's, not an account's.
  KeptState wakeWordMute;
  // How hold-to-talk controllers are made (tests install theirs).
  KeptState holdToTalkFactory;
  // A choice of this computer, kept in its preferences for every account.
  KeptState aiChatNavigation;
};
