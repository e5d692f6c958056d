#pragma once

// The process's one audio output: call tones, clips and the far side of a
// call are mixed by one audiomixer and pass the echo probe that the
// microphone's echo canceller listens to before they reach the speakers.
// With the setting "callCapture" = "test" the mix ends in a level meter and
// a fakesink (no sound server needed). The mixer runs live on the clock
// between sounds, so an input joins at the mixer's present moment. While only clips
// play (tones, chimes) it mixes in 50 ms blocks; a live input (a call's far
// side) turns it to 20 ms blocks until the last live one leaves. With no input
// left the output stops a moment later (what it still holds is heard out) and
// lets the device go; the next input starts it again.
//
// Owned by the AppRoot; inputs hold it (shared), so it outlives the last of
// them. All methods run on the UI thread.

#include <QString>

#include <chrono>
#include <memory>

typedef struct _GstElement GstElement;

class AudioOutputMixer {
public:
  ~AudioOutputMixer();
  AudioOutputMixer(const AudioOutputMixer&) = delete;
  AudioOutputMixer& operator=(const AudioOutputMixer&) = delete;

  // The process's mixer, started on first use; null when GStreamer or the
  // audio output cannot start.
  static std::shared_ptr<AudioOutputMixer> shared();

  // The name of the echo probe every sound passes before the speakers.
  static QString echoProbeName();
  // The format the sounds are mixed in (raw caps): an input that comes in
  // it needs no conversion on the way.
  static const char* mixFormat();
  static constexpr int mixRate = 48000;
  static constexpr int mixChannels = 2;  // 16-bit samples

  // Adds `branch` (a bin with one unlinked src pad, which the mixer takes)
  // as an input. A branch whose time starts at 0 (a clip) is shifted to the
  // mixer's present; a live one that stamps its buffers with the mixer's
  // clock as they arrive is not (`shift` false). False, and the branch
  // freed, when it cannot be linked.
  bool addInput(GstElement* branch, bool shift = true);
  // Stops an input and takes it out; an input still pushing is cut.
  void removeInput(GstElement* branch);
  // Whether the mixer has taken in everything of `branch` up to its end
  // (true for one that is not an input).
  bool drained(GstElement* branch) const;
  int inputs() const;
  // The length of the blocks the output mixes in now.
  std::chrono::milliseconds block() const;
  // Whether the output is open: from the first input until a moment after
  // the last one left.
  bool running() const;
  // With the test sink: the loudness of the output's latest 50 ms (dBFS,
  // the louder channel), -200 before any. Always -200 on a real output.
  double outputLevelDb() const;

private:
  AudioOutputMixer() = default;
  struct Native;
  std::unique_ptr<Native> m_native;
};
