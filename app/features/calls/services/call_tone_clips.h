#pragma once

// The call tones, synthesised as 8 kHz mono 16-bit PCM in a RIFF/WAVE clip:
// no sound file ships with the app.

#include "features/calls/services/chime_tone.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace CallToneClips {
constexpr int sampleRate = 8000;
// The samples in a canonical 44-byte RIFF/WAVE header: PCM, mono, 8 kHz, 16-bit.
QByteArray wav(const std::vector<qint16>& samples);
// The two notes of a tone's motif, in Hz (`system` sounds like `halvix`).
std::pair<int, int> motifNotes(ChimeTone tone);
// Two Hann-windowed notes of 0.26 s with 0.07 s of silence between them.
QByteArray motifWav(ChimeTone tone);
// 0.4 s of 400 Hz and 450 Hz together, faded over 5 ms at both ends.
QByteArray ringbackWav();
}  // namespace CallToneClips
