#pragma once

// The on-device neural voices, and the cloud voices, which never speak here.

#include "core/voice_assist/tts/engines/neural_voice_store.h"
#include "core/voice_assist/tts/tts_engine.h"

class NeuralTtsEngine final : public TtsEngine {
public:
  // The process-wide store (looked up at each use, so the engine may outlive
  // it at shutdown), or a given one.
  NeuralTtsEngine() = default;
  explicit NeuralTtsEngine(NeuralVoiceStore& store) : m_given(&store) {}

  TtsEngineKind kind() const override { return TtsEngineKind::neural; }
  bool isAvailable() const override { return true; }
  // Without a voice id: the first installed voice of the locale's language.
  QCoro::Task<bool> speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId) override;
  // Stops the neural speech that plays, whoever started it.
  QCoro::Task<> stop() override;
  QCoro::Task<QList<TtsVoice>> listVoices() override;
  QCoro::Task<> dispose() override;

private:
  NeuralVoiceStore& store();
  NeuralVoiceStore* m_given = nullptr;
};

class BackendTtsEngine final : public TtsEngine {
public:
  TtsEngineKind kind() const override { return TtsEngineKind::backend; }
  bool isAvailable() const override { return false; }
  QCoro::Task<bool> speak(QString, std::optional<QString>, std::optional<QString>) override { co_return false; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<QList<TtsVoice>> listVoices() override { co_return QList<TtsVoice>(); }
  QCoro::Task<> dispose() override { co_return; }
};

// The voice record of a neural voice id.
TtsVoice describeNeuralVoice(const QString& voiceId);
