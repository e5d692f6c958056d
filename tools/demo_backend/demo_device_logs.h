#pragma once

// The histories of the demo account's devices: its smoke detector, covers
// and voice hub, a week of temperature readings every five minutes with two
// silences, and the hubs' raw log with readings and infrared sends.

class FakeBackend;

void addDemoDeviceLogs(FakeBackend& backend);
