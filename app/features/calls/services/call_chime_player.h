#pragma once

// The incoming-call chime: the tone's motif every 1.59 s while a call rings.
// The call manager keeps one; the ringtone settings keep their own for the
// preview.

#include "features/calls/services/call_tone_playback.h"
#include "features/calls/services/chime_tone.h"

#include <QByteArray>

class CallChimePlayer {
public:
  static constexpr Millis repeatEvery{1590};

  CallChimePlayer();

  ChimeTone tone() const { return m_tone; }
  // Another tone drops the kept clip; the same tone keeps it.
  void setTone(ChimeTone tone);
  void start();
  void stop();
  // The motif once, whether or not the chime rings.
  void preview();
  void dispose();
  bool isPlaying() const { return m_playback.isPlaying(); }
  bool hasKeptClip() const { return !m_playback.clip().isEmpty(); }

  static QByteArray buildMotifWav(ChimeTone tone);

private:
  ChimeTone m_tone = ChimeTone::halvix;
  CallTonePlayback m_playback;
};
