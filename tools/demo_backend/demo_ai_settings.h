#pragma once

#include "support/fake_backend.h"
#include "support/fake_hub.h"

// The AI Settings page's data: the provider catalogue, the account's two
// hosts as the page lists them, and model pulls and installs whose "HostJobProgress" steps reach the AI chat hub one by one,
// so a job card fills and the model then shows on its host.
void addAiSettingsDemo(FakeBackend& backend, FakeHub* chatHub);
