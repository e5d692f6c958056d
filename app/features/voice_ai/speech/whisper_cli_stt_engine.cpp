/*
 * Records the microphone into a WAV file and has an external program turn it into text. The caller
 * runs prepare first, which stores the program and model paths, then listen, then either finish
 * for a transcript or stop to drop the take. Two flags tell recording from transcribing, and
 * listen refuses to start while either is set. The coroutines share a State with the engine,
 * through which they learn after a wait that the engine is gone.
 */
#include "features/voice_ai/speech/whisper_cli_stt_engine.h"

#include "core/design_system/halvix_texts.h"
#include "core/runtime/async.h"
#include "core/runtime/child_process.h"
#include "core/services/voice/take_folder.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"
#include "l10n/keys/whisper.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <algorithm>
#include <stdexcept>

// Held by shared pointer: a coroutine's own copy outlives the engine, whose destructor turns
// `alive` false.
struct WhisperCliSttEngine::State {
  std::optional<QString> wav;
  QString program;
  QString model;
  SttResultListener listener;
  qint64 startedMs = 0;
  bool alive = true;
};

namespace {

TakeFolder recordings() { return TakeFolder(VoiceRecorderService::clipFolder(), {QStringLiteral("whisper_cli_")}); }

// Empty when the file cannot be opened, so the caller can go on to its next source. The file is
// closed first because Windows does not remove one that is open.
QString readAndRemove(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  file.close();
  QFile::remove(path);
  return text;
}

}  // namespace

WhisperCliSttEngine::WhisperCliSttEngine(std::unique_ptr<AudioRecorder> recorder)
    : m_recorder(recorder ? std::move(recorder) : createGstreamerRecorder()), m_state(std::make_shared<State>()) {}

WhisperCliSttEngine::~WhisperCliSttEngine() {
  m_state->alive = false;
  stop();
}

// Segments with the texts " Hello" and " there" give "Hello there": no separator is added, and
// only the ends are trimmed. An object without "transcription" gives an empty text, which sends
// transcribe on to the text file.
QString WhisperCliSttEngine::parseWhisperJson(const QString& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return text.trimmed();
  const QJsonObject root = doc.object();
  if (!root.contains(QStringLiteral("transcription"))) return {};
  const QJsonValue segments = root.value(QStringLiteral("transcription"));
  if (!segments.isArray()) return text.trimmed();
  QString joined;
  for (const QJsonValue& segment : segments.toArray()) {
    const QJsonValue words = segment.toObject().value(QStringLiteral("text"));
    if (segment.isObject() && words.isString()) joined += words.toString();
  }
  return joined.trimmed();
}

QCoro::Task<SttReadiness> WhisperCliSttEngine::prepare(QString) {
  const auto state = m_state;
  const WhisperCliStatus status = co_await WhisperCliSetup::readStatus();
  if (!state->alive) co_return SttReadiness{};
  if (!status.complete()) co_return SttReadiness{false, HalvixTexts::current().text(tx::whisperCliNotConfigured)};
  if (!WhisperCliSetup::programStillVerified(*status.binaryPath))
    co_return SttReadiness{false, HalvixTexts::current().text(tx::whisperCliProgramChanged)};
  state->program = *status.binaryPath;
  state->model = *status.modelPath;
  const bool allowed = co_await m_recorder->hasPermission();
  if (!state->alive) co_return SttReadiness{};
  if (!allowed) co_return SttReadiness{false, HalvixTexts::current().text(tx::whisperCliMicrophoneDenied)};
  co_return SttReadiness{true, QString()};
}

// The locale and the phrases are not used: the program is told to detect the language itself.
QCoro::Task<> WhisperCliSttEngine::listen(QString, QStringList, SttResultListener listener) {
  if (m_recording || m_transcribing) throw std::runtime_error("whisper-cli is busy with the last recording");
  const auto state = m_state;
  const TakeFolder folder = recordings();
  const std::optional<QString> wav = folder.createTake(QStringLiteral("whisper_cli_"), QStringLiteral(".wav"));
  if (!wav) throw std::runtime_error(HalvixTexts::current().text(tx::whisperCliRecordingFailed, folder.path()).toStdString());
  state->wav = wav;
  state->listener = std::move(listener);
  // Set before the wait, so that a second listen is refused and a stop takes effect while the
  // recorder is still starting.
  m_recording = true;
  try {
    const VoiceRecordingSettings settings;
    co_await m_recorder->start(*wav, settings);
  } catch (const std::exception& e) {
    // With the engine gone its members must not be touched, so the recorder's own error passes on
    // as it is.
    if (!state->alive) throw;
    m_recording = false;
    m_lastError = HalvixTexts::current().text(tx::whisperCliRecordingFailed, QString::fromUtf8(e.what()));
    removeRecording();
    throw std::runtime_error(m_lastError.toStdString());
  }
  state->startedMs = Clock::instance().monotonicMs();
}

void WhisperCliSttEngine::removeRecording() {
  // For a take named a.wav the program's outputs are a.wav.json and a.wav.txt. Emptying `wav` in
  // the same step makes a second call do nothing.
  if (const std::optional<QString> wav = std::exchange(m_state->wav, std::nullopt)) {
    for (const QString& path : {*wav, *wav + QStringLiteral(".json"), *wav + QStringLiteral(".txt")}) QFile::remove(path);
  }
}

void WhisperCliSttEngine::stop() {
  if (!m_recording) return;
  m_recording = false;
  m_state->listener = {};
  AudioRecorder* recorder = m_recorder.get();
  fireAndForget([](AudioRecorder* r) -> QCoro::Task<> { (void)co_await r->stop(); }(recorder), QStringLiteral("whisperCli.cancel"));
  removeRecording();
}

void WhisperCliSttEngine::finish() {
  if (!m_recording || m_transcribing) return;
  // transcribe runs at once up to its first wait, so m_recording is already false when this
  // returns and a second finish does nothing.
  fireAndForget(transcribe(), QStringLiteral("whisperCli.transcribe"));
}

QCoro::Task<> WhisperCliSttEngine::transcribe() {
  const auto state = m_state;
  m_recording = false;
  m_transcribing = true;
  std::optional<QString> answered;
  try {
    answered = co_await m_recorder->stop();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[WhisperCliSttEngine] recorder.stop failed:" << e.what();
  }
  if (!state->alive) co_return;
  // When the recorder fails to stop or names no file, the path chosen in listen is used.
  const QString wav = answered.value_or(state->wav.value_or(QString()));
  const qint64 recordedMs = Clock::instance().monotonicMs() - state->startedMs;
  // A 10 s recording gives 40 s, so the least limit of 60 s holds; a 30 s recording gets 120 s.
  const Millis limit = std::max(kLeastTimeLimit, Millis(4 * recordedMs));
  std::optional<QString> transcript;
  if (state->program.isEmpty() || state->model.isEmpty() || !QFile::exists(state->program)) {
    m_lastError = HalvixTexts::current().text(tx::whisperCliSetupIncomplete);
  } else if (!WhisperCliSetup::programStillVerified(state->program)) {
    m_lastError = HalvixTexts::current().text(tx::whisperCliProgramChanged);
  } else {
    ChildProcess child;
    // The private recordings folder: nothing another user put there is loaded.
    child.setWorkingDirectory(VoiceRecorderService::clipFolder());
    const QStringList argv{state->program, QStringLiteral("-m"), state->model, QStringLiteral("-f"), wav,
                           QStringLiteral("-otxt"), QStringLiteral("-oj"), QStringLiteral("-nt"), QStringLiteral("-l"),
                           QStringLiteral("auto")};
    const bool started = co_await child.startAsync(argv);
    if (!state->alive) co_return;
    if (!started) {
      m_lastError = HalvixTexts::current().text(tx::whisperCliTranscriptionFailed, child.errorString());
    } else {
      // Whichever comes first decides: the process ending gives true, the deadline false.
      // `context` is declared after `child`, so it is destroyed first and cuts the connection
      // before the process object goes.
      Completer<bool> ended;
      QObject context;
      QObject::connect(&child.process(), &QProcess::finished, &context, [ended]() mutable { ended.complete(true); });
      ClockTimer deadline = Clock::instance().startTimer(limit, false, &context, [ended]() mutable { ended.complete(false); });
      const bool finished = co_await ended.future();
      if (!state->alive) co_return;
      if (!finished) {
        co_await child.stopAsync();
        if (!state->alive) co_return;
        m_lastError = HalvixTexts::current().text(tx::whisperCliTranscriptionFailed, 
            HalvixTexts::current().text(tx::whisperCliTimedOut, QString::number(limit.count() / 1000)));
      } else if (child.process().exitStatus() != QProcess::NormalExit || child.process().exitCode() != 0) {
        const QString stderrText = QString::fromUtf8(child.readAllStandardError()).trimmed();
        m_lastError = HalvixTexts::current().text(tx::whisperCliExited, child.process().exitCode(), stderrText);
      } else {
        const QString printed = QString::fromUtf8(child.readAllStandardOutput());
        // The JSON file is preferred, then the text file, then what the program printed. If all
        // three are empty, the empty text still counts as a transcript and is delivered as final.
        QString text = WhisperCliSttEngine::parseWhisperJson(readAndRemove(wav + QStringLiteral(".json")));
        if (text.isEmpty()) text = readAndRemove(wav + QStringLiteral(".txt")).trimmed();
        if (text.isEmpty()) text = printed.trimmed();
        transcript = text;
      }
    }
  }
  if (!m_lastError.isEmpty() && !transcript) qDebug().noquote() << "[WhisperCliSttEngine] transcribe failed:" << m_lastError;
  // The engine is made idle, the listener taken out and the files removed before anyone is told,
  // because the listener may call listen again at once. Otherwise that call would be refused as
  // busy, or its new take and listener would be cleared here.
  m_transcribing = false;
  const SttResultListener listener = std::exchange(state->listener, {});
  removeRecording();
  if (transcript) {
    m_lastError.clear();
    if (listener) listener(*transcript, true);
  } else if (!m_lastError.isEmpty()) {
    reportError(m_lastError);
  }
}
