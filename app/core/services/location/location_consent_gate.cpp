#include "core/services/location/location_consent_gate.h"

#include "core/shared/services/storage/preferences.h"

bool LocationConsentGate::isOn() { return Preferences::instance().getBool(QString::fromLatin1(preferenceKey)).value_or(false); }

void LocationConsentGate::setOn(bool on) { (void)Preferences::instance().setBool(QString::fromLatin1(preferenceKey), on); }
