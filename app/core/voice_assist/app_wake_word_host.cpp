#include "core/voice_assist/app_wake_word_host.h"

namespace {
bool g_wakeWordHostStarted = false;
}

void AppWakeWordHost::start() { g_wakeWordHostStarted = true; }

bool AppWakeWordHost::isStarted() { return g_wakeWordHostStarted; }
