/*
 * Keeps m_muted as a copy of the stored mute switch, read at start() and again at each resume();
 * an unset switch counts as not muted, and resume() does nothing before start().
 */
#include "features/voice_ai/wake/app_wake_word_listener.h"

#include "core/shared/services/storage/preferences.h"

bool AppWakeWordListener::mutedByUser() {
  return Preferences::instance().getBool(QString::fromLatin1(mutePreference)).value_or(false);
}

QCoro::Task<> AppWakeWordListener::start() {
  if (m_started) co_return;
  m_started = true;
  m_muted = mutedByUser();
}

QCoro::Task<> AppWakeWordListener::resume() {
  if (!m_started) co_return;
  m_muted = mutedByUser();
}
