#pragma once

#include "support/fake_backend.h"

// The reminders page's five reminders (three ahead, two past, one of those
// processed), kept in memory: what the client adds, edits or deletes stays
// for the rest of the run.
void addDemoReminders(FakeBackend& backend);
