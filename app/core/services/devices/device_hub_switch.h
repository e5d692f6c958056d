#pragma once

// Whether the dashboard, the device list and the device-command interpreter
// may use the device and notification hub; with it off they use MQTT only.
inline bool deviceHubEnabled = true;
