#pragma once

// Speech to text on the backend: the microphone is recorded into a private
// WAV file, which is posted to the backend when the input ends; its
// transcript is one final result. Usable only while someone is signed in:
// signed out, no recorder is made. The recording is deleted once it was
// sent or dropped.

#include "features/voice_ai/speech/stt_engine.h"

#include "core/runtime/clock.h"
#include "core/services/voice/voice_recorder_service.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class BackendCloudSttEngine final : public SttEngine {
public:
  using RecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;

  static constexpr Millis kRequestLimit{std::chrono::seconds(60)};
  static constexpr const char* kPath = "/Speech/azure/stt";

  // The platform recorder when no factory is given.
  explicit BackendCloudSttEngine(RecorderFactory makeRecorder = {});
  ~BackendCloudSttEngine() override;

  SttEngineKind kind() const override { return SttEngineKind::backendCloud; }
  QCoro::Task<SttReadiness> prepare(QString localeId) override;
  // Throws while a recording or an upload is under way, or when not ready.
  QCoro::Task<> listen(QString localeId, QStringList phrases, SttResultListener listener) override;
  // Drops the recording; nothing is delivered.
  void stop() override;
  // Ends the recording and sends it; the final result follows.
  void finish() override;

  bool hasRecorder() const { return m_recorder != nullptr; }
  bool isRecording() const { return m_recording; }
  bool isTranscribing() const { return m_transcribing; }
  // The last failure's words, for the owner to show (empty when none).
  const QString& lastError() const { return m_lastError; }

  // Whether a session token is stored; the answer is kept for the process
  // and read by `signedIn` (false when reading fails).
  static QCoro::Task<bool> refreshSignedIn();
  static bool signedIn();

  // Posts `wav` and answers the transcript. Throws std::runtime_error with
  // the words for the user: signed out, still refused after one refresh,
  // another status, or an answer of another shape; a transport failure or
  // the deadline passes on as HttpTransportError.
  static QCoro::Task<QString> transcribeWavBytes(QByteArray wav);
  // The trimmed transcript of the answer: "data"."text", "data"."Text",
  // then "text", "Text", the first that is a text. Throws otherwise.
  static QString parseTranscript(const QByteArray& body);

private:
  QCoro::Task<> transcribe();
  QCoro::Task<> dropRecording();

  struct State;
  RecorderFactory m_makeRecorder;
  std::shared_ptr<AudioRecorder> m_recorder;
  std::shared_ptr<State> m_state;
  bool m_ready = false;
  bool m_recording = false;
  bool m_transcribing = false;
  QString m_lastError;
};
