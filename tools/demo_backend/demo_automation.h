#pragma once

// Schedules of the demo account: a weekly plan with one-time switchings for
// the living-room strip's first socket and a weekly key plan for the TV
// remote. Every save is kept, so a reopened page shows it.

class FakeBackend;

void addDemoAutomation(FakeBackend& backend);
