/*
 * Turns tones into their stored names and back, with chimeToneName as the one source of the
 * spelling.
 */
#include "core/services/calls/chime_tone.h"

#include <array>

namespace {
// The reverse lookup walks this list, so a tone left out of it could be written but not read back.
constexpr std::array<ChimeTone, 4> tones{ChimeTone::system, ChimeTone::halvix, ChimeTone::bright, ChimeTone::calm};
}  // namespace

QString chimeToneName(ChimeTone tone) {
  switch (tone) {
    case ChimeTone::system:
      return QStringLiteral("system");
    case ChimeTone::halvix:
      return QStringLiteral("halvix");
    case ChimeTone::bright:
      return QStringLiteral("bright");
    case ChimeTone::calm:
      break;
  }
  return QStringLiteral("calm");
}

std::optional<ChimeTone> chimeToneFromName(const QString& name) {
  for (ChimeTone tone : tones)
    if (chimeToneName(tone) == name) return tone;
  return std::nullopt;
}
