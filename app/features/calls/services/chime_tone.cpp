#include "features/calls/services/chime_tone.h"

#include "l10n/app_localizations.h"

#include <array>

namespace {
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

namespace ChimeToneL10n {

QString localizedLabel(ChimeTone tone, const AppLocalizations& texts) {
  switch (tone) {
    case ChimeTone::system:
      return texts.callToneSystemLabel();
    case ChimeTone::halvix:
      return texts.callToneHalvixLabel();
    case ChimeTone::bright:
      return texts.callToneBrightLabel();
    case ChimeTone::calm:
      break;
  }
  return texts.callToneCalmLabel();
}

QString localizedDescription(ChimeTone tone, const AppLocalizations& texts) {
  switch (tone) {
    case ChimeTone::system:
      return texts.callToneSystemDesc();
    case ChimeTone::halvix:
      return texts.callToneHalvixDesc();
    case ChimeTone::bright:
      return texts.callToneBrightDesc();
    case ChimeTone::calm:
      break;
  }
  return texts.callToneCalmDesc();
}

}  // namespace ChimeToneL10n
