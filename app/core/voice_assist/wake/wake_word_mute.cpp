/*
 * Keeps the wake word's mute switch in memory and mirrors it to the preferences. The state lives
 * in the process-wide voice assist state, so callers of muted() share one notifier.
 */
#include "core/voice_assist/wake/wake_word_mute.h"

#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/voice_assist_process_state.h"

#include <QDebug>

#include <exception>

struct WakeWordMuteState {
  ValueNotifier<bool> muted{true};
  bool loaded = false;
};

namespace {

WakeWordMuteState& muteState() { return VoiceAssistProcessState::instance().wakeWordMute.get(); }

}  // namespace

ValueNotifier<bool>& WakeWordMute::muted() { return muteState().muted; }

QCoro::Task<bool> WakeWordMute::load() {
  WakeWordMuteState& s = muteState();
  if (!s.loaded) {
    bool value = true;
    try {
      // A failed read leaves `value` true and still counts as loaded, so it is not tried again.
      value = Preferences::instance().getBool(QString::fromLatin1(preference)).value_or(true);
    } catch (const std::exception& e) {
      qDebug().noquote() << "[WakeWordMute] reading failed:" << e.what();
    }
    s.muted.setValue(value);
    s.loaded = true;
  }
  co_return s.muted.value();
}

QCoro::Task<bool> WakeWordMute::setMuted(bool value) {
  WakeWordMuteState& s = muteState();
  s.muted.setValue(value);
  // Keeps a later load() from replacing this choice with the stored one.
  s.loaded = true;
  try {
    Preferences::instance().setBool(QString::fromLatin1(preference), value);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[WakeWordMute] writing failed:" << e.what();
  }
  co_return value;
}

QCoro::Task<bool> WakeWordMute::toggle() {
  // Loading first makes the flip start from the stored value: a stored false becomes true, not the
  // opposite of the initial true.
  const bool current = co_await load();
  const bool next = !current;
  co_return co_await setMuted(next);
}
