#pragma once

// Puts the voice assistant in place at start-up: the bar's hold-to-talk
// and the wake-word host with the agent speaker and announcements.

namespace VoiceAssistantSetup {
void install();
}
