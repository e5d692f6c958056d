/*
 * Maps each tone to its stored name and back, and to the label and description shown in the
 * pickers. Each switch leaves its last tone to the return after it, so every path gives a text.
 */
#include "features/calls/services/chime_tone.h"

#include "l10n/keys/call.h"

#include <array>

namespace {
// Reading a name back searches this list alone: a tone left out could be written but never
// recognised again.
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
  // Comparing with chimeToneName keeps both directions in step. The match is exact: "bright" finds
  // its tone, while "Bright" or an empty text finds none.
  for (ChimeTone tone : tones)
    if (chimeToneName(tone) == name) return tone;
  return std::nullopt;
}

namespace ChimeToneL10n {

QString localizedLabel(ChimeTone tone, const AppLocalizations& texts) {
  switch (tone) {
    case ChimeTone::system:
      return texts.text(tx::callToneSystemLabel);
    case ChimeTone::halvix:
      return texts.text(tx::callToneHalvixLabel);
    case ChimeTone::bright:
      return texts.text(tx::callToneBrightLabel);
    case ChimeTone::calm:
      break;
  }
  return texts.text(tx::callToneCalmLabel);
}

QString localizedDescription(ChimeTone tone, const AppLocalizations& texts) {
  switch (tone) {
    case ChimeTone::system:
      return texts.text(tx::callToneSystemDesc);
    case ChimeTone::halvix:
      return texts.text(tx::callToneHalvixDesc);
    case ChimeTone::bright:
      return texts.text(tx::callToneBrightDesc);
    case ChimeTone::calm:
      break;
  }
  return texts.text(tx::callToneCalmDesc);
}

}  // namespace ChimeToneL10n
