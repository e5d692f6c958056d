#pragma once

// Demo answers for the device health page and the hub switcher: two
// locations (one with an offline device that needs attention), an auto-heal
// switch that one device refuses, and an own hub beside a shared one.

class FakeBackend;

void addDeviceHealthDemo(FakeBackend& backend);
