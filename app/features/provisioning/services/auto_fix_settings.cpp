/*
 * Stores a single on/off choice in the preferences under one shared key; a value that is absent
 * reads as false.
 */
#include "features/provisioning/services/auto_fix_settings.h"

#include "core/shared/services/storage/preferences.h"

#include <QString>

bool AutoFixSettings::isEnabled() {
  return Preferences::instance().getBool(QString::fromLatin1(prefsKey)).value_or(false);
}

bool AutoFixSettings::setEnabled(bool enabled) {
  return Preferences::instance().setBool(QString::fromLatin1(prefsKey), enabled);
}
