#pragma once

// What the user reads about an app action, in their language: the name of
// the setting it switches, and the sentence saying it was done.

#include "core/voice_assist/voice_command_matcher.h"
#include "l10n/app_localizations.h"

#include <QJsonObject>
#include <QString>

namespace ActionTexts {

// The name of the switch `key` of "toggle_setting" ("Notifications").
QString settingLabel(const AppLocalizations& t, const QString& key);
// The value of "toggle_setting"'s "value", a boolean or its text.
bool settingValue(const QJsonObject& args);
// What a performed command did ("Notifications turned off.", "Done.").
QString done(const AppLocalizations& t, const VoiceCommand& command);

}  // namespace ActionTexts
