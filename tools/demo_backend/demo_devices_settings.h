#pragma once

// Demo answers for the sessions page and the configuration page: four
// signed-in sessions (this computer's, a phone's, a hub's and a web sign-in
// without an id) that can be signed out one by one while signing out all
// others is refused for a new device, and the device families the
// configuration page lists beyond the dashboard's.

class FakeBackend;

void addDevicesSettingsDemo(FakeBackend& backend);
