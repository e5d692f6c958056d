/*
 * Synthesises the call sounds in memory and packs them as WAV bytes. motifWav and ringbackWav each
 * fill a buffer of 16-bit samples from sums of sines, scaled to stay below full range, and hand it
 * to wav, which writes the header and then the samples in little-endian order. Nothing is kept
 * between calls, so each call computes its clip again.
 */
#include "features/calls/services/call_tone_clips.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The clamp must come before the cast, because converting a double outside the qint16 range is
// undefined. Fractions are cut towards zero.
qint16 sampleOf(double value) {
  return static_cast<qint16>(std::trunc(std::clamp(value, -32768.0, 32767.0)));
}

void putU32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}
void putU16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

}  // namespace

QByteArray CallToneClips::wav(const std::vector<qint16>& samples) {
  const auto dataSize = static_cast<quint32>(samples.size() * 2);
  QByteArray out;
  out.reserve(static_cast<qsizetype>(44 + dataSize));
  out.append("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 + dataSize - 8 = 36 + dataSize.
  putU32(out, 36 + dataSize);
  out.append("WAVE", 4);
  out.append("fmt ", 4);
  putU32(out, 16);
  putU16(out, 1);  // PCM
  putU16(out, 1);  // mono
  putU32(out, CallToneClips::sampleRate);
  putU32(out, CallToneClips::sampleRate * 2);
  putU16(out, 2);
  putU16(out, 16);
  out.append("data", 4);
  putU32(out, dataSize);
  for (qint16 s : samples) putU16(out, static_cast<quint16>(s));
  return out;
}


namespace CallToneClips {

std::pair<int, int> motifNotes(ChimeTone tone) {
  switch (tone) {
    case ChimeTone::bright:
      return {784, 1047};
    case ChimeTone::calm:
      return {523, 659};
    case ChimeTone::system:
    case ChimeTone::halvix:
      break;
  }
  return {660, 880};
}

QByteArray motifWav(ChimeTone tone) {
  constexpr int note = 2080;
  constexpr int gap = 560;
  constexpr double pi = std::numbers::pi;
  std::vector<qint16> samples(2 * note + gap, 0);
  const auto [first, second] = motifNotes(tone);
  const auto writeNote = [&](int start, double f) {
    for (int i = 0; i < note; ++i) {
      const std::size_t at = static_cast<std::size_t>(start + i);
      if (at >= samples.size()) break;
      const double t = static_cast<double>(i) / sampleRate;
      // The window is 0 at i = 0 and at i = note - 1, so a note starts and ends in silence without
      // a click.
      const double w = (1.0 - std::cos(2 * pi * i / (note - 1))) * 0.5;
      // The two sines can add up to at most 1 + 0.18, so dividing by 1.18 keeps s within -1 to 1.
      const double s = (std::sin(2 * pi * f * t) + 0.18 * std::sin(2 * pi * 2 * f * t)) / 1.18;
      samples[at] = sampleOf(s * w * 0.82 * 32767);
    }
  };
  writeNote(0, first);
  // The second note starts at 2640 and ends at 4720, exactly the buffer's length.
  writeNote(note + gap, second);
  return wav(samples);
}

QByteArray ringbackWav() {
  constexpr int count = 3200;
  constexpr int fade = 40;
  constexpr double pi = std::numbers::pi;
  std::vector<qint16> samples(count);
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    // In 0.4 s the sines run 160 and 180 whole cycles.
    double s = (std::sin(2 * pi * 400 * t) + std::sin(2 * pi * 450 * t)) / 2;
    if (i < fade)
      s *= static_cast<double>(i) / fade;
    else if (i > count - fade)
      s *= static_cast<double>(count - i) / fade;
    samples[static_cast<std::size_t>(i)] = sampleOf(s * 0.8 * 32767);
  }
  return wav(samples);
}

}  // namespace CallToneClips
