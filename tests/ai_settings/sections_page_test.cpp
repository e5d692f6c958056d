// The credits, purchase, voice, shared and token sections of the AI
// Settings page as the user sees them: the low-credits card, the pack rows
// in the chosen currency, a top-up answered on the payment sheet, the
// empty token field that cannot be saved, the health panel kept across
// rebuilds; shots light, dark and Arabic.

#include "ai_settings_world.h"

#include "support/look_shots.h"
#include "support/recording_presenter.h"

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/widgets/provider_health_view.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Builds each sheet and taps the control named `tap` on it.
class SheetTapper final : public HalvixOverlayPresenter {
public:
  // Object name of the control to activate; it has to be set before the sheet is presented.
  QString tap;
  // Counts each sheet presented, even one on which the control was not found.
  int sheets = 0;
  // Answers a sheet without showing it: builds the panel, activates the control and returns what
  // the panel handed to its callback. If nothing is found or the control reports no result, the
  // returned value is an invalid QVariant. The panel is destroyed when the coroutine ends.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++sheets;
    auto result = std::make_shared<QVariant>();
    // The callback holds its own share of the result, so the value stays valid however long the
    // panel keeps the callback.
    std::unique_ptr<QWidget> panel(request.build([result](const QVariant& v) { *result = v; }));
    if (auto* control = dynamic_cast<HalvixAccessibleControl*>(panel->findChild<QWidget*>(tap))) control->accessibleActivate();
    co_return *result;
  }
  // The bar is deleted here because it is not shown and would otherwise be left without an owner.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

class RecordingAppNavigator final : public AppNavigator {
public:
  // Keeps route and arguments and opens nothing, so a test can check where the page wanted to go.
  void pushNamed(const QString& route, const QVariantMap& arguments) override { pushed.append({route, arguments}); }
  QList<std::pair<QString, QVariantMap>> pushed;
};

// Gives each section something to show. The answers are scripted in SetUp, so they are there
// before openPage(), and a test that wants other data has to replace them before that call.
class AiSectionsPageTest : public AiSettingsWorld {
protected:
  // The base runs first because the backend and the clock used here come from it. The numbers feed
  // the texts checked below, so changing one here changes an expected line there.
  void SetUp() override {
    AiSettingsWorld::SetUp();
    answer("/AiProvider/credits", QJsonObject{{"planKey", "free"}, {"monthlyTotal", 1000}, {"monthlyRemaining", 400},
                                              {"purchased", 0}, {"totalRemaining", 400}});
    answer("/AiProvider/credits/packs",
           QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "p5"}, {"name", "Starter"}, {"credits", 1000}, {"gbpMinor", 500},
                                                        {"usdMinor", 599}, {"eurMinor", 549}},
                                            QJsonObject{{"id", "p20"}, {"name", "Plus"}, {"credits", 4000}, {"gbpMinor", 1500},
                                                        {"usdMinor", 1799}, {"eurMinor", 1699}, {"highlighted", true}}}}});
    // The wallet is a list with one balance per currency, in minor units: 250 in USD is shown as
    // 2.50. USD comes before GBP, so the line has to follow the chosen currency.
    backend.on("GET", "/wallet/u1", FakeReply::json(QJsonArray{QJsonObject{{"currencyIso", "USD"}, {"amountMinor", 250}},
                                                              QJsonObject{{"currencyIso", "GBP"}, {"amountMinor", 4200}}}));
    // The total is the sum of the two parts, 1200 + 34000 = 35200, and the page shows all three.
    answer("/AiProvider/byo-usage", QJsonObject{{"providers", QJsonArray{QJsonObject{{"provider", "openai"}, {"promptTokens", 1200},
                                                                               {"completionTokens", 34000}, {"totalTokens", 35200},
                                                                               {"chatRoomCount", 1}}}}});
    // One computer with both a speech-to-text and a text-to-speech engine, so the saved voice
    // choice below points at a host that exists.
    setHosts(QJsonArray{host("pc-1", "Desk", "linux", QJsonArray{engine("whisper", "installed", {}), engine("edge-tts", "installed", {})})});
    answer("/AiProvider/voice", QJsonObject{{"sttProvider", "local"}, {"sttHostDeviceId", "pc-1"}, {"ttsProvider", "local"},
                                            {"ttsHostDeviceId", "pc-1"}, {"voice", "en-GB-Sonia"}, {"language", "en"}});
    backend.on("GET", "/AiProvider/voices", ok(QJsonObject{{"voices", QJsonArray{"en-GB-Sonia", "de-DE-Katja"}}}));
    backend.on("GET", "/AiProvider/sttLanguages", ok(QJsonObject{{"languages", QJsonArray{"en", "de"}}}));
    answer("/AiProvider/shared",
           QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "s1"}, {"ownerName", "Ann"}, {"providerName", "OpenAI"},
                                                        {"model", "gpt-4o"}, {"displayName", "Ann's OpenAI"}},
                                            QJsonObject{{"id", "s2"}, {"ownerName", "Bo"}, {"providerName", "Ollama"},
                                                        {"kind", "host"}, {"online", false}}}}});
    // The time is taken from the test clock, 90 seconds ahead, so the provider still counts as
    // paused however long the test really takes.
    backend.on("GET", "/AiProvider/health",
               ok(QJsonObject{{"providers", QJsonArray{QJsonObject{{"provider", "openai"}, {"healthy", false},
                                                                   {"consecutiveFailures", 3},
                                                                   {"openUntil", clock.nowUtc().addSecs(90).toString(Qt::ISODate)}}}}}));
  }
  // The page goes first, while the base fixture is still up. The presenter and the navigator
  // registered by a test are locals of its body, so the pointers are cleared or a later test would
  // reach dead objects.
  void TearDown() override {
    page.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    AppNavigator::setKey(nullptr);
    AiSettingsWorld::TearDown();
  }
  // The end of the load is not enough, since credits and packs come with later calls; waiting for
  // their widgets lets tests read them at once. ASSERT ends this helper only, not the test.
  void openPage() {
    page = std::make_unique<AiProviderScreen>();
    page->resize(420, 3200);
    page->show();
    ASSERT_TRUE(settle([&] { return !page->state().loading() && find("ai-provider-packs") && find("ai-provider-credits"); }));
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return page ? page->findChild<T*>(name) : nullptr;
  }
  // A missing label gives an empty text, so the comparison in the test fails with a message
  // instead of crashing on null.
  QString text(const char* name) const {
    auto* label = find<QLabel>(QString::fromLatin1(name));
    return label ? label->text() : QString();
  }
  // The short wait after the activation lets the event loop carry out the change before the caller
  // looks for new widgets.
  void tap(const QString& name) {
    auto* control = dynamic_cast<HalvixAccessibleControl*>(find(name));
    ASSERT_TRUE(control) << name.toStdString();
    control->accessibleActivate();
    QTest::qWait(30);
  }

  std::unique_ptr<AiProviderScreen> page;
};

TEST_F(AiSectionsPageTest, CreditsPacksAndATopUpFromTheSheet) {
  openPage();
  EXPECT_EQ(text("ai-provider-credits-title"), "400 credits left");
  EXPECT_EQ(text("ai-provider-credits-line"), "400 of 1,000 monthly credits • Free plan")
      << "the plan by its one name; no extra part for 0 bought";
  EXPECT_TRUE(find("ai-provider-credits-low"));
  ASSERT_TRUE(settle([&] { return find("ai-provider-byo-breakdown") != nullptr; }));
  EXPECT_EQ(text("ai-provider-byo-line"), "35,200 tokens used so far • billed by OpenAI, not Halvix.");
  EXPECT_EQ(text("ai-provider-byo-breakdown"), "1,200 in • 34,000 out • 1 chat");

  // The label changes with a later rebuild, so the test waits for it: a usdMinor of 599 has to
  // read 5.99 USD. The button is found again in each poll, as the old one may be gone.
  page->state().setCurrency("USD");
  ASSERT_TRUE(settle([&] { return find<HalvixButton>("ai-provider-pack-buy-p5") &&
                                  find<HalvixButton>("ai-provider-pack-buy-p5")->label() == "5.99 USD"; }));
  EXPECT_EQ(text("ai-provider-wallet-line"), "Wallet: 2.50 USD");

  SheetTapper sheet;
  sheet.tap = QStringLiteral("payment-method-top-up");
  HalvixOverlayPresenter::setInstance(&sheet);
  RecordingAppNavigator navigator;
  AppNavigator::setKey(&navigator);
  tap("ai-provider-pack-buy-p5");
  ASSERT_TRUE(settle([&] { return !navigator.pushed.isEmpty(); }));
  // One sheet and one route are expected: top-up leaves for the wallet with the chosen currency,
  // and no purchase is sent.
  EXPECT_EQ(sheet.sheets, 1);
  EXPECT_EQ(navigator.pushed[0].first, "/dashboard/wallet/topup");
  EXPECT_EQ(navigator.pushed[0].second, (QVariantMap{{"currency", "USD"}}));
  EXPECT_EQ(count("POST", "/AiProvider/credits/purchase"), 0);

  // The custom amount's estimate at the biggest pack's rate.
  auto* field = find<HalvixTextField>("ai-provider-custom-amount-field");
  ASSERT_TRUE(field);
  auto* line = qobject_cast<QLineEdit*>(field->editor());
  line->setFocus();
  // 5.00 is 500 minor units, and the p20 pack gives 4000 credits for a gbpMinor of 1500, so 500 ×
  // 4000 / 1500 = 1333.3 is shown as 1,333.
  QTest::keyClicks(line, "5.00");
  ASSERT_TRUE(settle([&] { return find("ai-provider-custom-estimate") != nullptr; }));
  EXPECT_EQ(text("ai-provider-custom-estimate"), "≈ 1,333 credits (estimated — confirmed at purchase)");
}

TEST_F(AiSectionsPageTest, SectionsOpenAndTheTokenNeedsText) {
  openPage();
  EXPECT_FALSE(find("ai-provider-voice")) << "the cards start collapsed";
  // The section's rows don't exist while its card is collapsed, so the header is tapped and the
  // rows awaited before they are looked up.
  tap("ai-provider-voice-card-header");
  ASSERT_TRUE(settle([&] { return find("ai-provider-voice") != nullptr; }));
  EXPECT_TRUE(find("ai-provider-stt-host"));
  EXPECT_TRUE(find("ai-provider-language-code"));
  tap("ai-provider-shared-card-header");
  ASSERT_TRUE(settle([&] { return find("ai-provider-shared-s2") != nullptr; }));
  // The row is there to be seen but must not switch; a reaction would show up as a PUT of the
  // configuration.
  tap("ai-provider-shared-s2");
  EXPECT_EQ(count("PUT", "/AiProvider/config"), 0) << "an offline shared host does not react";

  tap("ai-provider-hf-card-header");
  ASSERT_TRUE(settle([&] { return find<HalvixButton>("ai-provider-hf-save") != nullptr; }));
  EXPECT_TRUE(find<HalvixButton>("ai-provider-hf-save")->isDisabled());
  EXPECT_TRUE(find<HalvixButton>("ai-provider-hf-default")->isDisabled());
  auto* line = qobject_cast<QLineEdit*>(find<HalvixTextField>("ai-provider-hf-token")->editor());
  EXPECT_TRUE(line->text().isEmpty()) << "never prefilled";
  // Password mode keeps the typed token from being readable on the screen.
  EXPECT_EQ(line->echoMode(), QLineEdit::Password);
  // A single piece of text is enough to enable saving; the page does not hold back a short token.
  QTest::keyClicks(line, "hf_x");
  EXPECT_FALSE(find<HalvixButton>("ai-provider-hf-save")->isDisabled());

  // One health view for the page's life, through every rebuild.
  ProviderHealthView* health = page->healthView();
  ASSERT_TRUE(health);
  ASSERT_TRUE(settle([&] { return health->isVisible(); }));
  // Takes the number of reads so far instead of assuming one, so the check is only about what the
  // rebuilds add.
  const int reads = count("GET", "/AiProvider/health");
  // Two rebuilds in a row must keep the same object and fetch nothing. A view made anew would load
  // its data again and lose what it shows.
  page->rebuildNow();
  page->rebuildNow();
  EXPECT_EQ(page->healthView(), health);
  EXPECT_EQ(count("GET", "/AiProvider/health"), reads);
}

TEST_F(AiSectionsPageTest, Shots) {
  LookShots shots(clock);
  // Like a plain factory, but with a height per shot. The inner lambda copies both parameters,
  // because they no longer exist when the shot calls it.
  const auto make = [&](const std::function<void(AiProviderScreen&)>& arrange, int height) {
    return [&, arrange, height]() -> QWidget* {
      auto* screen = new AiProviderScreen;
      screen->resize(420, height);
      (void)QTest::qWaitFor([&] { return !screen->state().loading() && !screen->state().packs().isEmpty() &&
                                         screen->healthView() && screen->healthView()->isLoaded(); }, 5000);
      // Shots without an arrangement pass an empty function, and calling one throws, hence the
      // check.
      if (arrange) arrange(*screen);
      QTest::qWait(50);
      // Rebuilds after the arrangement and the short wait, so that the picture has the final state
      // and not a pending one.
      screen->rebuildNow();
      return screen;
    };
  };
  // "Starter" is the name the backend gives its smallest pack.
  const Shows credits{.parts = {"provider-health", "ai-provider-credits", "ai-provider-packs", "ai-provider-custom-amount"},
                      .ownTexts = {"Starter"}};
  shots.take("ai_settings", "credits", make({}, 1400), QSize(420, 1400),
             credits);
  // The currency is changed after the load, so the same answers as in the shot before are shown
  // with their USD prices.
  shots.take("ai_settings", "packs", make([](AiProviderScreen& s) { s.state().setCurrency("USD"); }, 1400), QSize(420, 1400),
             credits);
  shots.take("ai_settings", "voice",
             make([](AiProviderScreen& s) {
               // The cards start collapsed, so the three are opened through the state. The voices
               // may still be on their way then and are waited for, or the picture could show the
               // section without them.
               s.state().setVoiceOpen(true);
               s.state().setSharedOpen(true);
               s.state().setHfOpen(true);
               (void)QTest::qWaitFor([&] { return !s.state().voices().isEmpty(); }, 3000);
             }, 4200),
             QSize(420, 4200),
             {.parts = {"ai-provider-voice-card", "ai-provider-shared-card", "ai-provider-hf-card"}, .ownTexts = {"Starter"}});
  shots.take("ai_settings", "health", make({}, 700), QSize(420, 700),
             {.parts = {"ai-provider-explainer", "provider-health", "provider-health-count"}, .ownTexts = {"Starter"}});
}

}  // namespace
