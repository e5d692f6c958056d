#pragma once

// How a device's reach is shown.

#include "core/shared/models/device_reach.h"

#include <QColor>
#include <QString>

class AppLocalizations;
class HalvixColors;

struct DeviceReachStyle {
  // "Online", "Local" or "Offline" in the catalogue's language.
  static QString label(DeviceReach reach, const AppLocalizations& l10n);
  // The status colour: online, warning (LAN only) or offline.
  static QColor color(DeviceReach reach, const HalvixColors& colors);
};
