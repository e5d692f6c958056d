#pragma once

// Puts the voice assistant in place at start-up: the bar's hold-to-talk and
// the call manager's way to the assistant's voice conversation.
// The wake-word host starts on its own (`AppWakeWordHost::start`).

namespace VoiceAssistantSetup {
void install();
}
