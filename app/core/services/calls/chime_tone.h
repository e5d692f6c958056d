#pragma once

// The ring and notification tones, stored by name.

#include <QString>

#include <optional>

enum class ChimeTone { system, halvix, bright, calm };

QString chimeToneName(ChimeTone tone);
// None for a name that is no tone.
std::optional<ChimeTone> chimeToneFromName(const QString& name);
