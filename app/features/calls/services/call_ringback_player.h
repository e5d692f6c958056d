#pragma once

// The ringback the caller hears while the call is out: two 0.4 s bursts 0.6 s
// apart in every 3 s, at a lower volume than the chime.

#include "features/calls/services/call_tone_playback.h"

class CallRingbackPlayer {
public:
  CallRingbackPlayer();
  void start();
  void stop();
  void dispose();
  bool isPlaying() const { return m_playback.isPlaying(); }

private:
  CallTonePlayback m_playback;
};
