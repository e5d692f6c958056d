// The speaking front on fake voices and the fake clock: chains and their
// fallbacks, the generation that `stop` moves on, segments with their
// pauses, volume and pitch, and the stored chains.

#include "support/test_world.h"
#include "tts/tts_fakes.h"

#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"
#include "core/voice_assist/tts/speech_events/speech_event_settings.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/qt_printers.h"

namespace {

using K = TtsEngineKind;

SpeechEventConfig noSpeechEvents() { return SpeechEventConfig().copyWith({.enabled = false}); }
// Tags written in the text still act at intensity zero, which lets a test predict the segments
// exactly.
SpeechEventConfig onlyMarkup() { return SpeechEventConfig().copyWith({.intensity = 0.0}); }

TtsChainEntry entry(K kind, std::optional<QString> voice = std::nullopt, std::optional<QString> locale = std::nullopt) {
  return TtsChainEntry{kind, voice, locale};
}

}  // namespace

class VoiceTtsServiceTest : public TestWorld {
protected:
  // The system family is the scripted handle under the real engine; the
  // neural family the real engine over a fixed store; the cloud family the real one.
  std::unique_ptr<VoiceTtsService> service(SpeechEventConfig events = noSpeechEvents()) {
    // The factory captures the fixture, so a service must be gone before the fixture is. The tests
    // keep theirs in local variables.
    return std::make_unique<VoiceTtsService>(
        [this](K kind) -> std::unique_ptr<TtsEngine> {
          // Noted before the engine is made, so the list gives the order of building and shows
          // whether a family was built twice.
          built << kind;
          switch (kind) {
            case K::system: return std::make_unique<SystemTtsEngine>(std::make_unique<ScriptedSpeechHandle>(handle));
            case K::neural: return std::make_unique<NeuralTtsEngine>(store);
            case K::backend: return std::make_unique<BackendTtsEngine>();
          }
          return nullptr;
        },
        fixedSpeechEvents(events));
  }

  // An empty optional equals neither true nor false, so a request without a result fails whichever
  // answer the test expects.
  std::optional<bool> speak(VoiceTtsService& tts, const QString& text, std::optional<QString> language) {
    return runTask(tts.speakFor(text, language));
  }

  // Call this before the service first looks at its chains, since an instance keeps what it has
  // read. A failed assertion here leaves just this helper, not the calling test.
  void storeChains(const QString& json) {
    ASSERT_TRUE(Preferences::instance().setString(QString::fromLatin1(VoiceTtsService::chainsPreference), json));
  }

  // Shared by the services a test makes, so the log runs on from one to the next; tests that loop
  // over cases clear it first.
  std::shared_ptr<HandleScript> handle = std::make_shared<HandleScript>();
  // The tests fill and read this very object while the neural engine works on it, so it has to
  // outlive the services.
  FixedVoiceStore store;
  QList<K> built;
};

TEST_F(VoiceTtsServiceTest, ABlankTextIsNotSpokenAndBuildsNoEngine) {
  auto tts = service();
  EXPECT_EQ(speak(*tts, " \t\n", "en"), false);
  // An empty list means the blank check comes before the chain is walked, not after an engine has
  // refused the text.
  EXPECT_TRUE(built.isEmpty());
}

// The store has nothing installed, so the chosen voice counts as vanished and the first entry of
// the chain gives way to the second.
TEST_F(VoiceTtsServiceTest, AVanishedNeuralVoiceFallsToThePlatformVoiceInTheRequestLanguage) {
  TtsVoiceStandard::setNeuralVoice("sherpa-fa-amir");
  auto tts = service();
  EXPECT_EQ(tts->chainFor("fa-IR"), (QList<TtsChainEntry>{entry(K::neural, "sherpa-fa-amir"), entry(K::system)}));
  EXPECT_EQ(speak(*tts, "سلام", "fa-IR"), true);
  EXPECT_TRUE(store.spoken.isEmpty());
  // The whole log is compared: the handle is told once to wait for completion, stopped before
  // speaking, and given the request's language because the entry has no locale. With speech events
  // off there is no volume or pitch line.
  EXPECT_EQ(handle->log, (QStringList{"wait", "stop", "language fa-IR", "speak سلام"}));
}

// The chain is stored under "en" and asked for with " en-GB ", so the request is trimmed and its
// region dropped to find it. The language the voice gets keeps the region.
TEST_F(VoiceTtsServiceTest, AChainOfTheCloudFamilyAloneEndsOnThePlatformVoice) {
  storeChains(R"({"en":[{"engine":"backend"}]})");
  auto tts = service();
  EXPECT_EQ(speak(*tts, "Hello there", " en-GB "), true);
  EXPECT_EQ(handle->spoken(), QStringList{"Hello there"});
  EXPECT_TRUE(handle->log.contains("language en-GB"));
}

// The first entry names a voice that is not installed, the second gets a refusal from the
// platform, and the third names no voice, so the installed English one is picked for it.
TEST_F(VoiceTtsServiceTest, TheChainIsTriedInOrderWithEachEntrysVoiceAndLocale) {
  store.installed = {"sherpa-en-amy"};
  storeChains(R"({"en":[{"engine":"neural","voiceId":"sherpa-en-ryan"},{"engine":"system","voiceId":"Alice","locale":"en-GB"},{"engine":"neural"}]})");
  handle->answer = 0;  // the platform says it could not speak
  auto tts = service();
  EXPECT_EQ(speak(*tts, "Good morning", "en-US"), true);
  EXPECT_EQ(store.spoken, QStringList{"sherpa-en-amy: Good morning"}) << "the third entry, by language";
  EXPECT_TRUE(handle->log.contains("voice Alice/en-GB"));
  // The neural family serves the first and the third entry, yet it appears once: an engine is kept
  // for the later entries.
  EXPECT_EQ(built, (QList<K>{K::neural, K::system})) << "each family built once";
}

// No chain is stored, so the default one has a single plain system entry. With the last resort and
// its second try that makes three speaks but two language lines, as the final try sets no
// language.
TEST_F(VoiceTtsServiceTest, WhenEveryEntryFailsThePlatformVoiceIsTriedWithTheLanguageThenWithout) {
  handle->answer = 0;
  auto tts = service();
  EXPECT_EQ(speak(*tts, "Hi", "de-DE"), false);
  QStringList languages;
  for (const QString& line : handle->log)
    if (line.startsWith("language")) languages << line;
  EXPECT_EQ(languages, (QStringList{"language de-DE", "language de-DE"}));
  EXPECT_EQ(handle->spoken().size(), 3) << "the chain's entry, the last resort, and its try without a language";
}

// Without the stop, the false answer of the neural engine would send the text on to the system
// engine, which is scripted to succeed. A result of true or a text said there would mean the
// stopped request had gone on.
TEST_F(VoiceTtsServiceTest, AStopWhileTheFirstEntryWorksEndsTheRequestWithoutTheLastResort) {
  auto first = std::make_shared<EngineScript>();
  first->waits = true;
  auto system = std::make_shared<EngineScript>();
  system->answer = true;
  // Declared after the two scripts that its factory captures by reference, so it is destroyed
  // before them.
  VoiceTtsService tts(
      [&](K kind) -> std::unique_ptr<TtsEngine> {
        return std::make_unique<ScriptedEngine>(kind, kind == K::neural ? first : system);
      },
      fixedSpeechEvents(noSpeechEvents()));
  TtsVoiceStandard::setNeuralVoice("sherpa-en-amy");
  std::optional<bool> result;
  // The coroutine reaches its captures through the lambda object, so the lambda needs a name and
  // must live until the task is done.
  auto run = [&]() -> QCoro::Task<> { result = co_await tts.speakFor("Hello", "en"); };
  auto task = run();
  // The task runs from the call up to its first real wait, so the neural engine is already holding
  // the request here.
  ASSERT_TRUE(first->pending);
  ASSERT_TRUE(runTask(tts.stop()));
  EXPECT_EQ(first->stops, 1);
  // The engine answers after the stop; the request must notice that it is outdated before it turns
  // to the next entry.
  first->pending->complete(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
  EXPECT_EQ(result, false);
  EXPECT_TRUE(system->said.isEmpty());
}

// The scripted texts have no length, so the app time that passes here belongs to the pauses alone.
TEST_F(VoiceTtsServiceTest, SegmentsAreSpokenWithTheirVolumeAndPitchAfterTheirPauseOnTheAppClock) {
  auto tts = service(onlyMarkup());
  std::optional<bool> result;
  auto run = [&]() -> QCoro::Task<> { result = co_await tts->speakFor("Hi [PAUSE_LONG] there [WHISPER] quietly", "en"); };
  auto task = run();
  EXPECT_EQ(handle->spoken(), QStringList{"Hi "});
  // One millisecond short of the 700, so the second segment must still be held back.
  clock.advance(Millis(699));
  EXPECT_EQ(handle->spoken(), QStringList{"Hi "}) << "the long pause is at least 700 ms";
  // Together with the 699 before it this makes 1500 ms, enough for the long pause and whatever
  // follows it. The wait below then lets the resumed coroutine finish.
  clock.advance(Millis(801));
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
  EXPECT_EQ(result, true);
  EXPECT_EQ(handle->spoken(), (QStringList{"Hi ", " there ", " quietly"}));
  // Whispered: 0.5 of the volume, times 0.6; then volume and pitch go back to 1.
  const qsizetype last = handle->log.lastIndexOf("speak  quietly");
  // The slice below starts three lines before the whispered text, at its volume, pitch and
  // language, so those lines have to exist.
  ASSERT_GT(last, 3);
  EXPECT_EQ(handle->log.mid(last - 3),
            (QStringList{"volume 0.3", "pitch 1", "language en", "speak  quietly", "volume 1", "pitch 1"}));
}

TEST_F(VoiceTtsServiceTest, VolumeIsHeldWithinTheVoicesRange) {
  struct Case {
    QString text;
    QString volume;
  };
  for (const Case& c : {Case{"a [LOUDER][LOUDER] b", "volume 1"}, Case{"a [SOFT] b", "volume 0.7"},
                        Case{"a [SOFT][WHISPER] b", "volume 0.21"}}) {
    handle->log.clear();
    auto tts = service(onlyMarkup());
    ASSERT_EQ(speak(*tts, c.text, "en"), true);
    // Two spaces: one ends the log's own "speak " and the other is the segment's leading space.
    const qsizetype at = handle->log.indexOf("speak  b");
    // The volume is written three lines before the text, after which come pitch and language; a
    // smaller index would make the lookup below run out of the list.
    ASSERT_GE(at, 3) << c.text;
    EXPECT_EQ(handle->log.at(at - 3), c.volume) << c.text;
  }
}

TEST_F(VoiceTtsServiceTest, AFailingSegmentStillResetsTheProsody) {
  // The first segment is "One " and the second " two three", so it is the soft one that throws.
  handle->throwOnSpeak = 2;
  auto tts = service(onlyMarkup());
  EXPECT_EQ(speak(*tts, "One [SOFT] two three", "en"), true);
  // The soft segment's voice breaks: the reply counts as spoken (its first
  // segment was), and volume and pitch go back to 1 all the same.
  const qsizetype soft = handle->log.indexOf("volume 0.7");
  ASSERT_GE(soft, 0);
  // No "speak" line stands between the language and the reset, because the scripted handle throws
  // before it logs the text.
  EXPECT_EQ(handle->log.mid(soft, 5), (QStringList{"volume 0.7", "pitch 1", "language en", "volume 1", "pitch 1"}));
  EXPECT_EQ(handle->spoken(), (QStringList{"One "}));
  // Nothing may follow the reset, so the next request does not start with the soft volume.
  EXPECT_EQ(handle->log.mid(handle->log.size() - 2), (QStringList{"volume 1", "pitch 1"}));
}

// The product word is found in capitals too, but the language is compared by exact case: "FA-IR"
// gets the Latin spelling, although chains fold the case of their language names.
TEST_F(VoiceTtsServiceTest, TheProductWordIsSpokenForTheEntrysLanguage) {
  struct Case {
    QString language;
    QString heard;
  };
  for (const Case& c : {Case{"fa-IR", "با هالویکس"}, Case{"en-GB", "با Halvix"}, Case{"FA-IR", "با Halvix"}}) {
    handle->log.clear();
    auto tts = service();
    ASSERT_EQ(speak(*tts, "با HALVIX", c.language), true);
    EXPECT_EQ(handle->spoken(), QStringList{c.heard}) << c.language;
  }
}

// The service is given a config under which tags would act, so a tag that reaches the handle
// unchanged shows that this path leaves speech events out. The product word is still adapted to
// the language.
TEST_F(VoiceTtsServiceTest, SpeakingWithOneFamilySkipsTheChainAndTheCloudNeverSpeaks) {
  auto tts = service(onlyMarkup());
  EXPECT_EQ(runTask(tts->speakWith(K::backend, "Hi", "en")), false);
  EXPECT_EQ(runTask(tts->speakWith(K::system, "Hi [PAUSE_LONG] Halvix", "fa-IR")), true);
  EXPECT_EQ(handle->spoken(), QStringList{"Hi [PAUSE_LONG] هالویکس"}) << "no speech events here";
  EXPECT_EQ(runTask(tts->speakWith(K::system, "  ", "en")), false);
}

// Input that cannot be read yields no chain instead of an error, and one bad element does not
// spoil its neighbours. An empty voiceId counts as none, which makes the two system elements of
// that case equal.
TEST(TtsChainsTest, ThePreferenceIsReadLeniently) {
  struct Case {
    const char* name;
    std::optional<QString> text;
    QString encoded;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"none", std::nullopt, "{}"},
           {"blank", "  ", "{}"},
           {"not json", "{fa:", "{}"},
           {"not an object", "[1]", "{}"},
           {"folded name", R"({"FA-ir":[{"engine":"system"}]})", R"({"fa":[{"engine":"system"}]})"},
           {"engine names are exact", R"({"fa":[{"engine":"Neural"},{"engine":"neural","voiceId":"v"}]})",
            R"({"fa":[{"engine":"neural","voiceId":"v"}]})"},
           {"equal elements once", R"({"en":[{"engine":"system"},{"engine":"system","voiceId":""}]})",
            R"({"en":[{"engine":"system"}]})"},
           {"nothing readable is not stored", R"({"en":[1,"x",{"voiceId":"v"}],"de":{"engine":"system"}})", "{}"},
           {"the later member wins", R"({"fa":[{"engine":"system"}],"fa-IR":[{"engine":"neural"}]})",
            R"({"fa":[{"engine":"neural"}]})"},
           {"numbers as text", R"({"en":[{"engine":"system","voiceId":7,"locale":"en-US"}]})",
            R"({"en":[{"engine":"system","voiceId":"7","locale":"en-US"}]})"},
           {"blank member name", R"({" ":[{"engine":"system"}]})", "{}"},
       }) {
    // Compared as text after a full round trip, so the order of members matters too: engine,
    // voiceId, then locale.
    EXPECT_EQ(VoiceTtsService::encodeChains(VoiceTtsService::parseChains(c.text)), c.encoded) << c.name;
  }
  EXPECT_EQ(entry(K::system, std::nullopt, "fa-IR").toString(), "TtsChainEntry(system, null, fa-IR)");
  EXPECT_EQ(TtsEngineKinds::toString(K::neural), "TtsEngineKind.neural");
}

TEST_F(VoiceTtsServiceTest, ChainsAreStoredByLanguageAndAPrimaryGoesFirst) {
  auto tts = service();
  // Given as "fa-IR" but stored under "fa", so the Persian regions share one chain.
  tts->setChain("fa-IR", {entry(K::neural, "sherpa-fa-amir"), entry(K::system, "Persian", "fa-IR"), entry(K::system)});
  const QString key = QString::fromLatin1(VoiceTtsService::chainsPreference);
  EXPECT_EQ(Preferences::instance().getString(key),
            R"({"fa":[{"engine":"neural","voiceId":"sherpa-fa-amir"},{"engine":"system","voiceId":"Persian","locale":"fa-IR"},{"engine":"system"}]})");
  // A chain for an empty language is not stored, and an empty chain removes its language, so the
  // two calls together leave an empty object.
  tts->setChain("", {entry(K::system)});
  tts->setChain("fa", {});
  EXPECT_EQ(Preferences::instance().getString(key), "{}");

  // The user's voice becomes a system entry in the default chain, ahead of the plain one.
  TtsVoiceStandard::setUserVoice("Alice", "en-GB");
  auto other = service();
  // No English chain is stored at this point, so the new entry is put in front of the default
  // chain and the whole list is stored.
  other->setPrimary("en-US", entry(K::neural, "sherpa-en-amy"));
  const QList<TtsChainEntry> chain = {entry(K::neural, "sherpa-en-amy"), entry(K::system, "Alice", "en-GB"), entry(K::system)};
  EXPECT_EQ(other->chainFor("en"), chain) << "the default chain behind the new first entry";
  other->setPrimary("en", entry(K::neural, "sherpa-en-amy"));
  EXPECT_EQ(other->chainFor("en"), chain) << "one copy, first";
  // The plain system entry was last and moves to the front; the others keep their order and the
  // count stays at three.
  other->setPrimary("en", entry(K::system));
  EXPECT_EQ(other->chainFor("en"), (QList<TtsChainEntry>{entry(K::system), entry(K::neural, "sherpa-en-amy"),
                                                           entry(K::system, "Alice", "en-GB")}));
  // An instance that has read the chains keeps them; a new one reads what was stored.
  EXPECT_TRUE(tts->chains().isEmpty());
  EXPECT_EQ(service()->chainFor("en").size(), 3);
}

TEST_F(VoiceTtsServiceTest, TheChosenVoicesAreKeptInPreferences) {
  EXPECT_EQ(TtsVoiceStandard::getUserVoice(), std::nullopt);
  // Stores the name without its locale. A voice needs the pair, so this half must read as no
  // voice.
  ASSERT_TRUE(Preferences::instance().setString(TtsVoiceStandard::userVoiceNamePreference, "Alice"));
  EXPECT_EQ(TtsVoiceStandard::getUserVoice(), std::nullopt) << "both or nothing";
  TtsVoiceStandard::setUserVoice("Alice", "en-GB");
  EXPECT_EQ(TtsVoiceStandard::getUserVoice(), std::make_optional(std::make_pair(QString("Alice"), QString("en-GB"))));
  TtsVoiceStandard::clearUserVoice();
  EXPECT_EQ(TtsVoiceStandard::getUserVoice(), std::nullopt);
  TtsVoiceStandard::setNeuralVoice("sherpa-fa-amir");
  EXPECT_EQ(TtsVoiceStandard::getNeuralVoice(), QString("sherpa-fa-amir"));
  // An empty name removes the preference instead of storing an empty text.
  TtsVoiceStandard::setNeuralVoice("");
  EXPECT_FALSE(Preferences::instance().getString(TtsVoiceStandard::neuralVoicePreference).has_value());
}

// The Persian setup runs in either case. The user's language and voice come after it, so on the
// handle they have the last word.
TEST_F(VoiceTtsServiceTest, AHandleIsSetUpForPersianThenForTheUsersVoice) {
  ScriptedSpeechHandle h(handle);
  ASSERT_TRUE(runTask(TtsVoiceStandard::initTts(h)));
  EXPECT_EQ(handle->log, (QStringList{"language fa-IR", "voice Persian/fa-IR"}));
  TtsVoiceStandard::setUserVoice("Alice", "en-GB");
  handle->log.clear();
  ASSERT_TRUE(runTask(TtsVoiceStandard::initTts(h)));
  EXPECT_EQ(handle->log, (QStringList{"language fa-IR", "voice Persian/fa-IR", "language en-GB", "voice Alice/en-GB"}));
  // Without a language the product's name takes its Persian form; the
  // stored settings add nothing of their own here.
  ASSERT_TRUE(runTask(SpeechEventSettings::save(SpeechEventConfig().copyWith({.intensity = 0.0}))));
  // The short pause becomes a comma and takes the space before it along, so "Halvix [PAUSE_SHORT]
  // now" reads as "Halvix, now" with the name adapted. The second call shows that the language is
  // trimmed first.
  EXPECT_EQ(runTask(TtsVoiceStandard::conversational("Halvix [PAUSE_SHORT] now")), QString("هالویکس, now"));
  EXPECT_EQ(runTask(TtsVoiceStandard::conversational("Halvix [PAUSE_SHORT] now", QString(" en "))), QString("Halvix, now"));
}

TEST_F(VoiceTtsServiceTest, TheFamiliesAreDescribedForTheSettings) {
  const QList<TtsEngineDescriptor> rows = describeAllTtsEngines();
  // The rows are read by position below, so a wrong count has to end the test here. Their order is
  // part of what is checked.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].kind, K::neural);
  EXPECT_EQ(rows[0].title, "Neural voices (on-device)");
  EXPECT_TRUE(rows[0].available);
  EXPECT_EQ(rows[1].kind, K::system);
  EXPECT_TRUE(rows[1].description.contains(QStringLiteral("“Show all system voices”")));
  EXPECT_EQ(rows[2].kind, K::backend);
  // The cloud family is listed although it cannot be used, and its note is there for the settings
  // to show.
  EXPECT_FALSE(rows[2].available);
  EXPECT_EQ(rows[2].title, "Cloud voices (Azure \u2014 online only)");
  EXPECT_TRUE(rows[2].note.has_value());
}
