/*
 * Passes start, stop and dispose on to one CallTonePlayback, which is handed a callback for the
 * ringback clip at each start.
 */
#include "features/calls/services/call_ringback_player.h"

#include "features/calls/services/call_tone_clips.h"

CallRingbackPlayer::CallRingbackPlayer()
    : m_playback(QStringLiteral("callRingback"), 0.45, {Millis(600), Millis(2400)}) {}

void CallRingbackPlayer::start() { m_playback.start([] { return CallToneClips::ringbackWav(); }); }

void CallRingbackPlayer::stop() { m_playback.stop(); }

void CallRingbackPlayer::dispose() { m_playback.dispose(); }
