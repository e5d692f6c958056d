#pragma once

// Records one short voice clip into a private WAV file (16,000 Hz, one
// channel) and hands it back as base64, deleting the file on every path.
// The screen that speaks to the assistant owns one.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AudioLevelStream;

enum class VoiceEncoding { wav, aacLc };

// Plain capture: no gain, echo or noise processing in either form.
struct VoiceRecordingSettings {
  int sampleRate = 16000;
  int channels = 1;
  VoiceEncoding encoding = VoiceEncoding::wav;
  // Bits per second of the compressed form.
  int bitRate = 0;

  // Voice notes: AAC-LC at 128 kbit/s, 44.1 kHz, two channels, in MP4.
  static VoiceRecordingSettings aacLc() { return {44100, 2, VoiceEncoding::aacLc, 128000}; }
};

// The platform's audio recorder.
class AudioRecorder {
public:
  // How often the level of a running recording is read.
  static constexpr Millis levelInterval{60};

  virtual ~AudioRecorder() = default;
  // Whether the microphone may be used.
  virtual QCoro::Task<bool> hasPermission() = 0;
  // Starts writing a file at `path` (which exists, empty) in the settings'
  // form. Throws on failure.
  virtual QCoro::Task<> start(QString path, VoiceRecordingSettings settings) = 0;
  // Stops and finishes the file; the path written, when the recorder knows it.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  // The input level (RMS in dBFS, every `levelInterval`) while recording;
  // none when the recorder measures none.
  virtual AudioLevelStream* levelStream() { return nullptr; }
};

// GStreamer: the default audio source, or `sourceDescription` (a launch
// line of a source element, e.g. "audiotestsrc is-live=true"). Without a
// microphone (and no source given), permission is refused.
std::unique_ptr<AudioRecorder> createGstreamerRecorder(QString sourceDescription = {});

class VoiceRecorderService {
public:
  // The platform recorder by default.
  explicit VoiceRecorderService(std::unique_ptr<AudioRecorder> recorder = {});
  ~VoiceRecorderService();
  VoiceRecorderService(const VoiceRecorderService&) = delete;
  VoiceRecorderService& operator=(const VoiceRecorderService&) = delete;

  bool isRecording() const { return m_recording; }
  // The private folder that clips are written into (0700; a folder that
  // cannot be narrowed to this user is refused).
  static QString clipFolder();

  QCoro::Task<bool> startRecording();
  QCoro::Task<std::optional<QString>> stopRecordingAndEncode();
  QCoro::Task<> cancelRecording();
  // Releases the recorder; a clip still recording is dropped.
  void dispose();

  // Waits for a clip file that the recorder finishes late: three looks, 120 ms apart.
  static constexpr Millis lateFileWait{120};
  static constexpr int lateFileLooks = 3;

private:
  void removeClip();

  std::unique_ptr<AudioRecorder> m_recorder;
  bool m_recording = false;
  std::optional<QString> m_path;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // Start, stop and cancel take turns.
  AsyncMutex m_turns;
};
