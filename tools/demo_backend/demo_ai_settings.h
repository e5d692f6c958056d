#pragma once

#include "demo_plan.h"
#include "support/fake_backend.h"
#include "support/fake_hub.h"

// The AI Settings page's data: the provider catalogue, the account's two
// hosts as the page lists them, and model pulls and installs whose "HostJobProgress" steps reach the AI chat hub one by one,
// so a job card fills and the model then shows on its host; the credits with
// their packs, a pound and a dollar wallet of `userId`, a voice profile on
// the account's computers, one AI shared with the account and one provider
// cooling down.
void addAiSettingsDemo(FakeBackend& backend, FakeHub* chatHub, const QString& userId, DemoPlanRef plan);
