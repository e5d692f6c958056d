/*
 * Turns a text into its conversational form and offers it to a chain of speech engines, one after
 * another, until one says it. The chain is built on the first speech. Stopping raises a generation
 * number, by which a waiting speakFor tells that it must not go on to another engine.
 */
#include "features/voice_ai/speech/voice_tts_service.h"

#include "features/voice_ai/speech/tts_voice_standard.h"

VoiceTtsService::VoiceTtsService() : VoiceTtsService(standardEngineBuilder()) {}

VoiceTtsService::VoiceTtsService(EngineBuilder builder) : m_builder(std::move(builder)) {}

VoiceTtsService::~VoiceTtsService() {
  *m_alive = false;
  dispose();
}

VoiceTtsService::EngineBuilder VoiceTtsService::standardEngineBuilder() {
  return [] {
    std::vector<std::unique_ptr<TtsEngine>> chain;
    auto system = createSystemTtsEngine();
    TtsVoiceStandard::initTts(*system);
    chain.push_back(std::move(system));
    return chain;
  };
}

std::vector<std::unique_ptr<TtsEngine>>& VoiceTtsService::engines() {
  if (!m_engines) m_engines = m_builder ? m_builder() : std::vector<std::unique_ptr<TtsEngine>>{};
  return *m_engines;
}

QCoro::Task<bool> VoiceTtsService::speakFor(QString text, std::optional<QString> language) {
  if (m_disposed) co_return false;
  const QString lang = language.value_or(QString()).trimmed();
  const QString spoken = TtsVoiceStandard::conversational(text, lang);
  if (spoken.isEmpty()) co_return false;
  const quint64 generation = m_generation;
  const std::weak_ptr<bool> alive = m_alive;
  auto& chain = engines();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    TtsEngine* engine = chain[i].get();
    const bool said = co_await engine->speak(spoken, lang);
    // These tests come before the chain is used again: dispose destroys the engines that the
    // reference and the raw pointer lead to.
    if (alive.expired() || m_disposed) co_return false;
    if (said) co_return true;
    // A stop during the wait, say generation 3 becoming 4, must not pass the text to the next
    // engine.
    if (generation != m_generation) co_return false;
  }
  co_return false;
}

void VoiceTtsService::stop() {
  ++m_generation;
  if (!m_engines) return;
  for (auto& engine : *m_engines) engine->stop();
}

void VoiceTtsService::dispose() {
  if (m_disposed) return;
  stop();
  m_disposed = true;
  m_engines.reset();
}
