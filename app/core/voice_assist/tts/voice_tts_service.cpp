/*
 * Speaks a text through a chain of voice engines and stores those chains per language. A request
 * takes its chain and loads the speech-event settings, then prepares the text anew for each
 * entry's locale and tries the engines in order until one reports success, ending with the system
 * voice. Engines, settings loader, cached chains and a generation counter sit in one shared state,
 * which running coroutines hold so that they can outlive the service. Stopping raises the counter,
 * and a request that sees another value than the one it began with gives up. Chain edits go
 * through the cached copy and are then written to the preferences as one JSON text.
 */
#include "core/voice_assist/tts/voice_tts_service.h"

#include "core/design_system/halvix_texts.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/sherpa_tts.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"
#include "core/voice_assist/tts/speech_events/speech_event_processor.h"
#include "core/voice_assist/tts/speech_events/speech_event_settings.h"
#include "core/voice_assist/tts/speech_events/tts_language.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/tts.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace {

QString nullable(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// A member's text: strings as they are, numbers in decimal; none otherwise or when empty.
std::optional<QString> textMember(const OrderedJson& object, const char* key) {
  // The lookup needs an object, which fromJson has checked before it calls here.
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  QString text;
  if (it->is_string()) {
    text = QString::fromStdString(it->get<std::string>());
  } else if (it->is_number()) {
    // The number's JSON form is taken, so a stored voiceId of 12 reads as "12".
    text = QString::fromStdString(it->dump());
  } else {
    return std::nullopt;
  }
  // An empty member counts as unset, so a stored empty voiceId leaves the choice of voice to the
  // engine.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

QString TtsChainEntry::toString() const {
  return QStringLiteral("TtsChainEntry(") + TtsEngineKinds::name(kind) + QStringLiteral(", ") + nullable(voiceId) +
         QStringLiteral(", ") + nullable(locale) + u')';
}

// Unset members are left out rather than written as null, and fromJson reads a missing member back
// as unset.
OrderedJson TtsChainEntry::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["engine"] = TtsEngineKinds::name(kind).toStdString();
  if (voiceId) out["voiceId"] = voiceId->toStdString();
  if (locale) out["locale"] = locale->toStdString();
  return out;
}

std::optional<TtsChainEntry> TtsChainEntry::fromJson(const OrderedJson& json) {
  if (!json.is_object()) return std::nullopt;
  // A missing or non-text engine goes through the same name lookup as an unknown one, so the entry
  // is dropped instead of falling back to some default family.
  const auto kind = TtsEngineKinds::fromName(textMember(json, "engine").value_or(QString()));
  if (!kind) return std::nullopt;
  return TtsChainEntry{*kind, textMember(json, "voiceId"), textMember(json, "locale")};
}

// Compares keys exactly, so callers pass a key already folded by foldTtsLanguage. The pointer
// leads into the vector and holds only until the next set; it is null when the key has no chain.
const QList<TtsChainEntry>* TtsChains::find(const QString& key) const {
  for (const auto& [name, chain] : m_entries) {
    if (name == key) return &chain;
  }
  return nullptr;
}

// Replacing a chain keeps its place in the order, while removing a key and adding it again moves
// it to the end.
void TtsChains::set(const QString& key, QList<TtsChainEntry> chain) {
  const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
  if (chain.isEmpty()) {
    if (it != m_entries.end()) m_entries.erase(it);
    return;
  }
  if (it != m_entries.end()) {
    it->second = std::move(chain);
  } else {
    m_entries.emplace_back(key, std::move(chain));
  }
}

// Everything a coroutine may still need after the service is gone. It is held by shared_ptr, and
// the coroutines that go on using it after a wait keep their own copy of that pointer.
struct VoiceTtsService::State {
  EngineFactory factory;
  SettingsLoader loader;
  // In the order they were built.
  std::vector<std::pair<TtsEngineKind, std::shared_ptr<TtsEngine>>> engines;
  // Unset until chains() first reads the preference; an empty set of chains is a loaded value too.
  std::optional<TtsChains> chains;
  // Raised by stop and by the destructor. Starting a request does not raise it, so a new request
  // does not end an older one.
  quint64 generation = 0;
};

namespace {

// Takes the list by value: the coroutine frame then owns the engines until each has been disposed
// of, even when the destructor that started it has returned. Catching inside the loop lets the
// remaining engines be disposed of after one fails.
QCoro::Task<> disposeAll(std::vector<std::shared_ptr<TtsEngine>> engines) {
  for (const auto& engine : engines) {
    try {
      co_await engine->dispose();
    } catch (const std::exception& e) {
      qDebug().noquote() << "[VoiceTtsService] dispose failed:" << e.what();
    }
  }
}

}  // namespace

VoiceTtsService::VoiceTtsService(EngineFactory factory, SettingsLoader loader) : m_state(std::make_shared<State>()) {
  m_state->factory = factory ? std::move(factory) : EngineFactory(buildTtsEngine);
  m_state->loader = loader ? std::move(loader) : SettingsLoader(SpeechEventSettings::load);
}

// A destructor cannot wait for a coroutine, so the disposal is started and left to run on its own.
VoiceTtsService::~VoiceTtsService() {
  // A request still under way ends at its next check; the engines go quiet.
  ++m_state->generation;
  std::vector<std::shared_ptr<TtsEngine>> engines;
  // The list is emptied in the same step, so a coroutine that still holds the state cannot pick up
  // an engine that is being disposed of.
  for (auto& [kind, engine] : std::exchange(m_state->engines, {})) engines.push_back(engine);
  if (!engines.empty()) fireAndForget(disposeAll(std::move(engines)), QStringLiteral("VoiceTtsService.dispose"));
}

// Builds an engine the first time its family is asked for and returns the same one from then on,
// until dispose empties the list. Callers keep the shared_ptr across their waits, so an engine
// removed from the list meanwhile stays alive for the call in progress.
std::shared_ptr<TtsEngine> VoiceTtsService::engineOf(State& state, TtsEngineKind kind) {
  for (const auto& [built, engine] : state.engines) {
    if (built == kind) return engine;
  }
  std::shared_ptr<TtsEngine> engine = state.factory(kind);
  state.engines.emplace_back(kind, engine);
  return engine;
}

// The reference does not keep the engine alive; it must not be used after dispose.
TtsEngine& VoiceTtsService::_engine(TtsEngineKind kind) { return *engineOf(*m_state, kind); }

// Uses members of the service only before the first co_await. After that the service may be gone,
// and only the local copies and the shared state are touched.
QCoro::Task<bool> VoiceTtsService::speakFor(QString text, std::optional<QString> language) {
  const std::shared_ptr<State> s = m_state;
  if (text.trimmed().isEmpty()) co_return false;
  const quint64 g = s->generation;
  // A missing or blank language means the platform's language.
  const QString requested =
      language && !language->trimmed().isEmpty() ? language->trimmed() : _platformLanguageTag();
  // A copy of the chain, so a setChain during the waits below does not change what this request
  // tries.
  const QList<TtsChainEntry> chain = chainFor(requested);
  const SpeechEventConfig config = co_await s->loader();
  for (const TtsChainEntry& entry : chain) {
    // An engine that was stopped may report false just like one that failed. Without this check a
    // stop would make the next entry start speaking.
    if (s->generation != g) co_return false;
    const std::shared_ptr<TtsEngine> engine = engineOf(*s, entry.kind);
    if (!engine->isAvailable()) continue;
    // The text is processed inside the loop because both the brand's spoken form and the speech
    // events depend on the locale. For a request in "fa", an entry with the locale "fa-IR" gets
    // its text prepared for "fa-IR".
    const QString locale = entry.locale.value_or(requested);
    const ProcessedSpeech speech =
        SpeechEventProcessor::process(TtsVoiceStandard::normalizeBrand(text, locale), config, locale);
    const std::optional<QString> entryLocale(locale);
    const bool spoken = co_await attempt(s, engine, speech, g, entryLocale, entry.voiceId);
    if (spoken) co_return true;
  }
  if (s->generation != g) co_return false;
  // Reached when no entry spoke, whether the engines were unavailable, returned false or threw.
  // The system engine is tried here without asking isAvailable.
  const std::shared_ptr<TtsEngine> system = engineOf(*s, TtsEngineKind::system);
  const ProcessedSpeech speech =
      SpeechEventProcessor::process(TtsVoiceStandard::normalizeBrand(text, requested), config, requested);
  const std::optional<QString> requestLocale(requested);
  const std::optional<QString> none;
  const bool spokenHere = co_await attempt(s, system, speech, g, requestLocale, none);
  if (spokenHere) co_return true;
  if (s->generation != g) co_return false;
  // The platform's own voice and language, whatever they are.
  const bool spoken = co_await attempt(s, system, speech, g, none, none);
  co_return spoken;
}

// Turns an exception from an engine into false, so that speakFor goes on to its next choice
// instead of ending.
QCoro::Task<bool> VoiceTtsService::attempt(std::shared_ptr<State> state, std::shared_ptr<TtsEngine> engine,
                                           ProcessedSpeech speech, quint64 generation, std::optional<QString> locale,
                                           std::optional<QString> voiceId) {
  try {
    const bool spoken = co_await _speakProcessed(state, engine, speech, generation, locale, voiceId);
    co_return spoken;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[VoiceTtsService]" << TtsEngineKinds::name(engine->kind()) << "attempt failed:" << e.what();
  }
  co_return false;
}

// Only the system engine can change pitch and volume per segment; other engines, and speech
// without such changes, get the whole text in one call. The result is true once one segment was
// said, so a later segment that returns false does not make another engine repeat the text.
QCoro::Task<bool> VoiceTtsService::_speakProcessed(std::shared_ptr<State> state, std::shared_ptr<TtsEngine> engine,
                                                   ProcessedSpeech speech, quint64 generation,
                                                   std::optional<QString> locale, std::optional<QString> voiceId) {
  if (speech.segments().isEmpty()) co_return false;
  auto* system = dynamic_cast<SystemTtsEngine*>(engine.get());
  if (speech.isPlain() || !system) {
    const bool spoken = co_await engine->speak(speech.plainText(), locale, voiceId);
    co_return spoken;
  }
  bool spoken = false;
  std::exception_ptr failure;
  try {
    for (const SpeechSegment& segment : speech.segments()) {
      if (state->generation != generation) break;
      if (segment.pauseMs > 0) {
        co_await delay(Millis(segment.pauseMs));
        // The stop may have come during the pause.
        if (state->generation != generation) break;
      }
      if (segment.text.trimmed().isEmpty()) continue;
      // A whisper lowers the volume to 60 percent before the limits apply: 0.5 becomes 0.3, and
      // 2.0 becomes 1.2 and is then cut to 1.0. Pitch is held between 0.5 and 2.0.
      const double volume = std::clamp(segment.volume * (segment.whisper ? 0.6 : 1.0), 0.0, 1.0);
      const double pitch = std::clamp(segment.pitch, 0.5, 2.0);
      const std::optional<double> p(pitch);
      const std::optional<double> v(volume);
      const bool said = co_await system->_speak(segment.text, locale, voiceId, p, v);
      if (said) spoken = true;
    }
  } catch (...) {
    // The exception is kept and thrown again later because co_await is not allowed inside a catch
    // block, and the prosody has to be reset on this path too. Otherwise the last segment's pitch
    // and volume could carry over to the next text.
    failure = std::current_exception();
  }
  co_await system->resetProsody();
  if (failure) std::rethrow_exception(failure);
  co_return spoken;
}

// Does not look at the generation; a stop reaches it through the engine itself, which stop calls
// like every other built engine. The brand's spoken form is still applied.
QCoro::Task<bool> VoiceTtsService::speakWith(TtsEngineKind kind, QString text, QString locale,
                                             std::optional<QString> voiceId) {
  const std::shared_ptr<State> s = m_state;
  if (text.trimmed().isEmpty()) co_return false;
  const std::shared_ptr<TtsEngine> engine = engineOf(*s, kind);
  if (!engine->isAvailable()) co_return false;
  try {
    const std::optional<QString> given(locale);
    const bool spoken = co_await engine->speak(TtsVoiceStandard::normalizeBrand(text, locale), given, voiceId);
    co_return spoken;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[VoiceTtsService] speakWith failed:" << e.what();
  }
  co_return false;
}

QCoro::Task<> VoiceTtsService::stop() {
  const std::shared_ptr<State> s = m_state;
  ++s->generation;
  std::vector<std::shared_ptr<TtsEngine>> engines;
  // Copied first, because a request running during the waits may build an engine and so change the
  // list under the loop.
  for (const auto& [kind, engine] : s->engines) engines.push_back(engine);
  for (const auto& engine : engines) {
    try {
      co_await engine->stop();
    } catch (const std::exception& e) {
      qDebug().noquote() << "[VoiceTtsService] stop failed:" << e.what();
    }
  }
}

QCoro::Task<> VoiceTtsService::dispose() {
  std::vector<std::shared_ptr<TtsEngine>> engines;
  // The list is emptied before the first wait, so a call that arrives during the disposal builds a
  // fresh engine.
  for (auto& [kind, engine] : std::exchange(m_state->engines, {})) engines.push_back(engine);
  co_await disposeAll(std::move(engines));
}

// The tag is folded in the same way as in setChain and parseChains, which is what makes stored
// keys and requests meet.
QList<TtsChainEntry> VoiceTtsService::chainFor(const QString& languageTag) {
  const QList<TtsChainEntry>* stored = chains().find(foldTtsLanguage(languageTag));
  if (stored && !stored->isEmpty()) return *stored;
  return _defaultChain();
}

// The user's neural voice comes first when one is set, then the chosen system voice with its own
// locale, then the system engine with no voice named. The chain is therefore never empty.
QList<TtsChainEntry> VoiceTtsService::_defaultChain() const {
  QList<TtsChainEntry> chain;
  if (const auto neural = TtsVoiceStandard::getNeuralVoice()) {
    chain.append(TtsChainEntry{TtsEngineKind::neural, *neural, std::nullopt});
  }
  if (const auto user = TtsVoiceStandard::getUserVoice()) {
    chain.append(TtsChainEntry{TtsEngineKind::system, user->first, user->second});
  }
  chain.append(TtsChainEntry{TtsEngineKind::system, std::nullopt, std::nullopt});
  return chain;
}

// Unreadable text is cached as an empty set, so it is not parsed again on each call. The reference
// leads into the cache, whose content setChain replaces.
const TtsChains& VoiceTtsService::chains() {
  if (!m_state->chains) {
    m_state->chains = parseChains(Preferences::instance().getString(QString::fromLatin1(chainsPreference)));
  }
  return *m_state->chains;
}

// Drops what it cannot use piece by piece instead of rejecting the whole text: a bad entry leaves
// the rest of its chain, and a bad chain leaves the other languages.
TtsChains VoiceTtsService::parseChains(const std::optional<QString>& text) {
  TtsChains out;
  if (!text || text->trimmed().isEmpty()) return out;
  const auto json = OrderedJsonIo::parse(text->toUtf8());
  if (!json || !json->is_object()) return out;
  for (const auto& [name, value] : json->items()) {
    const QString key = foldTtsLanguage(QString::fromStdString(name));
    if (key.isEmpty() || !value.is_array()) continue;
    QList<TtsChainEntry> chain;
    for (const OrderedJson& element : value) {
      const auto entry = TtsChainEntry::fromJson(element);
      // A repeated entry would only try the same voice twice, so the first one stays and later
      // ones are dropped.
      if (entry && !chain.contains(*entry)) chain.append(*entry);
    }
    // When two names fold to the same key, the later chain replaces the earlier one.
    if (!chain.isEmpty()) out.set(key, chain);
  }
  return out;
}

QString VoiceTtsService::encodeChains(const TtsChains& chains) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [key, chain] : chains.entries()) {
    if (chain.isEmpty()) continue;
    OrderedJson list = OrderedJson::array();
    for (const TtsChainEntry& entry : chain) list.push_back(entry.toJson());
    out[key.toStdString()] = std::move(list);
  }
  return QString::fromUtf8(OrderedJsonIo::toBytes(out));
}

void VoiceTtsService::setChain(const QString& languageTag, const QList<TtsChainEntry>& chain) {
  const QString key = foldTtsLanguage(languageTag);
  if (key.isEmpty()) return;
  // The preference holds all languages in one text, so the edit starts from the full set; writing
  // this chain alone would lose the others.
  TtsChains copy = chains();
  copy.set(key, chain);
  m_state->chains = copy;
  if (!Preferences::instance().setString(QString::fromLatin1(chainsPreference), encodeChains(copy))) {
    throw TtsChainsWriteError("the voice chains could not be stored");
  }
}

// Moves or inserts the entry at the front: with the chain A, B, C, choosing B stores B, A, C.
// Entries are equal only when engine, voice and locale all match, so another voice of the same
// engine stays in the chain. If no chain was stored, the default one is written out as it is now
// and no longer follows later changes of the user's voices.
void VoiceTtsService::setPrimary(const QString& languageTag, const TtsChainEntry& entry) {
  QList<TtsChainEntry> chain{entry};
  for (const TtsChainEntry& other : chainFor(languageTag)) {
    if (!(other == entry)) chain.append(other);
  }
  setChain(languageTag, chain);
}

QCoro::Task<QList<TtsVoice>> VoiceTtsService::voicesFor(TtsEngineKind kind) {
  // Held across the wait, so a dispose in the meantime does not destroy the engine during the
  // call.
  const std::shared_ptr<TtsEngine> engine = engineOf(*m_state, kind);
  const QList<TtsVoice> voices = co_await engine->listVoices();
  co_return voices;
}

QString VoiceTtsService::_platformLanguageTag() { return TtsVoiceStandard::_platformLanguageTag(); }

std::unique_ptr<TtsEngine> buildTtsEngine(TtsEngineKind kind) {
  switch (kind) {
    case TtsEngineKind::system: return std::make_unique<SystemTtsEngine>(createSystemSpeechHandle());
    case TtsEngineKind::neural: return std::make_unique<NeuralTtsEngine>();
    case TtsEngineKind::backend: return std::make_unique<BackendTtsEngine>();
  }
  // Reached only for a value outside the enumerators, since each of them returns above.
  return std::make_unique<BackendTtsEngine>();
}

QList<TtsEngineDescriptor> describeAllTtsEngines() {
  (void)SherpaTts::instance();
  // The texts are looked up at each call, so after a change of language the list has to be fetched
  // again.
  const AppLocalizations& t = HalvixTexts::current();
  return {
      TtsEngineDescriptor{TtsEngineKind::neural, t.text(tx::settingsTtsNeuralVoicesTitle), t.text(tx::ttsNeuralEngineDescription), true,
                          std::nullopt},
      TtsEngineDescriptor{TtsEngineKind::system, t.text(tx::settingsTtsSystemVoicesTitle), t.text(tx::ttsSystemEngineDescription), true,
                          std::nullopt},
      TtsEngineDescriptor{TtsEngineKind::backend, t.text(tx::ttsCloudEngineTitle), t.text(tx::ttsCloudEngineDescription), false,
                          t.text(tx::ttsCloudEngineNote)},
  };
}
