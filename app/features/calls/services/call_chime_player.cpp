/*
 * Rings the chosen tone by handing the playback a function that builds its clip, and drops the
 * kept clip when the tone changes.
 */
#include "features/calls/services/call_chime_player.h"

#include "features/calls/services/call_tone_clips.h"

CallChimePlayer::CallChimePlayer() : m_playback(QStringLiteral("callChime"), 1.0, {repeatEvery}) {}

QByteArray CallChimePlayer::buildMotifWav(ChimeTone tone) { return CallToneClips::motifWav(tone); }

void CallChimePlayer::setTone(ChimeTone tone) {
  if (tone == m_tone) return;
  m_tone = tone;
  m_playback.dropClip();
}

void CallChimePlayer::start() {
  const ChimeTone tone = m_tone;
  // The builder holds its own copy of the tone, so it needs nothing from this object.
  m_playback.start([tone] { return buildMotifWav(tone); });
}

void CallChimePlayer::stop() { m_playback.stop(); }

void CallChimePlayer::preview() { m_playback.playOnce(QStringLiteral("callChimePreview"), buildMotifWav(m_tone)); }

void CallChimePlayer::dispose() { m_playback.dispose(); }
