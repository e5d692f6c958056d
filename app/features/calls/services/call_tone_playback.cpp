#include "features/calls/services/call_tone_playback.h"

#include "core/observability/app_errors.h"

CallTonePlayback::CallTonePlayback(QString playerId, double volume, std::vector<Millis> gaps)
    : m_playerId(std::move(playerId)), m_volume(volume), m_gaps(std::move(gaps)) {}

CallTonePlayback::~CallTonePlayback() { dispose(); }

bool CallTonePlayback::ensurePlayer(const QString& id) {
  if (m_player) return true;
  try {
    m_player = AudioClipPlayers::create(id);
    if (m_player) m_player->setVolume(m_volume);
  } catch (...) {
    // No player: the tone is simply not heard.
    m_player.reset();
  }
  return m_player != nullptr;
}

void CallTonePlayback::start(const std::function<QByteArray()>& clip) {
  if (m_playing) return;
  m_playing = true;
  if (!ensurePlayer(m_playerId)) return;
  try {
    if (m_clip.isEmpty()) m_clip = clip();
  } catch (...) {
    // No clip: the tone is simply not heard.
    return;
  }
  try {
    m_player->loop(m_clip, m_gaps);
  } catch (...) {
    // Not heard; the call rings on without it.
  }
}

void CallTonePlayback::stop() {
  if (!m_playing) return;
  m_playing = false;
  if (!m_player) return;
  try {
    m_player->stop();
  } catch (...) {
    // Stopping a player that failed leaves nothing playing.
  }
}

void CallTonePlayback::playOnce(const QString& playerId, const QByteArray& wav) {
  if (!ensurePlayer(playerId)) return;
  try {
    m_player->stop();
    m_player->play(wav);
  } catch (...) {
    // A preview that cannot play is not heard.
  }
}

void CallTonePlayback::dispose() {
  stop();
  if (m_player) {
    try {
      m_player->release();
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("call_tone_playback.dispose"));
      // Released either way.
    }
  }
  m_player.reset();
  m_clip.clear();
}
