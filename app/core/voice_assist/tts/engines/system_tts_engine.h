#pragma once

// The platform's voices through a system speech handle of its own. It lists
// them (natural ones marked, gender guessed), and speaks a segment with its
// own volume and pitch, which is how pauses and whispers are heard.

#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "core/voice_assist/tts/tts_engine.h"

#include <memory>
#include <optional>

class SystemTtsEngine final : public TtsEngine {
public:
  explicit SystemTtsEngine(std::unique_ptr<SystemSpeechHandle> handle);

  TtsEngineKind kind() const override { return TtsEngineKind::system; }
  bool isAvailable() const override { return true; }
  // Keeps the volume and pitch the handle has.
  QCoro::Task<bool> speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId) override;
  // The same with the given pitch and volume set first.
  QCoro::Task<bool> _speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId,
                           std::optional<double> pitch, std::optional<double> volume);
  // Volume and pitch back to 1.
  QCoro::Task<> resetProsody();
  QCoro::Task<> stop() override;
  // Read once, then kept; a failed read is tried again next time.
  QCoro::Task<QList<TtsVoice>> listVoices() override;
  QCoro::Task<> dispose() override;

  static bool isNaturalVoice(const QVariantMap& voice, const QString& name);
  static std::optional<QString> genderOfVoice(const QVariantMap& voice, const QString& name);

  SystemSpeechHandle& handle() { return *m_handle; }

private:
  std::unique_ptr<SystemSpeechHandle> m_handle;
  bool m_awaitsCompletion = false;
  std::optional<QList<TtsVoice>> m_voices;
};
