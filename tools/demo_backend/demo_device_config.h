#pragma once

// Demo answers for the device page's setting cards: firmware versions and a
// small image to update to, and the stores the cards save into.

class FakeBackend;

void addDeviceConfigDemo(FakeBackend& backend);
