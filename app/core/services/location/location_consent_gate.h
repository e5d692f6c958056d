#pragma once

// This computer's consent to location tracking. The privacy screens own the
// switch; the tracker only reads it.

#include <QString>

class LocationConsentGate {
public:
  static constexpr const char* preferenceKey = "location_tracking_consent";
  // The stored consent; false when never given.
  static bool isOn();
  static void setOn(bool on);
};
