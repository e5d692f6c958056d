#pragma once

// Speaks texts for one owner (a conversation, the overlay, the agent
// speaker): each owner makes its own service, and its `stop` silences only
// what that owner started.

#include "features/voice_ai/speech/tts_engine.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VoiceTtsService {
public:
  using EngineBuilder = std::function<std::vector<std::unique_ptr<TtsEngine>>()>;

  // The standard chain: the system voice, set up by the voice standard.
  VoiceTtsService();
  // Tests and callers with an output of their own build the chain.
  explicit VoiceTtsService(EngineBuilder builder);
  ~VoiceTtsService();
  VoiceTtsService(const VoiceTtsService&) = delete;
  VoiceTtsService& operator=(const VoiceTtsService&) = delete;

  static EngineBuilder standardEngineBuilder();

  // Says `text` in `language` through the chain, the first engine that
  // speaks winning; true when something was said. A later `stop` makes it
  // give up (false unless it was already said).
  QCoro::Task<bool> speakFor(QString text, std::optional<QString> language = std::nullopt);
  void stop();
  void dispose();

private:
  std::vector<std::unique_ptr<TtsEngine>>& engines();

  EngineBuilder m_builder;
  std::optional<std::vector<std::unique_ptr<TtsEngine>>> m_engines;
  quint64 m_generation = 0;
  bool m_disposed = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
