#pragma once

// Alert rules of the demo account: the hallway smoke detector, the kitchen
// gas detector and the living-room sensor, some stored in Pascal case as an
// older backend wrote them. Every upsert is kept, so a reopened screen shows it.

class FakeBackend;

void addDemoAlertRules(FakeBackend& backend);
