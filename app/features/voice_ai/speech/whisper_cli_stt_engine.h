#pragma once

// Speech to text through whisper.cpp's command-line program: the microphone
// is recorded into a private WAV file, whisper-cli transcribes it when the
// input ends, and the transcript is one final result. The program runs from
// an argument list in the private recordings folder, only while it is the
// build verified at set-up, and no longer than its time limit (the longer of
// 60 s and four times the recording), after which it is killed and the
// engine is idle again.

#include "features/voice_ai/speech/stt_engine.h"

#include "core/runtime/clock.h"

#include <QJsonDocument>
#include <QString>

#include <chrono>
#include <memory>

#include "core/services/voice/voice_recorder_service.h"

class WhisperCliSttEngine final : public SttEngine {
public:
  static constexpr Millis kLeastTimeLimit{std::chrono::seconds(60)};

  // The platform recorder when none is given.
  explicit WhisperCliSttEngine(std::unique_ptr<AudioRecorder> recorder = {});
  ~WhisperCliSttEngine() override;

  SttEngineKind kind() const override { return SttEngineKind::whisperCli; }
  QCoro::Task<SttReadiness> prepare(QString localeId) override;
  // Throws while a recording or a transcription is under way.
  QCoro::Task<> listen(QString localeId, QStringList phrases, SttResultListener listener) override;
  // Drops the recording; nothing is delivered.
  void stop() override;
  // Ends the recording and transcribes it; the final result follows.
  void finish() override;

  bool isRecording() const { return m_recording; }
  bool isTranscribing() const { return m_transcribing; }
  // The last failure's words, for the owner to show (empty when none).
  const QString& lastError() const { return m_lastError; }

  // The transcript of whisper-cli's JSON: the segments' texts joined as
  // they are, trimmed; the whole text, trimmed, when it is not that shape.
  static QString parseWhisperJson(const QString& text);

private:
  QCoro::Task<> transcribe();
  void removeRecording();

  struct State;
  std::unique_ptr<AudioRecorder> m_recorder;
  std::shared_ptr<State> m_state;
  bool m_recording = false;
  bool m_transcribing = false;
  QString m_lastError;
};
