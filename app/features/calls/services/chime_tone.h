#pragma once

// The ring and notification tones, stored by name.

#include <QString>

#include <optional>

enum class ChimeTone { system, halvix, bright, calm };

QString chimeToneName(ChimeTone tone);
// None for a name that is no tone.
std::optional<ChimeTone> chimeToneFromName(const QString& name);

class AppLocalizations;

// The tone's texts in the settings' pickers.
namespace ChimeToneL10n {
QString localizedLabel(ChimeTone tone, const AppLocalizations& texts);
QString localizedDescription(ChimeTone tone, const AppLocalizations& texts);
}  // namespace ChimeToneL10n
