#include "features/calls/services/call_ringtone_settings.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"

// The run's choice, which the root keeps.
class CallRingtoneState {
public:
  ChimeTone tone = ChimeTone::halvix;
  bool loaded = false;
};

namespace {
CallRingtoneState& state() { return AppRoot::current().get<CallRingtoneState>(); }
}  // namespace

ChimeTone CallRingtoneSettings::load() {
  CallRingtoneState& s = state();
  if (s.loaded) return s.tone;
  try {
    const QString stored = Preferences::instance().getString(QString::fromLatin1(key)).value_or(QString());
    const std::optional<ChimeTone> tone = chimeToneFromName(stored);
    s.tone = tone && *tone != ChimeTone::halvix ? *tone : ChimeTone::halvix;
  } catch (...) {
    // An unreadable choice rings the default for the rest of the run.
    s.tone = ChimeTone::halvix;
  }
  s.loaded = true;
  return s.tone;
}

void CallRingtoneSettings::setTone(ChimeTone tone) {
  CallRingtoneState& s = state();
  s.tone = tone;
  s.loaded = true;
  try {
    (void)Preferences::instance().setString(QString::fromLatin1(key), chimeToneName(tone));
  } catch (...) {
    // The choice stays in memory for this run.
  }
}
