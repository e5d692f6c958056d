/*
 * Lets a test script what speech engines and stores answer, and read back what they were asked.
 * The handle and the engine keep their state in a script struct held by shared pointer, so the
 * test can still read and change it after the fake has been handed over to its owner. The store
 * has no script: its lists are public members, and the test keeps the object itself. A spoken text
 * is answered at once unless the script gives it a length or makes it wait; then a timer, a stop
 * or the test completes the answer.
 */
#pragma once

// Voices of the speech tests: a system speech handle that logs what it is
// told and takes its time on the app clock, a neural store with a fixed set
// of voices, and an engine of any family that answers as scripted.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/voice_assist/tts/engines/neural_voice_store.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "core/voice_assist/tts/speech_events/speech_event_config.h"
#include "core/voice_assist/tts/tts_engine.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct HandleScript {
  QStringList log;            // "language fa-IR", "voice Name/fa-IR", "volume 0.3", "pitch 1", "speak text", "stop", "wait"
  Millis length{0};           // how long each text takes, on the app clock
  // Read when a text ends, not when it starts, so a test may change it in between; an empty
  // optional is passed on as it is.
  std::optional<int> answer = 1;
  // Zero matches no speak, because the count is raised before the two are compared.
  int throwOnSpeak = 0;       // the n-th speak (1-based) throws once
  int speaks = 0;
  int voiceReads = 0;
  int failVoiceReads = 0;     // the first n voice reads throw
  QVariant voices = QVariant(QVariantList());
  // Set when a speak with a length begins and left in place afterwards; the next such speak
  // replaces it.
  std::optional<Completer<bool>> current;

  // Cuts just the six characters of "speak ", so a segment's own leading space stays: "speak
  // quietly" gives " quietly".
  QStringList spoken() const {
    QStringList out;
    for (const QString& line : log)
      if (line.startsWith("speak ")) out << line.mid(6);
    return out;
  }
};

class ScriptedSpeechHandle final : public SystemSpeechHandle {
public:
  explicit ScriptedSpeechHandle(std::shared_ptr<HandleScript> script) : m_script(std::move(script)) {}
  QCoro::Task<> setLanguage(QString tag) override {
    m_script->log << "language " + tag;
    co_return;
  }
  QCoro::Task<> setVoice(QVariantMap voice) override {
    m_script->log << "voice " + voice.value("name").toString() + "/" + voice.value("locale").toString();
    co_return;
  }
  QCoro::Task<> setVolume(double volume) override {
    m_script->log << "volume " + QString::number(volume);
    co_return;
  }
  QCoro::Task<> setPitch(double pitch) override {
    m_script->log << "pitch " + QString::number(pitch);
    co_return;
  }
  QCoro::Task<std::optional<int>> speak(QString text) override {
    ++m_script->speaks;
    // Thrown before the log line is written, so a broken speak raises the count but leaves no
    // "speak" entry.
    if (m_script->speaks == m_script->throwOnSpeak) throw SystemSpeechError(std::string("the voice broke"));
    m_script->log << "speak " + text;
    if (m_script->length.count() > 0) {
      Completer<bool> done;
      m_script->current = done;
      // The callback holds a copy of the completer that completes the same future, and the timer
      // lives in the coroutine's frame, so it lasts through the wait below.
      ClockTimer timer = Clock::instance().startTimer(m_script->length, false, &m_context, [done]() mutable { done.complete(true); });
      (void)co_await done.future();
    }
    // How the wait ended is dropped: a text cut short by stop gives the same scripted answer as
    // one that ran its length.
    std::optional<int> answer = m_script->answer;
    co_return answer;
  }
  QCoro::Task<> stop() override {
    m_script->log << "stop";
    if (m_script->current) m_script->current->complete(false);
    co_return;
  }
  QCoro::Task<QVariant> getVoices() override {
    ++m_script->voiceReads;
    // Failed reads count too: with failVoiceReads at 2, reads one and two throw and the third
    // returns the list.
    if (m_script->voiceReads <= m_script->failVoiceReads) throw SystemSpeechError(std::string("no voice list"));
    QVariant voices = m_script->voices;
    co_return voices;
  }
  QCoro::Task<> awaitSpeakCompletion(bool wait) override {
    m_script->log << (wait ? "wait" : "nowait");
    co_return;
  }

private:
  std::shared_ptr<HandleScript> m_script;
  QObject m_context;
};

class FixedVoiceStore final : public NeuralVoiceStore {
public:
  QStringList installed;
  QStringList spoken;  // "voice: text"
  int stops = 0;

  QCoro::Task<QStringList> listInstalledIds() override {
    QStringList ids = installed;
    co_return ids;
  }
  QCoro::Task<bool> isInstalled(QString voiceId) override { co_return installed.contains(voiceId); }
  // Does not look at the installed list, so an entry in spoken shows that the caller chose to
  // speak with that voice.
  QCoro::Task<bool> speak(QString voiceId, QString text) override {
    spoken << voiceId + ": " + text;
    co_return true;
  }
  QCoro::Task<> stop() override {
    ++stops;
    co_return;
  }
};

// An engine whose answer the test gives: at once, or when `pending` is completed.
struct EngineScript {
  QStringList said;  // "text|locale|voice"
  bool answer = false;
  // While this is set, the answer field is ignored and the result is whatever completes the
  // pending completer.
  bool waits = false;
  std::optional<Completer<bool>> pending;
  int stops = 0;
};

class ScriptedEngine final : public TtsEngine {
public:
  ScriptedEngine(TtsEngineKind kind, std::shared_ptr<EngineScript> script) : m_kind(kind), m_script(std::move(script)) {}
  TtsEngineKind kind() const override { return m_kind; }
  bool isAvailable() const override { return m_kind != TtsEngineKind::backend; }
  QCoro::Task<bool> speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId) override {
    m_script->said << text + "|" + locale.value_or("none") + "|" + voiceId.value_or("none");
    if (m_script->waits) {
      Completer<bool> done;
      m_script->pending = done;
      const bool answer = co_await done.future();
      co_return answer;
    }
    const bool answer = m_script->answer;
    co_return answer;
  }
  // Leaves a pending answer open, so the test decides how late the engine replies after a stop.
  QCoro::Task<> stop() override {
    ++m_script->stops;
    co_return;
  }
  QCoro::Task<QList<TtsVoice>> listVoices() override { co_return QList<TtsVoice>(); }
  QCoro::Task<> dispose() override { co_return; }

private:
  TtsEngineKind m_kind;
  std::shared_ptr<EngineScript> m_script;
};

inline std::function<QCoro::Task<SpeechEventConfig>()> fixedSpeechEvents(SpeechEventConfig config) {
  // The config is stored in the function object, not in the coroutine's frame, so that object must
  // outlive a call in progress.
  return [config]() -> QCoro::Task<SpeechEventConfig> { co_return config; };
}
