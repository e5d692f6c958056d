#pragma once

// The one front through which the app speaks a text in a language. Every
// language may have a chain of engines and voices, tried in order until one
// speaks; without a stored chain the user's neural and system voices are
// tried, and the platform's own voice is always the last resort. Before it
// is spoken, the product's name takes its spoken form and the speech events
// are worked in. Each owner (a conversation, the announcer, the voice
// settings) makes its own service; they share only the preferences.

#include "core/shared/utils/ordered_json.h"
#include "core/voice_assist/tts/speech_events/speech_event_config.h"
#include "core/voice_assist/tts/speech_events/speech_segment.h"
#include "core/voice_assist/tts/tts_engine.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One step of a language's chain.
struct TtsChainEntry {
  TtsEngineKind kind = TtsEngineKind::system;
  std::optional<QString> voiceId;  // none: the engine chooses
  std::optional<QString> locale;   // none: the language of the request

  bool operator==(const TtsChainEntry&) const = default;
  // TtsChainEntry(system, null, fa-IR)
  QString toString() const;
  // "engine", then "voiceId" and "locale" when set.
  OrderedJson toJson() const;
  // None unless an object whose "engine" is exactly a family's name.
  static std::optional<TtsChainEntry> fromJson(const OrderedJson& json);
};

// Chains by language key, in the order they were first stored.
class TtsChains {
public:
  const QList<TtsChainEntry>* find(const QString& key) const;
  // An empty list removes the key.
  void set(const QString& key, QList<TtsChainEntry> chain);
  const std::vector<std::pair<QString, QList<TtsChainEntry>>>& entries() const { return m_entries; }
  bool isEmpty() const { return m_entries.empty(); }
  bool operator==(const TtsChains&) const = default;

private:
  std::vector<std::pair<QString, QList<TtsChainEntry>>> m_entries;
};

// One family as the voice settings show it.
struct TtsEngineDescriptor {
  TtsEngineKind kind;
  QString title;
  QString description;
  bool available = false;
  std::optional<QString> note;  // shown in place of the description when set
};

class SystemTtsEngine;

class VoiceTtsService {
public:
  using EngineFactory = std::function<std::unique_ptr<TtsEngine>(TtsEngineKind)>;
  using SettingsLoader = std::function<QCoro::Task<SpeechEventConfig>()>;

  static constexpr const char* chainsPreference = "tts.langChains";

  // Unset: buildTtsEngine and the stored speech-event settings.
  explicit VoiceTtsService(EngineFactory factory = {}, SettingsLoader loader = {});
  ~VoiceTtsService();
  VoiceTtsService(const VoiceTtsService&) = delete;
  VoiceTtsService& operator=(const VoiceTtsService&) = delete;

  // True when some engine spoke the text. A `stop` on the way makes it false.
  QCoro::Task<bool> speakFor(QString text, std::optional<QString> language = std::nullopt);
  // That family alone, without chain or speech events (testing a voice).
  QCoro::Task<bool> speakWith(TtsEngineKind kind, QString text, QString locale,
                              std::optional<QString> voiceId = std::nullopt);
  // Cancels what this instance is saying; the generation moves on at once.
  QCoro::Task<> stop();
  // Disposes and forgets every engine; they are built again when needed.
  QCoro::Task<> dispose();

  // The chain to try for a language tag.
  QList<TtsChainEntry> chainFor(const QString& languageTag);
  // Read from the preference once per instance.
  const TtsChains& chains();
  static TtsChains parseChains(const std::optional<QString>& text);
  static QString encodeChains(const TtsChains& chains);
  // An empty list removes the language's chain. Throws when the preference
  // cannot be written (the instance has taken the change already).
  void setChain(const QString& languageTag, const QList<TtsChainEntry>& chain);
  // The entry first, then the rest of the language's chain (the default one
  // when none is stored).
  void setPrimary(const QString& languageTag, const TtsChainEntry& entry);
  QCoro::Task<QList<TtsVoice>> voicesFor(TtsEngineKind kind);

  // The instance's engine of the family, built on first use.
  TtsEngine& _engine(TtsEngineKind kind);
  QList<TtsChainEntry> _defaultChain() const;
  static QString _platformLanguageTag();

private:
  struct State;
  static std::shared_ptr<TtsEngine> engineOf(State& state, TtsEngineKind kind);
  static QCoro::Task<bool> _speakProcessed(std::shared_ptr<State> state, std::shared_ptr<TtsEngine> engine,
                                          ProcessedSpeech speech, quint64 generation, std::optional<QString> locale,
                                          std::optional<QString> voiceId);
  static QCoro::Task<bool> attempt(std::shared_ptr<State> state, std::shared_ptr<TtsEngine> engine,
                                   ProcessedSpeech speech, quint64 generation, std::optional<QString> locale,
                                   std::optional<QString> voiceId);

  std::shared_ptr<State> m_state;
};

class TtsChainsWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A new engine of the family: the system voice over a new speech handle, the
// neural voices of the process-wide store, or the cloud family.
std::unique_ptr<TtsEngine> buildTtsEngine(TtsEngineKind kind);
// The three families as the voice settings describe them.
QList<TtsEngineDescriptor> describeAllTtsEngines();
