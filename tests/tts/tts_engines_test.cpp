// The engines: the platform's voices (natural ones marked, gender guessed,
// names that differ in case merged, a failed list read again), speaking
// through a handle, the neural voices by language, and the cloud family.

#include "support/test_world.h"
#include "tts/tts_fakes.h"

#include "core/i18n/locale_controller.h"
#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

// Values are read as UTF-8 so that a name such as Chloé survives; keys are plain Latin-1. A key
// given twice keeps its last value.
QVariantMap record(std::initializer_list<std::pair<const char*, const char*>> fields) {
  QVariantMap out;
  for (const auto& [k, v] : fields) out.insert(QString::fromLatin1(k), QString::fromUtf8(v));
  return out;
}

}  // namespace

TEST(SystemVoiceTest, NaturalVoicesAreTheOnesWithoutARoboticMarker) {
  struct Case {
    QVariantMap voice;
    const char* name;
    bool natural;
  };
  // The markers in the name match in any case, as ESPEAK-ng shows. With an unmarked name the
  // record decides: quality "Normal" or "low" rules a voice out, "high" does not, and a missing
  // quality counts as natural. Both spellings of not installed in the features rule it out too.
  for (const Case& c : {Case{{}, "Samantha", true}, Case{{}, "English (eSpeak)", false}, Case{{}, "ESPEAK-ng", false},
                        Case{{}, "Pico TTS", false}, Case{record({{"quality", "Normal"}}), "Anna", false},
                        Case{record({{"quality", "low"}}), "Anna", false}, Case{record({{"quality", "high"}}), "Anna", true},
                        Case{record({{"features", "isNotInstalled=true"}}), "Anna", false},
                        Case{record({{"features", "NOTINSTALLED"}}), "Anna", false}}) {
    EXPECT_EQ(SystemTtsEngine::isNaturalVoice(c.voice, QString::fromUtf8(c.name)), c.natural) << c.name;
  }
}

TEST(SystemVoiceTest, GenderComesFromTheRecordThenFromTheName) {
  struct Case {
    QVariantMap voice;
    const char* name;
    std::optional<QString> gender;
  };
  // The record wins over the name: Tom with "female" is Female, Samantha with "Male" is Male.
  // Single letters count in either case. Only without a gender in the record does the name decide,
  // and an extra such as "(Enhanced)" does not get in the way. "neutral" with an unknown name
  // leaves the gender unset.
  for (const Case& c : {Case{record({{"gender", "female"}}), "Tom", "Female"},
                        Case{record({{"gender", "Male"}}), "Samantha", "Male"}, Case{record({{"gender", "f"}}), "x", "Female"},
                        Case{record({{"gender", "M"}}), "x", "Male"}, Case{{}, "Samantha (Enhanced)", "Female"},
                        Case{{}, "Tomas", "Male"}, Case{{}, "Persian", "Male"}, Case{{}, "Zzz", std::nullopt},
                        Case{record({{"gender", "neutral"}}), "Zzz", std::nullopt}}) {
    EXPECT_EQ(SystemTtsEngine::genderOfVoice(c.voice, QString::fromUtf8(c.name)), c.gender) << c.name;
  }
}

class SystemEngineTest : public TestWorld {
protected:
  // Shared with the speech handle that the engine owns, so a test can script answers and read the
  // log after handing the handle over. It must stay declared before `engine`, whose initializer
  // uses it.
  std::shared_ptr<HandleScript> handle = std::make_shared<HandleScript>();
  SystemTtsEngine engine{std::make_unique<ScriptedSpeechHandle>(handle)};
};

TEST_F(SystemEngineTest, VoicesAreListedOnceByNameSortedByLocale) {
  QVariantList voices;
  voices << record({{"name", "Anna"}, {"locale", "de-DE"}, {"quality", "low"}})
         << record({{"name", "anna"}, {"locale", "de-AT"}})   // natural: takes the first's place
         << record({{"name", "Bob"}, {"language", "en-US"}})  // the locale under its other key
         << record({{"name", "BOB"}, {"locale", "en-GB"}})    // both natural: the first stays
         << record({{"locale", "fr-FR"}})                     // no name: skipped
         << QVariant(42)                                      // not a record: skipped
         << record({{"name", "Chloé"}});
  handle->voices = voices;
  // Makes just the first read fail. The engine answers it with an empty list rather than an error,
  // and the next ask has to reach the handle again.
  handle->failVoiceReads = 1;
  EXPECT_TRUE(runTask(engine.listVoices())->isEmpty()) << "a failed read gives nothing";
  const auto listed = runTask(engine.listVoices());
  ASSERT_TRUE(listed);
  QStringList seen;
  for (const TtsVoice& v : *listed) seen << v.name + "@" + v.locale + (v.natural ? "+" : "-");
  // The order follows the locale, not the name: Chloé has an empty one and comes first, then
  // de-AT, then en-US. The plus shows that the natural anna replaced the low quality Anna along
  // with her locale de-DE.
  EXPECT_EQ(seen, (QStringList{"Chloé@+", "anna@de-AT+", "Bob@en-US+"}));
  // One failed read and one good one make two; the third ask below must leave the count there.
  EXPECT_EQ(handle->voiceReads, 2) << "the failure was not kept";
  (void)runTask(engine.listVoices());
  EXPECT_EQ(handle->voiceReads, 2) << "a good list is kept";
}

TEST_F(SystemEngineTest, SpeakingSetsProsodyLanguageAndVoiceAndReadsTheAnswer) {
  QVariantList voices;
  voices << record({{"name", "Alice"}, {"locale", "en-GB"}});
  handle->voices = voices;
  struct Case {
    std::optional<QString> locale;
    std::optional<QString> voice;
    std::optional<int> answer;
    bool spoken;
    QStringList log;
  };
  // Each run begins with a stop, which silences earlier speech. Alice is given without a locale,
  // and en-GB comes from the voice list; Nobody is not listed, so the locale part stays empty, yet
  // speaking goes on. An empty locale sets no language. For the result, 1 and a missing answer
  // both count as spoken, and only 0 means refused.
  for (const Case& c : {Case{"en-US", std::nullopt, 1, true, {"stop", "language en-US", "speak Hi"}},
                        Case{std::nullopt, "Alice", std::nullopt, true, {"stop", "voice Alice/en-GB", "speak Hi"}},
                        Case{"", "Nobody", 1, true, {"stop", "voice Nobody/", "speak Hi"}},
                        Case{"fa-IR", std::nullopt, 0, false, {"stop", "language fa-IR", "speak Hi"}}}) {
    handle->log.clear();
    handle->answer = c.answer;
    EXPECT_EQ(runTask(engine.speak("Hi", c.locale, c.voice)), c.spoken);
    // The waits are dropped because only the order of the commands matters here.
    handle->log.removeAll("wait");
    EXPECT_EQ(handle->log, c.log);
  }
  handle->log.clear();
  handle->answer = 1;
  // The arguments are pitch, then volume, while the log shows volume set first. The cases above
  // pass neither, and their logs hold no entry for them.
  EXPECT_EQ(runTask(engine._speak("Hi", QString("en"), std::nullopt, 1.5, 0.25)), true);
  EXPECT_EQ(handle->log, (QStringList{"stop", "volume 0.25", "pitch 1.5", "language en", "speak Hi"}));
  EXPECT_EQ(runTask(engine.speak("   ", QString("en"), std::nullopt)), false);
  // Aims the throw at the very next speak, however many the cases above have made.
  handle->throwOnSpeak = handle->speaks + 1;
  EXPECT_EQ(runTask(engine.speak("Hi", QString("en"), std::nullopt)), false) << "a failure is false";
}

TEST(NeuralVoiceTest, VoicesAreDescribedByIdAndChosenByLanguage) {
  struct Case {
    const char* id;
    QString name;
    QString locale;
    std::optional<QString> gender;
  };
  // The id splits at its dashes into family, language and voice. Known voices have their own name,
  // region and gender, and a neutral one such as lessac leaves the gender unset. An unknown voice
  // gets its name from the rest of the id, so lanfrica-medium reads "Lanfrica medium", and SW
  // becomes the locale sw. An id without a voice part, or of another family, stays whole as the
  // name with an empty locale.
  for (const Case& c : {Case{"sherpa-en-amy", "Amy \u2014 English US (female)", "en-US", "Female"},
                        Case{"sherpa-en-lessac", "Alex \u2014 English US (neutral)", "en-US", std::nullopt},
                        Case{"sherpa-fa-gyro", "Persian \u2014 Persian (male)", "fa-IR", "Male"},
                        Case{"sherpa-SW-lanfrica-medium", "Lanfrica medium (neural)", "sw", std::nullopt},
                        Case{"sherpa-de", "sherpa-de", "", std::nullopt}, Case{"piper-x-y", "piper-x-y", "", std::nullopt}}) {
    const TtsVoice v = describeNeuralVoice(QString::fromLatin1(c.id));
    EXPECT_EQ(v.id, c.id);
    EXPECT_EQ(v.name, c.name) << c.id;
    EXPECT_EQ(v.locale, c.locale) << c.id;
    EXPECT_EQ(v.gender, c.gender) << c.id;
    EXPECT_TRUE(v.natural);
  }
}

class NeuralVoiceNamesTest : public TestWorld {};

TEST_F(NeuralVoiceNamesTest, TheNamesAreSaidInTheUsersLanguage) {
  struct Case {
    const char* language;
    const char* id;
    QString name;
  };
  for (const Case& c : {Case{"de", "sherpa-en-amy", "Amy \u2013 Englisch US (weiblich)"},
                        Case{"fa", "sherpa-fa-amir", "Amir \u2014 \u0641\u0627\u0631\u0633\u06cc (\u0645\u0631\u062f)"},
                        Case{"fr", "sherpa-sw-lanfrica-medium", "Lanfrica medium (neuronale)"}}) {
    ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(c.language)))));
    EXPECT_EQ(describeNeuralVoice(QString::fromLatin1(c.id)).name, c.name) << c.language;
  }
  // The controller is one instance for the whole process, so the chosen language is cleared before
  // other tests describe voices.
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(std::nullopt)));
}

TEST(NeuralVoiceTest, WithoutAVoiceTheFirstInstalledOneOfTheLanguageSpeaks) {
  FixedVoiceStore store;
  NeuralTtsEngine engine(store);
  EXPECT_EQ(runTask(engine.speak("Hello", QString("en-GB"), std::nullopt)), false) << "nothing installed";
  // The order matters. en-GB skips the Persian voice and takes amy, whose own locale is en-US, so
  // the language alone has to match; with no language, the first in the list speaks.
  store.installed = {"sherpa-fa-amir", "sherpa-en-amy"};
  EXPECT_EQ(runTask(engine.speak("Hello", QString("en-GB"), std::nullopt)), true);
  EXPECT_EQ(runTask(engine.speak("Salam", std::nullopt, std::nullopt)), true) << "no language: the first voice";
  EXPECT_EQ(runTask(engine.speak("Hej", QString("sv"), std::nullopt)), false);
  // A voice asked for by id is not swapped for another, though amy speaks the same language.
  EXPECT_EQ(runTask(engine.speak("Hi", QString("en"), QString("sherpa-en-ryan"))), false) << "not installed";
  EXPECT_EQ(runTask(engine.speak("  ", QString("en"), std::nullopt)), false);
  // Just the two successful calls reached the store; the refused ones left nothing behind.
  EXPECT_EQ(store.spoken, (QStringList{"sherpa-en-amy: Hello", "sherpa-fa-amir: Salam"}));
  ASSERT_TRUE(runTask(engine.dispose()));
  // The single stop comes from dispose, so speaking has not stopped the store by itself.
  EXPECT_EQ(store.stops, 1);
}

TEST(CloudVoiceTest, TheCloudFamilyNeverSpeaks) {
  BackendTtsEngine engine;
  EXPECT_FALSE(engine.isAvailable());
  EXPECT_EQ(runTask(engine.speak("Hi", QString("en"), std::nullopt)), false);
  EXPECT_TRUE(runTask(engine.listVoices())->isEmpty());
}

TEST(EspeakVoiceListTest, TheListingBecomesVoiceRecords) {
  // Five lines give three records: the heading and the line without columns are dropped. The
  // letter after the slash gives the gender, and "-" leaves the key out altogether instead of
  // storing an empty value.
  const QByteArray listing =
      "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
      " 5  fa              --/M      Persian            ira/fa               \n"
      " 5  en-gb           --/F      English_(Great_Britain) gmw/en            (en 2)\n"
      " 5  xx              --/-      Odd                x/odd\n"
      "garbage\n";
  const QVariantList voices = parseEspeakVoiceList(listing);
  ASSERT_EQ(voices.size(), 3);
  const QVariantMap persian = voices[0].toMap();
  EXPECT_EQ(persian.value("name").toString(), "Persian");
  EXPECT_EQ(persian.value("locale").toString(), "fa");
  EXPECT_EQ(persian.value("gender").toString(), "male");
  EXPECT_EQ(voices[1].toMap().value("gender").toString(), "female");
  EXPECT_FALSE(voices[2].toMap().contains("gender"));
  // The name holds no robotic marker, so the verdict has to come from what the parser puts into
  // the record.
  EXPECT_FALSE(SystemTtsEngine::isNaturalVoice(persian, "Persian")) << "espeak-ng's voices sit behind the switch";
}

TEST(EspeakVoiceListTest, TheListIsKeptForTheProcessAndReadAgainBehindEachAsk) {
  // An espeak-ng first in the PATH that lists the voice the test writes.
  QTemporaryDir dir;
  const QString listing = dir.filePath(QStringLiteral("listing"));
  // Opening for writing empties the file, so it lists one voice at a time, and the file is closed
  // on return, before the program can read it. The lambda returns nothing because ASSERT_TRUE
  // leaves with a bare return.
  const auto list = [&](const QByteArray& voice) {
    QFile file(listing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Pty Language Age/Gender VoiceName File Other Languages\n 5  fa  --/M  " + voice + "  ira/fa\n");
  };
  list("First");
  QFile program(dir.filePath(QStringLiteral("espeak-ng")));
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  // The script prints the listing anew at each run, so a later change of that file is enough to
  // change its answer.
  program.write("#!/bin/sh\ncat '" + listing.toUtf8() + "'\n");
  // Closing flushes the script to disk; Linux also refuses to run a file that is still open for
  // writing.
  program.close();
  program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  // The old PATH stays behind the new folder because the script still has to find cat.
  qputenv("PATH", dir.path().toUtf8() + ':' + path);
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  const std::unique_ptr<SystemSpeechHandle> handle = createSystemSpeechHandle();
  // Each call is a real ask: it returns the list kept so far and sets off a new read behind it.
  // Polling with it is therefore what brings the new list in.
  const auto names = [&] {
    QStringList out;
    for (const QVariant& voice : taskResult(handle->getVoices()).toList()) out << voice.toMap().value("name").toString();
    return out;
  };
  // Whatever an earlier ask in this process kept, the list read behind it is this espeak-ng's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return names() == QStringList{"First"}; }, 5000));
  list("Second");
  // The first ask after the change still answers First, as its own read has yet to finish; Second
  // can only show up in a later ask, hence the wait below.
  EXPECT_EQ(names(), QStringList{"First"}) << "the kept list comes at once";
  EXPECT_TRUE(QTest::qWaitFor([&] { return names() == QStringList{"Second"}; }, 5000))
      << "and espeak-ng is asked again for the next ask";
}
