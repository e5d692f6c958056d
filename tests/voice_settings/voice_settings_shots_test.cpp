// Pictures in light, dark and Arabic of the voice settings pages: talk
// priority, the engine order, an engine's page while it listens, the
// voice picker with its lists open and the conversational speech page.

#include "voice_settings_world.h"

#include "support/look_shots.h"

#include "features/settings/presentation/voice/speech_events_settings_screen.h"
#include "features/settings/presentation/voice/stt_engine_detail_screen.h"
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"
#include "features/settings/presentation/voice/voice_engine_priority_screen.h"
#include "features/settings/presentation/voice/voice_talk_priority_screen.h"

#include <QJsonArray>
#include <QVariantMap>

using VoiceSettingsShotsTest = VoiceSettingsWorld;

TEST_F(VoiceSettingsShotsTest, Pictures) {
  signIn();
  backend.on("GET", "/AiSelection/available",
             ok(QJsonObject{{"managed", QJsonArray{QJsonObject{{"source", "managed"}, {"providerId", "openai"},
                                                               {"models", QJsonArray{QJsonObject{{"id", "gpt"}}}}}}}}));
  auto handle = std::make_shared<HandleScript>();
  handle->voices = QVariantList{
      QVariantMap{{"name", "Jenny"}, {"locale", "en-US"}, {"gender", "female"}},
      QVariantMap{{"name", "Farid"}, {"locale", "fa-IR"}, {"gender", "male"}},
      QVariantMap{{"name", "Hoda"}, {"locale", "ar-EG"}, {"gender", "female"}},
      QVariantMap{{"name", "espeak en"}, {"locale", "en"}},
      QVariantMap{{"name", "espeak ar"}, {"locale", "ar"}}};
  FixedVoiceStore store;
  store.installed = {"sherpa-en-amy"};
  auto script = std::make_shared<SttEngineScript>();

  LookShots shots(clock);
  shots.take("voice_settings", "talk_priority", [this]() -> QWidget* {
    auto* page = new VoiceTalkPriorityScreen;
    (void)drive([page] { return !page->loading(); });
    page->reorder(3, 1);
    return page;
  }, QSize(520, 900));
  shots.take("voice_settings", "engine_order", [this]() -> QWidget* {
    auto* page = new VoiceEnginePriorityScreen;
    (void)drive([page] { return !page->loading(); });
    return page;
  }, QSize(520, 900));
  shots.take("voice_settings", "engine_testing", [this, script]() -> QWidget* {
    auto* page = new SttEngineDetailScreen(SttEngineKind::system, scriptedRecognisers(script));
    (void)drive([page] { return !page->loading(); });
    (void)runTask(page->startTest());
    script->partial(QStringLiteral("turn on the kitchen light"));
    return page;
  }, QSize(520, 1200));
  shots.take("voice_settings", "voice_picker", [this, handle, &store]() -> QWidget* {
    auto* page = new TtsVoicePickerScreen(scriptedVoices(handle, store));
    (void)drive([page] { return !page->loading(); });
    page->setVoiceCardsOpen(true, true);
    return page;
  }, QSize(520, 1700));
  shots.take("voice_settings", "speech_events", [this, handle, &store]() -> QWidget* {
    auto* page = new SpeechEventsSettingsScreen(scriptedVoices(handle, store), [] { return QStringLiteral("en-US"); });
    (void)drive([page] { return !page->loading(); });
    return page;
  }, QSize(520, 1500));
}
