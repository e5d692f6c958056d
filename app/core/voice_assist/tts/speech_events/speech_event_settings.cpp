/*
 * Keeps one configuration as JSON text in the preferences, with a copy in process-wide state. The
 * first load fills that copy and later loads are answered from it, while a save replaces it, so
 * the next load sees the new value without reading the store.
 */
#include "core/voice_assist/tts/speech_events/speech_event_settings.h"

#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/voice_assist_process_state.h"

#include <QDebug>

#include <exception>
#include <optional>

namespace {

std::optional<SpeechEventConfig>& cached() {
  return VoiceAssistProcessState::instance().speechEventSettings.get();
}

// Missing, blank or unparsable text and thrown standard exceptions all end in the default
// configuration, so load still has a value to keep.
SpeechEventConfig readStored() {
  try {
    const QString stored =
        Preferences::instance().getString(QString::fromLatin1(SpeechEventSettings::preferenceKey)).value_or(QString());
    if (stored.trimmed().isEmpty()) return SpeechEventConfig();
    const auto json = OrderedJsonIo::parse(stored.toUtf8());
    if (!json) return SpeechEventConfig();
    return SpeechEventConfig::fromJson(*json);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[SpeechEventSettings] load failed:" << e.what();
    return SpeechEventConfig();
  }
}

}  // namespace

QCoro::Task<SpeechEventConfig> SpeechEventSettings::load() {
  if (!cached()) cached() = readStored();
  SpeechEventConfig out = *cached();
  co_return out;
}

QCoro::Task<> SpeechEventSettings::save(SpeechEventConfig config) {
  cached() = config;
  const QString text = QString::fromUtf8(OrderedJsonIo::toBytes(config.toJson()));
  // On failure the kept copy already holds the new settings, which stay in force until the process
  // ends.
  if (!Preferences::instance().setString(QString::fromLatin1(preferenceKey), text)) {
    throw SpeechEventSettingsError("the speech-event settings could not be stored");
  }
  co_return;
}
