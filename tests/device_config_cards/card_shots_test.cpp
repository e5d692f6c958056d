// The setting cards of the device page as drawn: a voice hub's assistant
// card, the firmware picker and the deep-sleep and automatic-update cards,
// in the light theme and right to left in Arabic.

#include "card_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/i18n/locale_controller.h"
#include "features/devices/presentation/controller/device_settings_card_controllers.h"
#include "features/devices/presentation/controller/voice_assistant_card_controller.h"
#include "features/devices/presentation/widgets/device_settings_cards.h"
#include "features/devices/presentation/widgets/firmware_picker_panel.h"
#include "features/devices/presentation/widgets/voice_assistant_card.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <functional>

// Each picture goes through shoot(), which builds a temporary window, lets the caller fill its
// column with cards, checks the labels and saves a PNG. Nothing compares the result with a stored
// image: the test fails on a label showing a raw text key, a failed load or a failed save. Theme
// and locale live in singletons shared with other tests, so SetUp fixes the theme and TearDown
// gives the locale back.
class CardShotsTest : public CardWorld {
protected:
  void SetUp() override {
    CardWorld::SetUp();
    auto& host = HalvixThemeHost::instance();
    // With animations off and the mode fixed to light, the pictures don't depend on the desktop's
    // own theme or on when the grab happens.
    host.setAnimationsEnabled(false);
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark),
                   HalvixThemeMode::light);
  }
  // The Arabic pass leaves its locale in the singleton, so it is cleared here, while the world
  // CardWorld set up still exists.
  void TearDown() override {
    (void)runTask(LocaleController::instance().setLocale(std::nullopt));
    CardWorld::TearDown();
  }

  // Lays `build`'s widgets out in a page-coloured window and saves it.
  void shoot(const QString& name, bool rtl, const std::function<void(QWidget* page, QVBoxLayout* column)>& build,
             int height) {
    QWidget window;
    window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    // The colour shows because autoFillBackground is on; a plain QWidget would otherwise not be
    // sure to paint its palette's window colour.
    pal.setColor(QPalette::Window, hv(&window).bg);
    window.setPalette(pal);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(18);
    build(&window, column);
    // The stretch takes the height left over, so the cards keep their own height at the top
    // instead of being pulled apart.
    column->addStretch(1);
    window.resize(420, height);
    // Must be set before show(): the window then goes through layout and polishing as if visible,
    // without appearing on the desktop.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    // Let the switches' knobs finish their slide.
    clock.advance(Millis(1000));
    QCoreApplication::processEvents();
    for (QLabel* label : window.findChildren<QLabel*>()) {
      // Labels a card has hidden are not in the picture, so their text is not checked.
      if (!label->isVisibleTo(&window)) continue;
      EXPECT_FALSE(label->text().startsWith("devicesConfig")) << name.toStdString() << ": " << label->text().toStdString();
    }
    // The pictures go to the device_config folder under HALVIX_SHOT_DIR, or under the temp folder
    // when that variable is unset.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("device_config"));
    QDir().mkpath(dir.path());
    EXPECT_TRUE(window.grab().save(dir.filePath(name)));
  }

  std::unique_ptr<VoiceAssistantCardController> voiceHub() {
    // Both replies have to be registered before load() runs below, as the card gets its switches
    // from the first and the hub's wake word, voice and volume from the second.
    backend.on("GET", "/api/devices/vh-1/voice-assistant-config",
               envelope(QJsonObject{{"aiAssistantEnabled", true}, {"wakePhraseGate", true}}));
    backend.on("GET", "/VoiceHub/getByUserId",
               envelope(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{
                                                      {"id", "vh-1"}, {"wakeWord", "hey halvix"}, {"voice", "alloy"}, {"volume", 65}}}}}));
    auto card = std::make_unique<VoiceAssistantCardController>(context("VoiceHub", QJsonObject{{"deviceId", "vh-1"}}, "VoiceHub"));
    // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(runTask(card->load(), Millis(10000)));
    return card;
  }
};

TEST_F(CardShotsTest, TheSettingCardsLightAndInArabic) {
  // The controllers are made once and outlive the cards, which get plain pointers to them; each
  // card dies with its window at the end of shoot().
  auto voice = voiceHub();
  DeepSleepCardController deepSleep(context(
      "Temperature", QJsonObject{{"deviceId", "t-1"}, {"deepSleepEnabled", true}, {"sleepIntervalMinutes", 45}}, "temperature"));
  AutoUpdateCardController autoUpdate(context("Temperature", QJsonObject{{"deviceId", "t-1"}, {"autoUpdateHour", 23}}));
  // The record says 23 and the edit says 3, so the card is drawn with an unsaved change.
  autoUpdate.setHour(3);
  const FirmwarePickerModel picker = FirmwareUpdateController::pickerModel(
      {{"a", "1.4.0", "Extension"}, {"b", "1.3.2", ""}, {"c", "1.3.1", "Extension"}}, "1.3.2");

  // Light comes first because the Arabic locale, once set, stays until TearDown. Two passes of
  // three pictures give six files, told apart by the suffix.
  for (bool arabic : {false, true}) {
    if (arabic) {
      ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("ar")))));
    }
    const QString suffix = arabic ? QStringLiteral("_ar") : QStringLiteral("_light");
    shoot("card_voice_assistant" + suffix + ".png", arabic,
          [&](QWidget* page, QVBoxLayout* column) { column->addWidget(new VoiceAssistantCard(voice.get(), page)); }, 760);
    shoot("card_sleep_update" + suffix + ".png", arabic,
          [&](QWidget* page, QVBoxLayout* column) {
            column->addWidget(new DeepSleepCard(&deepSleep, page));
            column->addWidget(new AutoUpdateCard(&autoUpdate, page));
          },
          900);
    shoot("card_firmware_picker" + suffix + ".png", arabic,
          [&](QWidget* page, QVBoxLayout* column) { column->addWidget(new FirmwarePickerPanel(picker, {}, page)); }, 320);
  }
}
