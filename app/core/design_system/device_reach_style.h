#pragma once

// How a device's reach is shown.

#include "core/shared/models/device_reach.h"

#include <QString>

class AppLocalizations;

struct DeviceReachStyle {
  // "Online", "Local" or "Offline" in the catalogue's language.
  static QString label(DeviceReach reach, const AppLocalizations& l10n);
};
