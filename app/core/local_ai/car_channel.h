#pragma once

// The application's side of the car head-unit channel "halvix/car". No native
// side calls it on the desktop.
inline constexpr const char* carChannelName = "halvix/car";
void registerCarChannel();
bool carChannelRegistered();
