#pragma once

// Demo answers for adding a device: the registration (a repeated one keeps
// its device), the device groups with the five default rooms, the delete
// routes a cancelled set-up calls, and the sockets a new strip is given.

class FakeBackend;

void addAddDeviceDemo(FakeBackend& backend);
