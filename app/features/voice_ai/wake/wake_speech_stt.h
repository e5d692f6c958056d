#pragma once

// The wake-word listener's ears: a speech service of its own, kept to the
// engines that hear on this computer (never the cloud family, whatever the
// user's order).

#include "core/voice_assist/wake/app_wake_word_listener.h"

#include <memory>

class VoiceSttService;

std::unique_ptr<WakeSpeech> createWakeSpeech(std::unique_ptr<VoiceSttService> stt = nullptr);
