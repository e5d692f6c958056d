// Pictures in light, dark and Arabic of the voice settings pages: talk
// priority, the engine order, an engine's page while it listens, the
// voice picker with its lists open and the conversational speech page;
// then the pages as readers of other languages meet them.

#include "voice_settings_world.h"

#include "support/look_shots.h"
#include "support/text_walk.h"

#include "core/i18n/locale_controller.h"

#include "features/settings/presentation/voice/speech_events_settings_screen.h"
#include "features/settings/presentation/voice/stt_engine_detail_screen.h"
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"
#include "features/settings/presentation/voice/voice_engine_priority_screen.h"
#include "features/settings/presentation/voice/voice_talk_priority_screen.h"
#include "l10n/keys/voice.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QVariantMap>

using VoiceSettingsShotsTest = VoiceSettingsWorld;

// Each picture is given a function that builds its page and brings it to the state to be shown.
// These pages are not opened through openPage(), so each function waits for the loading itself.
TEST_F(VoiceSettingsShotsTest, Pictures) {
  signIn();
  backend.on("GET", "/AiSelection/available",
             ok(QJsonObject{{"managed", QJsonArray{QJsonObject{{"source", "managed"}, {"providerId", "openai"},
                                                               {"models", QJsonArray{QJsonObject{{"id", "gpt"}}}}}}}}));
  auto handle = std::make_shared<HandleScript>();
  // The first three voices have a gender and a full locale, while the two espeak ones have
  // neither. Hoda is named again among the parts of the voice picker's picture, so the two must
  // stay in step.
  handle->voices = QVariantList{
      QVariantMap{{"name", "Jenny"}, {"locale", "en-US"}, {"gender", "female"}},
      QVariantMap{{"name", "Farid"}, {"locale", "fa-IR"}, {"gender", "male"}},
      QVariantMap{{"name", "Hoda"}, {"locale", "ar-EG"}, {"gender", "female"}},
      QVariantMap{{"name", "espeak en"}, {"locale", "en"}},
      QVariantMap{{"name", "espeak ar"}, {"locale", "ar"}}};
  // The store lives in the test and the functions below hold it by reference, so it is declared
  // before the shots that use it.
  FixedVoiceStore store;
  store.installed = {"sherpa-en-amy"};
  // The script is shared between the recognisers and the test, which feeds it the words that are
  // heard.
  auto script = std::make_shared<SttEngineScript>();

  LookShots shots(clock);
  shots.take("voice_settings", "talk_priority", [this]() -> QWidget* {
    auto* page = new VoiceTalkPriorityScreen;
    (void)drive([page] { return !page->loading(); });
    // Moves the on-device row from last to second place. The order then differs from the stored
    // one, which is what brings up the two save buttons named among the parts.
    page->reorder(3, 1);
    return page;
  }, QSize(520, 900), {.parts = {"voice-talk-bar-save", "voice-talk-intro-text", "voice_talk_managed", "reorder-handle-onDevice",
                                 "voice_talk_hub", "voice-talk-save"}});
  shots.take("voice_settings", "engine_order", [this]() -> QWidget* {
    auto* page = new VoiceEnginePriorityScreen;
    (void)drive([page] { return !page->loading(); });
    return page;
  }, QSize(520, 900), {.parts = {"voice-engine-intro-text", "voice-engine-listening-text", "voice-engine-download", "stt_system",
                                 "reorder-handle-stt_system", "stt_backendCloud"}});
  shots.take("voice_settings", "engine_testing", [this, script]() -> QWidget* {
    auto* page = new SttEngineDetailScreen(SttEngineKind::system, scriptedRecognisers(script));
    (void)drive([page] { return !page->loading(); });
    (void)runTask(page->startTest());
    // The words are sent only after startTest(), when the page is listening and can show them as a
    // transcript. They come from the script and not from the translations, hence their mention in
    // ownTexts.
    script->partial(QStringLiteral("turn on the kitchen light"));
    return page;
  }, QSize(520, 1200), {.parts = {"stt-detail-status", "stt-detail-language", "stt-detail-model", "stt-detail-download",
                                  "stt-detail-transcript", "stt-detail-stop", "stt-detail-default-title"},
                        .ownTexts = {"turn on the kitchen light"}});
  shots.take("voice_settings", "voice_picker", [this, handle, &store]() -> QWidget* {
    auto* page = new TtsVoicePickerScreen(scriptedVoices(handle, store));
    (void)drive([page] { return !page->loading(); });
    // Both voice cards are closed at first, and rows such as Hoda's are made only when their card
    // opens.
    page->setVoiceCardsOpen(true, true);
    return page;
  }, QSize(520, 1700), {.parts = {"tts-test-text", "tts-language", "tts-test", "tts-chain-name", "tts-download",
                                  "tts-neural-card-title", "tts-voice:system:Hoda", "tts-show-all-system", "tts-cloud-title"}});
  shots.take("voice_settings", "speech_events", [this, handle, &store]() -> QWidget* {
    // The second argument hands the page a fixed language tag, the same for every picture.
    auto* page = new SpeechEventsSettingsScreen(scriptedVoices(handle, store), [] { return QStringLiteral("en-US"); });
    (void)drive([page] { return !page->loading(); });
    return page;
  }, QSize(520, 1500), {.parts = {"speech-events-intro-text", "speech-events-master", "speech-events-style", "speech-events-amount-slider",
                                  "speech-events-group:pauses", "speech-events-limits-title", "speech-events-audible"}});
}

// Every page as readers of Arabic, Persian, German and Chinese meet it: talk
// priority without managed access (its hint, the skipped row, the save
// buttons after a move), the engine order, an engine's page while it
// listens, the voice picker with voices of both genders and the
// conversational speech page with every group open; no English text is
// left on any.
TEST_F(VoiceSettingsShotsTest, PagesReadInTheReadersLanguage) {
  signIn();
  // The managed list is empty but a local provider is there, so the talk page shows its hint and
  // the skipped row instead of treating the read as failed.
  backend.on("GET", "/AiSelection/available",
             ok(QJsonObject{{"managed", QJsonArray{}},
                            {"local", QJsonArray{QJsonObject{{"source", "local"}, {"providerId", "local"},
                                                             {"models", QJsonArray{QJsonObject{{"id", "q"}}}}}}}}));
  auto handle = std::make_shared<HandleScript>();
  // Two of these three voices have a gender. The espeak one has none, which matters for the count
  // further down.
  handle->voices = QVariantList{QVariantMap{{"name", "Jenny"}, {"locale", "en-US"}, {"gender", "female"}},
                                QVariantMap{{"name", "Farid"}, {"locale", "fa-IR"}, {"gender", "male"}},
                                QVariantMap{{"name", "espeak en"}, {"locale", "en"}}};
  FixedVoiceStore store;
  store.installed = {"sherpa-en-amy"};
  auto script = std::make_shared<SttEngineScript>();
  // The pages go before the voice store they read, and the language back to the system's.
  const auto restore = qScopeGuard([this] {
    // Runs on every way out, a failed assertion included, and before the store above is destroyed,
    // since locals go in reverse order. TearDown() would reset the navigator too late, when the
    // store is already gone.
    nav.reset();
    runTask(LocaleController::instance().setLocale(std::nullopt));
  });
  for (const char* tag : {"ar", "fa", "de", "zh-Hans"}) {
    // Keeps the bare language code: "zh-Hans" becomes "zh" and the other three stay as they are.
    const QString language = QString::fromLatin1(tag).left(2);
    // The language is set before any page is opened, so each page is built in it from the start.
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(tag))));
    // Collects the texts shown on the whole navigator and lists those that do not fit the
    // language. The names are exceptions that may stay as they are. It only expects and does not
    // assert, so one bad page does not hide the results of the next.
    const auto reads = [&](const char* page, const QSet<QString>& names = {}) {
      settle();
      const QStringList found = TextWalk::problems(TextWalk::shownTexts(nav.get()), language, names);
      EXPECT_TRUE(found.isEmpty()) << page << " in " << tag << ":\n" << found.join(u'\n').toStdString();
    };

    // Each openPage() in this loop replaces the navigator and with it the page before, so a page
    // must be read before the next one is opened.
    VoiceTalkPriorityScreen* talk = openPage<VoiceTalkPriorityScreen>([] { return new VoiceTalkPriorityScreen; });
    ASSERT_TRUE(talk && drive([talk] { return !talk->loading(); })) << tag;
    // The managed row stays first and skipped while the on-device row moves to second place, so
    // the skipped text and the save button are on the page together.
    talk->reorder(3, 1);
    settle();
    ASSERT_TRUE(find(talk, "voice-talk-skipped") && find(talk, "voice-talk-save")) << tag;
    reads("talk priority");

    VoiceEnginePriorityScreen* order = openPage<VoiceEnginePriorityScreen>([] { return new VoiceEnginePriorityScreen; });
    ASSERT_TRUE(order && drive([order] { return !order->loading(); })) << tag;
    // The engine's own name, which right-to-left lines and Chinese paint
    // apart from the rest of its title.
    reads("engine order", {QStringLiteral("Whisper")});
    if (language == u"fa") {
      // The positions are written in the reader's own digits, so the first one is a Persian 1.
      // Without any label value(0) gives an empty string, and the test fails instead of reading
      // past the list.
      EXPECT_EQ(textsOf(order, "voice-engine-position").value(0), QString::fromUtf8("۱"));
    }

    // The script is captured by value as a shared pointer, so the page's recognisers stay valid
    // however late the page is made.
    SttEngineDetailScreen* engine = openPage<SttEngineDetailScreen>(
        [script] { return new SttEngineDetailScreen(SttEngineKind::system, scriptedRecognisers(script)); });
    ASSERT_TRUE(engine && drive([engine] { return !engine->loading(); })) << tag;
    (void)runTask(engine->startTest());
    reads("engine page");

    TtsVoicePickerScreen* picker =
        openPage<TtsVoicePickerScreen>([handle, &store] { return new TtsVoicePickerScreen(scriptedVoices(handle, store)); });
    ASSERT_TRUE(picker && drive([picker] { return !picker->loading(); })) << tag;
    // The voice rows exist only in open cards, so without this neither the genders nor the
    // translated row texts would be checked.
    picker->setVoiceCardsOpen(true, true);
    settle();
    // Both genders' words, on the rows of the three voices that have one.
    const AppLocalizations& t = AppLocalizations::of(picker);
    // The words are looked up in the picker's own language, so the comparison holds for all four.
    const QStringList genders{t.text(tx::voiceTtsGenderFemale), t.text(tx::voiceTtsGenderMale)};
    int gendered = 0;
    for (QWidget* row : picker->findChildren<QWidget*>(QRegularExpression("^tts-voice:")))
      for (const QString& fact : row->accessibleDescription().split(", ")) gendered += genders.contains(fact);
    // Jenny and Farid account for two. The third is the installed neural voice, whose row matches
    // the same "tts-voice:" pattern.
    ASSERT_EQ(gendered, 3) << tag;
    reads("voice picker");

    SpeechEventsSettingsScreen* events = openPage<SpeechEventsSettingsScreen>(
        [handle, &store] { return new SpeechEventsSettingsScreen(scriptedVoices(handle, store), [] { return QStringLiteral("en-US"); }); });
    ASSERT_TRUE(events && drive([events] { return !events->loading(); })) << tag;
    // Each group is opened by its header, as the texts inside a closed group would not be read and
    // could stay in English unnoticed.
    for (const char* group : {"speech-events-group:pauses", "speech-events-group:disfluency", "speech-events-group:breath",
                              "speech-events-group:prosody", "speech-events-limits"}) {
      click(find(events, QString::fromLatin1(group) + "-header"));
      settle();
    }
    // This control belongs to the limits, the last group opened, so finding it shows that the
    // clicks took effect before the texts are read.
    ASSERT_TRUE(find(events, "speech-events-max-cues")) << tag;
    reads("speech events");
  }
}
