#pragma once

// Speech engines a test scripts: a recogniser whose readiness, partial and
// final results and later messages the test gives, and the text-to-speech
// families over the scripted speech handle and a fixed neural store, so a
// test sees every text (and every segment) that was spoken.

#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"
#include "core/voice_assist/tts/voice_tts_service.h"
#include "features/voice_ai/speech/stt_engine.h"
#include "tts/tts_fakes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct SttEngineScript {
  bool ready = true;
  QString notReadyMessage;   // what `prepare` answers when not ready (may be empty)
  bool throwOnListen = false;
  QString finalOnFinish;     // delivered as the final result when the input ends; none when empty
  int prepares = 0;
  int listens = 0;
  int cancels = 0;           // `stop`: ends without a result
  int finishes = 0;
  int disposed = 0;
  QStringList locales;
  SttResultListener listener;
  std::function<void(const QString&)> fail;  // a message after readiness, through the engine

  void partial(const QString& text) {
    if (listener) listener(text, false);
  }
  void final(const QString& text) {
    const SttResultListener l = listener;
    if (l) l(text, true);
  }
};

class ScriptedRecogniser final : public SttEngine {
public:
  ScriptedRecogniser(SttEngineKind kind, std::shared_ptr<SttEngineScript> script) : m_kind(kind), m_script(std::move(script)) {
    m_script->fail = [this](const QString& message) { reportError(message); };
  }
  ~ScriptedRecogniser() override {
    ++m_script->disposed;
    m_script->fail = {};
    m_script->listener = {};
  }
  SttEngineKind kind() const override { return m_kind; }
  QCoro::Task<SttReadiness> prepare(QString) override {
    ++m_script->prepares;
    co_return SttReadiness{m_script->ready, m_script->ready ? QString() : m_script->notReadyMessage};
  }
  QCoro::Task<> listen(QString locale, QStringList, SttResultListener listener) override {
    if (m_script->throwOnListen) throw std::runtime_error("the microphone is busy");
    ++m_script->listens;
    m_script->locales << locale;
    m_script->listener = std::move(listener);
    co_return;
  }
  void stop() override {
    ++m_script->cancels;
    m_script->listener = {};
  }
  void finish() override {
    ++m_script->finishes;
    if (!m_script->finalOnFinish.isEmpty()) m_script->final(m_script->finalOnFinish);
  }

private:
  SttEngineKind m_kind;
  std::shared_ptr<SttEngineScript> m_script;
};

inline std::function<std::unique_ptr<SttEngine>(SttEngineKind)> scriptedRecognisers(std::shared_ptr<SttEngineScript> script) {
  return [script](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    return std::make_unique<ScriptedRecogniser>(kind, script);
  };
}

// The voice families of a test: the system family is the real engine over
// the scripted handle (its log holds each spoken segment), the neural
// family the real engine over a fixed store, the cloud family the real one.
inline VoiceTtsService::EngineFactory scriptedVoices(std::shared_ptr<HandleScript> handle, FixedVoiceStore& store) {
  return [handle, &store](TtsEngineKind kind) -> std::unique_ptr<TtsEngine> {
    switch (kind) {
      case TtsEngineKind::system: return std::make_unique<SystemTtsEngine>(std::make_unique<ScriptedSpeechHandle>(handle));
      case TtsEngineKind::neural: return std::make_unique<NeuralTtsEngine>(store);
      case TtsEngineKind::backend: return buildTtsEngine(TtsEngineKind::backend);
    }
    return nullptr;
  };
}
