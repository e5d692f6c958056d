// Pictures in light, dark and Arabic: the AI menu in both modes, the
// platform connection with a saved own-key provider, and search results.

#include "hub_setup_world.h"

#include "support/look_shots.h"

#include "core/shared/services/storage/preferences.h"
#include "features/ai_hub/ai_hub_screen.h"
#include "features/local_ai/data/hf_hub.h"
#include "features/settings/presentation/screens/ai_platform_connection_controller.h"
#include "features/settings/presentation/screens/ai_platform_connection_screen.h"
#include "features/settings/presentation/screens/be_ai_provider_screen.h"
#include "features/settings/presentation/screens/hf_model_search_screen.h"
#include "features/settings/presentation/screens/setup_ai_screen.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using HubSetupShotsTest = HubSetupWorld;

// Each picture pairs a function that makes a page with a size and the keys of the parts that must
// be visible on it. The answers are registered first, since the connection and search pages load
// from them. Those two pages are driven until their data is in before they are handed over; the
// others are returned as built.
TEST_F(HubSetupShotsTest, Pictures) {
  // Declared before the shots so that it outlives the pages that send requests to it.
  FakeBackend hub;
  Preferences::instance().setString(localai::HfHub::baseUrlKey, hub.baseUrl().toString());
  // Answers without a delay. The last entry has no pipeline_tag, so the picture shows a card with
  // a tag and one without.
  hub.on("GET", "/api/models",
         FakeReply::json(QJsonArray{
             QJsonObject{{"id", "google/gemma-3n-E2B-it-litert-preview"}, {"downloads", 2'500'000}, {"likes", 999},
                         {"pipeline_tag", "image-text-to-text"}},
             QJsonObject{{"id", "litert-community/Qwen2.5-1.5B-Instruct"}, {"downloads", 84'210}, {"likes", 120},
                         {"pipeline_tag", "text-generation"}},
             QJsonObject{{"id", "bartowski/gemma-2-2b-it-GGUF"}, {"downloads", 1234}, {"likes", 5}}}));
  // Just openai is listed here, yet a deepseek card is expected below as well, so the cards don't
  // depend on this answer alone.
  backend.on("GET", "/AiProvider/catalog",
             FakeReply::json(QJsonObject{
                 {"success", true},
                 {"data", QJsonArray{QJsonObject{{"id", "openai"}, {"suggestedModels", QJsonArray{"gpt-4.1", "gpt-4o"}}}}}}));
  // The active choice names the source "byo" and an account, which puts the connection page in the
  // state with a saved own key.
  backend.on("GET", "/AiSelection",
             FakeReply::json(QJsonObject{
                 {"success", true},
                 {"data", QJsonObject{{"active", QJsonObject{{"source", "byo"}, {"providerId", "openai"},
                                                             {"modelId", "openai:gpt-4.1"}, {"accountId", "my-openai-key"}}},
                                      {"useDeviceControl", true}}}}));
  // The voice section's talk priority row is written in English in every language.
  const Shows beProvider{
      .parts = {"be-provider-intro", "be-provider-section:llm", "be-provider-section:voice", "be-provider-section:audio"},
      .ownTexts = {"Talk to AI — provider priority",
                   "Order which AI answers when you Talk to AI (Managed → your computer → hub → on-device); if one can't "
                   "answer, the next takes over"}};
  LookShots shots(clock);
  shots.take("ai_hub_setup", "hub", [] { return new AiHubScreen(QVariant()); }, QSize(480, 1500),
             {.parts = {"app-bar-title", "ai-hub-header", "ai-hub-tile:chat", "ai-hub-tile:setup", "ai-hub-tile:subscription"}});
  // Opened from the chat, the page is expected with the setup and subscription tiles; the chat
  // tile is left out of the list and the picture is a little lower.
  shots.take("ai_hub_setup", "hub_from_chat", [] { return new AiHubScreen(QVariantMap{{"fromChat", true}}); },
             QSize(480, 1400),
             {.parts = {"app-bar-title", "ai-hub-header", "ai-hub-tile:setup", "ai-hub-tile:subscription"}});
  shots.take("ai_hub_setup", "setup_ai", [] { return new SetupAiScreen; }, QSize(480, 960),
             {.parts = {"setup-ai-intro", "setup-ai-tile:use", "setup-ai-tile:providers", "setup-ai-tile:diagnostics"}});
  shots.take("ai_hub_setup", "be_ai_provider", [] { return new BeAiProviderScreen; }, QSize(480, 1500),
             beProvider);
  shots.take("ai_hub_setup", "platform_connection", [this]() -> QWidget* {
    // Returned before loading ends, the page could be pictured without its cards. The result of
    // the wait is dropped, so after a timeout the picture is still attempted and the list of parts
    // has to reveal what is absent.
    auto* page = new AiPlatformConnectionScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    return page;
  }, QSize(480, 1900),
             {.parts = {"ai-conn-intro", "ai-conn-card:openai", "ai-conn-card:deepseek"}});
  shots.take("ai_hub_setup", "hf_search_results", [this]() -> QWidget* {
    auto* page = new HfModelSearchScreen;
    // Sets the text directly instead of typing it. The wait that follows has to carry the page
    // through both the typing pause and the answer, and ends when all three models have arrived.
    page->onChanged("gemma");
    (void)drive([page] { return page->results().size() == 3; });
    return page;
  }, QSize(480, 720),
             {.parts = {"hf-search-query", "hf-search-description", "hf-search-results", "hf-result:google/gemma-3n-E2B-it-litert-preview"}});
}

}  // namespace
