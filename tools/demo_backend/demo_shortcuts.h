#pragma once

class FakeBackend;

// The demo account's devices, so a shortcut can switch a demo socket.
void installDemoShortcutDevices(FakeBackend& backend);
