#pragma once

// The application's side of the car head-unit channel "halvix/car". No car
// integration exists on the desktop: registering adds no handler to the
// channel registry (so the channel reads as having no native side) and
// answers false.
inline constexpr const char* carChannelName = "halvix/car";
bool registerCarChannel();
bool carChannelRegistered();
