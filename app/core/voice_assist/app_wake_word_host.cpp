#include "core/voice_assist/app_wake_word_host.h"

#include "core/runtime/service_owner.h"

// What start-up asked of the host this run.
class AppWakeWordHostState {
public:
  bool startAsked = false;
};

void AppWakeWordHost::start() { AppRoot::current().get<AppWakeWordHostState>().startAsked = true; }

bool AppWakeWordHost::wasStartAsked() { return AppRoot::current().get<AppWakeWordHostState>().startAsked; }
