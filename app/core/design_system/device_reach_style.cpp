/*
 * Turns a device's reach into the word and the colour shown for it. Both switches go without a
 * default, and the return after each treats a value outside the enumerators as offline, so it
 * doesn't read as reachable.
 */
#include "core/design_system/device_reach_style.h"

#include "core/design_system/halvix_tokens.h"
#include "l10n/keys/devices.h"

QString DeviceReachStyle::label(DeviceReach reach, const AppLocalizations& l10n) {
  switch (reach) {
    case DeviceReach::cloud: return l10n.text(tx::devicesStatusOnline);
    case DeviceReach::local: return l10n.text(tx::devicesStatusLocal);
    case DeviceReach::offline: return l10n.text(tx::devicesStatusOffline);
  }
  return l10n.text(tx::devicesStatusOffline);
}

QColor DeviceReachStyle::color(DeviceReach reach, const HalvixColors& colors) {
  switch (reach) {
    case DeviceReach::cloud: return colors.online;
    case DeviceReach::local: return colors.warning;
    case DeviceReach::offline: return colors.offline;
  }
  return colors.offline;
}
