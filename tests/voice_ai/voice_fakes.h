#pragma once

// Scripted speech parts for the conversation tests: recognisers whose
// readiness and results the test decides, a voice that logs what it says,
// a recorder that writes a window of a chosen size, and a player.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/voice/voice_recorder_service.h"
#include "features/voice_ai/speech/stt_engine.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "core/voice_assist/tts/voice_tts_service.h"
#include "core/voice_assist/wake/app_wake_word_listener.h"
#include "platform/media_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Ears for the wake-word listener that never get ready: the tests of the
// host and the speaker hear nothing from the room.
class DeafWakeSpeech final : public WakeSpeech {
public:
  QCoro::Task<bool> ensureReady() override { co_return false; }
  QCoro::Task<> listen(FinalListener) override { co_return; }
  QCoro::Task<> stop() override { co_return; }
};

struct SttScript {
  std::map<SttEngineKind, bool> ready{{SttEngineKind::system, true}};
  std::map<SttEngineKind, int> prepares;
  bool failListen = false;
  int listens = 0;
  int stops = 0;
  int finishes = 0;
  QStringList locales;
  SttResultListener listener;

  // The user said `text` (a final result).
  void say(const QString& text) {
    if (listener) {
      auto l = listener;
      l(text, true);
    }
  }
  void partial(const QString& text) {
    if (listener) listener(text, false);
  }
};

class ScriptedSttEngine final : public SttEngine {
public:
  ScriptedSttEngine(SttEngineKind kind, std::shared_ptr<SttScript> script) : m_kind(kind), m_script(std::move(script)) {}
  SttEngineKind kind() const override { return m_kind; }
  QCoro::Task<SttReadiness> prepare(QString) override {
    ++m_script->prepares[m_kind];
    const bool ok = m_script->ready.count(m_kind) && m_script->ready.at(m_kind);
    co_return SttReadiness{ok, ok ? QString() : QStringLiteral("not here")};
  }
  QCoro::Task<> listen(QString locale, QStringList, SttResultListener listener) override {
    if (m_script->failListen) throw std::runtime_error("device busy");
    ++m_script->listens;
    m_script->locales << locale;
    m_script->listener = std::move(listener);
    co_return;
  }
  void stop() override {
    ++m_script->stops;
    m_script->listener = {};
  }
  // The input ends; what the user said still arrives through `say`.
  void finish() override { ++m_script->finishes; }

private:
  SttEngineKind m_kind;
  std::shared_ptr<SttScript> m_script;
};

inline std::unique_ptr<VoiceSttService> scriptedStt(std::shared_ptr<SttScript> script) {
  return std::make_unique<VoiceSttService>([script](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    return std::make_unique<ScriptedSttEngine>(kind, script);
  });
}

struct TtsScript {
  QStringList said;
  QStringList languages;
  Millis length{0};  // how long each text takes, on the app clock
  bool refuse = false;
  int stops = 0;
  std::optional<Completer<bool>> current;
};

// The platform's voice of a test: it records what it is asked to say.
class ScriptedTtsEngine final : public TtsEngine {
public:
  explicit ScriptedTtsEngine(std::shared_ptr<TtsScript> script) : m_script(std::move(script)) {}
  TtsEngineKind kind() const override { return TtsEngineKind::system; }
  bool isAvailable() const override { return true; }
  QCoro::Task<bool> speak(QString text, std::optional<QString> locale, std::optional<QString>) override {
    if (m_script->refuse) co_return false;
    m_script->said << text;
    m_script->languages << locale.value_or(QString());
    if (m_script->length.count() == 0) co_return true;
    Completer<bool> done;
    m_script->current = done;
    ClockTimer timer = Clock::instance().startTimer(m_script->length, false, &m_context, [done]() mutable { done.complete(true); });
    const bool whole = co_await done.future();
    co_return whole;
  }
  QCoro::Task<> stop() override {
    ++m_script->stops;
    if (m_script->current) m_script->current->complete(false);
    co_return;
  }
  QCoro::Task<QList<TtsVoice>> listVoices() override { co_return QList<TtsVoice>(); }
  QCoro::Task<> dispose() override { co_await stop(); }

private:
  std::shared_ptr<TtsScript> m_script;
  QObject m_context;
};

// A platform voice handle of a test: what it is asked to say goes to the
// script, in the language it was last set to.
class ScriptedVoiceHandle final : public SystemSpeechHandle {
public:
  explicit ScriptedVoiceHandle(std::shared_ptr<TtsScript> script) : m_script(std::move(script)) {}
  QCoro::Task<> setLanguage(QString tag) override {
    m_language = tag;
    co_return;
  }
  QCoro::Task<> setVoice(QVariantMap) override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> setPitch(double) override { co_return; }
  QCoro::Task<std::optional<int>> speak(QString text) override {
    if (m_script->refuse) co_return std::optional<int>(0);
    m_script->said << text;
    m_script->languages << m_language;
    if (m_script->length.count() > 0) {
      Completer<bool> done;
      m_script->current = done;
      ClockTimer timer = Clock::instance().startTimer(m_script->length, false, &m_context, [done]() mutable { done.complete(true); });
      (void)co_await done.future();
    }
    co_return std::optional<int>(1);
  }
  QCoro::Task<> stop() override {
    ++m_script->stops;
    if (m_script->current) m_script->current->complete(false);
    co_return;
  }
  QCoro::Task<QVariant> getVoices() override { co_return QVariant(QVariantList()); }
  QCoro::Task<> awaitSpeakCompletion(bool) override { co_return; }

private:
  std::shared_ptr<TtsScript> m_script;
  QString m_language;
  QObject m_context;
};

inline std::unique_ptr<SystemSpeechHandle> scriptedVoice(std::shared_ptr<TtsScript> script) {
  return std::make_unique<ScriptedVoiceHandle>(std::move(script));
}

// Every family speaks through the script; the speech events are off, so it
// hears each text as written.
inline std::unique_ptr<VoiceTtsService> scriptedTts(std::shared_ptr<TtsScript> script) {
  return std::make_unique<VoiceTtsService>(
      [script](TtsEngineKind) -> std::unique_ptr<TtsEngine> { return std::make_unique<ScriptedTtsEngine>(script); },
      []() -> QCoro::Task<SpeechEventConfig> { co_return SpeechEventConfig().copyWith({.enabled = false}); });
}

// At the end of a test: no voice file is left in the recorder's folder,
// and the folder, while it exists, is open to its owner only.
inline void expectNoVoiceFilesLeft() {
  const QDir folder(VoiceRecorderService::clipFolder());
  if (!folder.exists()) return;
  const QStringList left = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
  const auto perms = QFileInfo(folder.path()).permissions();
  EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ExeOther))
      << "the voice folder is the user's own";
}

struct RecorderScript {
  bool permission = true;
  qint64 windowBytes = 8000;  // what each window holds
  int starts = 0;
  int stops = 0;
  // Whether every clip file was readable by its owner only while it existed.
  bool allPrivate = true;
};

class ScriptedRecorder final : public AudioRecorder {
public:
  explicit ScriptedRecorder(std::shared_ptr<RecorderScript> script) : m_script(std::move(script)) {}
  QCoro::Task<bool> hasPermission() override { co_return bool(m_script->permission); }
  QCoro::Task<> start(QString path, VoiceRecordingSettings) override {
    ++m_script->starts;
    m_path = path;
    const auto perms = QFileInfo(path).permissions();
    if (perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) m_script->allPrivate = false;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    ++m_script->stops;
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
      QByteArray bytes("RIFF");
      bytes.append(QByteArray(std::max<qint64>(0, m_script->windowBytes - 4), 'a'));
      file.write(bytes.left(m_script->windowBytes));
    }
    co_return std::optional<QString>(m_path);
  }

private:
  std::shared_ptr<RecorderScript> m_script;
  QString m_path;
};

struct PlayerScript {
  QList<QByteArray> played;  // the bytes of each file played
  bool allPrivate = true;
  QStringList files;
  Millis length{0};
};

class ScriptedPlayer final : public MediaPlayer {
public:
  explicit ScriptedPlayer(std::shared_ptr<PlayerScript> script) : m_script(std::move(script)) {}
  void play(const QUrl& source) override {
    const QString path = source.toLocalFile();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) m_script->played << file.readAll();
    if (QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) m_script->allPrivate = false;
    m_script->files << path;
    m_state = State::playing;
    Q_EMIT stateChanged();
    m_timer = Clock::instance().startTimer(m_script->length, false, this, [this] {
      m_state = State::stopped;
      Q_EMIT stateChanged();
      Q_EMIT finished();
    });
  }
  void pause() override {
    if (m_state != State::playing) return;
    m_timer.cancel();
    m_state = State::paused;
    Q_EMIT stateChanged();
  }
  void seek(Millis) override {}
  void setVolume(double) override {}
  State state() const override { return m_state; }
  Millis position() const override { return Millis(0); }
  Millis duration() const override { return Millis(0); }

private:
  std::shared_ptr<PlayerScript> m_script;
  State m_state = State::stopped;
  ClockTimer m_timer;
};
