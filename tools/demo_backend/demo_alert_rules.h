#pragma once

// Alert rules of the demo account: the hallway smoke detector, the kitchen
// gas detector, the living-room sensor and the kitchen voice hub, some stored
// in Pascal case as an older backend wrote them. Every upsert is kept, so a
// reopened screen shows it; the hub's say command is accepted.

class FakeBackend;

void addDemoAlertRules(FakeBackend& backend);
