// Pictures in light, dark and Arabic: the page with the hub card open and a
// minted token, and Ollama's page with the models hidden as too big.

#include "use_ai_world.h"

#include "support/look_shots.h"
#include "support/painted_runs.h"

#include "features/ai_host/services/device_resource_monitor.h"
#include "features/settings/presentation/screens/local_engine_screen.h"
#include "features/settings/presentation/screens/use_ai_provider_controller.h"
#include "features/settings/presentation/screens/use_ai_provider_screen.h"
#include "features/settings/presentation/widgets/hub_device_token_box.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/settings.h"

namespace {

using UseAiShotsTest = UseAiWorld;

// Sets up the backend and the device probe first, then lets LookShots build each page through a
// callback. The callbacks bring a page to the state worth showing before they return it, and the
// parts listed with each picture name the widgets it is meant to contain.
TEST_F(UseAiShotsTest, Pictures) {
  // The id matches the first host below, which makes that host this computer. It has to be stored
  // before a page starts and reads it.
  setThisDevice("own");
  // This computer runs Ollama with two models, of which phi3 is loaded; the other host is online
  // but lists no engines.
  setHosts(QJsonArray{host("own", "Desk", "linux", true, QJsonArray{engine("ollama", {"llama3.2", "phi3"})}, {"phi3"}),
                      host("h-1", "Office-Hub-PC", "windows", true)});
  answer("/AiProvider/config", QJsonObject{{"provider", "hub"}, {"providerName", "Halvix Hub"}});
  // The expiry is at 10:00 UTC, so the local date stays 2026-06-01 for offsets from 10 hours
  // behind UTC up to just under 14 ahead. The picture and the expected text agree in nearly every
  // time zone.
  backend.on("GET", "/AiProvider/hosts/h-1/device-token",
             ok(QJsonObject{{"tokens", QJsonArray{QJsonObject{{"sessionId", "s-1"}, {"deviceId", "h-1"},
                                                             {"deviceName", "Office-Hub-PC"},
                                                             {"expiresAt", "2026-06-01T10:00:00Z"}}}}}));
  backend.on("POST", "/AiProvider/hosts/h-1/device-token", ok(QJsonObject{{"deviceToken", "hubtok-demo-0000"}}));
  // Fixed figures replace the readings of the machine running the test. With 8192 MB of memory,
  // 5000 of it available, the same models are hidden as too big wherever the pictures are taken.
  DeviceResourceMonitor::instance().setProbe([]() -> QCoro::Task<DeviceResources> {
    DeviceResources r;
    r.ramTotalMb = 8192;
    r.ramAvailMb = 5000;
    r.diskTotalMb = 500000;
    r.diskFreeMb = 200000;
    r.processors = 8;
    co_return r;
  });
  LookShots shots(clock);
  // A token's expiry is written year-month-day in every language.
  const QString expires = PaintedRuns::withoutDirectionMarks(
      lookupAppLocalizations(AppLocale("ar"))->text(tx::settingsUseAiExpiresOn, QStringLiteral("2026-06-01")));
  // The steps depend on their order: the controller loads, the cards are opened, the token box
  // finishes its list, and the token is created last. Created earlier, it could be missing from
  // the picture or be disturbed by the load.
  shots.take("use_ai_provider", "page_hub_token", [this]() -> QWidget* {
    auto* page = new UseAiProviderScreen;
    page->start();
    (void)drive([page] { return !page->controller().loading(); });
    // Shown at the picture's size, so the cards open where they show.
    page->resize(480, 3200);
    page->show();
    // The token box sits in the hub card, so this card has to be open for the token parts to show.
    page->findChild<UseAiProviderCard*>("use-ai-card-hub")->setExpanded(true);
    page->findChild<UseAiProviderCard*>("use-ai-card-local")->setExpanded(true);
    // The wait that follows asks for a list that is not empty, because a box that has not started
    // loading would also report that it is not loading.
    auto* box = page->findChild<HubDeviceTokenBox*>("use-ai-hub-tokens");
    (void)drive([box] { return !box->isLoading() && !box->tokens().isEmpty(); });
    (void)runTask(box->mint(), Millis(10000));
    return page;
  }, QSize(480, 3200), {.parts = {"use-ai-intro-text", "use-ai-card-halvix", "use-ai-engine-ollama", "use-ai-card-local",
                                  "use-ai-model:own:ollama:phi3-use", "use-ai-card-hub-title", "use-ai-hub-install-run",
                                  "use-ai-hub-token-value", "use-ai-hub-token-copy", "use-ai-hub-token-row"},
                        .ownTexts = {"Desk", "linux", "Office-Hub-PC", "hubtok-demo-0000", expires}});
  shots.take("use_ai_provider", "engine_hidden_models", [this]() -> QWidget* {
    // Built straight from its provider, without the settings page around it. The wait below lasts
    // until the hidden-models section exists, since that needs both the model list and the probe's
    // figures.
    auto* page = new LocalEngineScreen(OnDeviceProvider::ollama);
    (void)drive([page] { return page->findChild<QWidget*>("local-engine-hidden") != nullptr; });
    return page;
  }, QSize(480, 1400), {.parts = {"resource-panel-title", "resource-meter-memory-bar", "local-engine-hidden-title",
                                  "local-engine-hidden:gemma2", "local-engine-make-default", "local-engine-help"}});
}

}  // namespace
