// The platform connection: the provider-qualified id rule, the catalogue and
// the saved selection read over TLS, and what Save sends and allows.

#include "hub_setup_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/observability/crash_reporter.h"
#include "features/settings/presentation/screens/ai_platform_connection_controller.h"
#include "features/settings/presentation/screens/ai_platform_connection_screen.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

namespace {

using Controller = AiPlatformConnectionController;

// Puts the data into the success envelope that the fake backend answers with.
FakeReply okData(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QJsonObject provider(const QString& id, const QJsonArray& models) {
  return {{"id", id}, {"displayName", id}, {"suggestedModels", models}};
}

class PlatformConnectionTest : public HubSetupWorld {
protected:
  void SetUp() override {
    HubSetupWorld::SetUp();
    // Each record tries one rule: openai brings a plain new list, gemini an empty one, mistral is
    // not among the controller's providers, and deepseek comes twice. Anthropic and grok are
    // absent and keep their built-in lists.
    backend.on("GET", "/AiProvider/catalog",
               okData(QJsonArray{provider("openai", {"gpt-4.1", "gpt-4o"}), provider("gemini", QJsonArray{}),
                                 provider("mistral", {"mistral-large"}), provider("deepseek", {"deepseek-v3"}),
                                 provider("deepseek", {"deepseek-chat", "deepseek-r2"})}));
    // An empty selection, so a test starts with no active provider unless it sets another answer
    // before load.
    backend.on("GET", "/AiSelection", okData(QJsonObject{}));
    backend.on("PUT", "/AiSelection", okData(true));
  }
  // Waits for both reads to end; the lists and the saved choice can be checked only after that.
  void load(Controller& c) { runTask(c.load()); }
};

// Qualifying drops the text up to the first colon, then puts the given provider in front. So
// "openai:gpt-4o" under anthropic becomes "anthropic:gpt-4o", and "x:y:z" loses only "x". An empty
// model stays empty and does not become "openai:".
TEST(AiModelIdsTest, QualifyAndDisplayKeepOneProviderPrefix) {
  struct Case {
    const char* provider;
    const char* model;
    const char* qualified;
    const char* shown;
  };
  const std::vector<Case> cases{
      {"openai", "gpt-4o", "openai:gpt-4o", "gpt-4o"},     {"openai", "openai:gpt-4o", "openai:gpt-4o", "gpt-4o"},
      {"anthropic", "openai:gpt-4o", "anthropic:gpt-4o", "gpt-4o"}, {"openai", "x:y:z", "openai:y:z", "y:z"},
      {"openai", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(Controller::qualify(c.provider, c.model), c.qualified);
    // The shown form depends on the model text alone; the provider has no part in it.
    EXPECT_EQ(Controller::display(c.model), c.shown);
  }
}

// The five providers and their order are fixed in the controller. The catalogue can change a
// provider's models but cannot add a provider.
TEST_F(PlatformConnectionTest, TheCatalogueReplacesOnlyTheFiveProvidersLists) {
  Controller c;
  load(c);
  EXPECT_FALSE(c.loading());
  EXPECT_EQ(c.providerIds(), (QStringList{"openai", "anthropic", "gemini", "grok", "deepseek"}));
  EXPECT_EQ(c.modelsFor("openai"), (QStringList{"gpt-4.1", "gpt-4o"}));
  // With nothing saved, the first model of the list is the chosen one.
  EXPECT_EQ(c.selectedModel("openai"), "gpt-4.1");
  // An empty list and a sixth provider change nothing; a later record wins.
  EXPECT_EQ(c.modelsFor("gemini"), (QStringList{"gemini-2.5-flash", "gemini-2.5-pro"}));
  EXPECT_TRUE(c.modelsFor("mistral").isEmpty());
  // The later record replaces the earlier one and is not merged with it, so "deepseek-v3" is gone.
  EXPECT_EQ(c.modelsFor("deepseek"), (QStringList{"deepseek-chat", "deepseek-r2"}));
  EXPECT_EQ(c.selectedModel("deepseek"), "deepseek-chat");
  EXPECT_FALSE(c.activeProviderId());
}

// The saved model matches neither "gpt-4.1" nor "gpt-4o", so it is put in front of them and the
// list grows to three. Without that, the page could not show the choice the user already made.
TEST_F(PlatformConnectionTest, ASavedOwnKeyModelMissingFromTheCatalogueComesFirstAndChosen) {
  // Pascal case and a device-control flag as text, as some servers answer.
  backend.on("GET", "/AiSelection",
             okData(QJsonObject{{"Active", QJsonObject{{"Source", "byo"}, {"ProviderId", "openai"},
                                                       {"ModelId", "openai:gpt-5-preview"}, {"AccountId", "my-openai-key"}}},
                                {"useDeviceControl", "true"}}));
  Controller c;
  load(c);
  // The answer uses "Active" and "ProviderId", so this also shows that Pascal case keys are read.
  EXPECT_EQ(c.activeProviderId(), "openai");
  EXPECT_EQ(c.modeFor("openai"), ConnectionMode::byo);
  EXPECT_EQ(c.modelsFor("openai"), (QStringList{"openai:gpt-5-preview", "gpt-4.1", "gpt-4o"}));
  EXPECT_EQ(c.selectedModel("openai"), "openai:gpt-5-preview");
  EXPECT_EQ(c.accountFor("openai"), "my-openai-key");
  // Own-key mode asks for an account, and the saved selection brought one.
  EXPECT_FALSE(c.needsAccount("openai"));

  // A saved id that matches a listed one by its shown form inserts nothing.
  c.applySelection(AiPlatformSelection{"managed", QString("openai"), QString("openai:gpt-4o"), std::nullopt, true});
  // Still three: "openai:gpt-4o" is shown as "gpt-4o", which is listed, and the model put in front
  // earlier stays.
  EXPECT_EQ(c.modelsFor("openai").size(), 3);
  EXPECT_EQ(c.selectedModel("openai"), "gpt-4o");
  // The list holds the short form, but what is sent carries the provider prefix again.
  EXPECT_EQ(c.buildSelection("openai").modelId, "openai:gpt-4o");
  // A provider outside the five is no card's.
  c.applySelection(AiPlatformSelection{"managed", QString("mistral"), QString("m"), std::nullopt, true});
  // The whole selection is passed over, so openai stays active.
  EXPECT_EQ(c.activeProviderId(), "openai");
}

// Covers the save outcomes in turn: a managed save, an own-key save stopped for want of an
// account, the same save with one, and a save the server refuses. The steps build on each other,
// so their order matters.
TEST_F(PlatformConnectionTest, SaveSendsTheSelectionInKeyOrderWithAnAccountOnlyForOwnKey) {
  Controller c;
  load(c);
  EXPECT_EQ(runTask(c.save("anthropic")), Controller::SaveOutcome::saved);
  EXPECT_EQ(c.activeProviderId(), "anthropic");
  c.setMode("openai", ConnectionMode::byo);
  // This attempt ends before any request, which is why only two bodies are expected below.
  EXPECT_EQ(runTask(c.save("openai")), Controller::SaveOutcome::needsAccount);
  c.setAccount("openai", "my-openai-key");
  c.setModel("openai", "gpt-4o");
  EXPECT_EQ(runTask(c.save("openai")), Controller::SaveOutcome::saved);
  const QList<RecordedRequest> puts = backend.requestsTo("/AiSelection");
  QStringList bodies;
  // The recorded requests to this path include the GET made by load, so only the PUTs are kept.
  for (const RecordedRequest& r : puts)
    if (r.method == "PUT") bodies << QString::fromUtf8(r.body);
  // The raw text is compared, not parsed objects, because parsing would lose the key order. The
  // managed body has no accountId key at all, not an empty one.
  EXPECT_EQ(bodies, (QStringList{
                        R"({"active":{"source":"managed","providerId":"anthropic","modelId":"anthropic:claude-3-5-sonnet-latest"},"useDeviceControl":true})",
                        R"({"active":{"source":"byo","providerId":"openai","modelId":"openai:gpt-4o","accountId":"my-openai-key"},"useDeviceControl":true})"}));

  // A refused save keeps the active provider.
  backend.on("PUT", "/AiSelection", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 500));
  EXPECT_EQ(runTask(c.save("grok")), Controller::SaveOutcome::failed);
  EXPECT_EQ(c.activeProviderId(), "openai");
  // A second own-key provider gives the failing request an account text that the crash reports can
  // be searched for.
  c.setMode("deepseek", ConnectionMode::byo);
  c.setAccount("deepseek", "ds-team-ref");
  EXPECT_EQ(runTask(c.save("deepseek")), Controller::SaveOutcome::failed);
  // The failures are reported, the selection's body never with them.
  EXPECT_FALSE(crashes->events.isEmpty());
  for (const CrashEvent& e : crashes->events) {
    // The whole event is turned to text, so an account name is found in whichever field it was
    // written.
    const QByteArray sent = QJsonDocument(e.toJson()).toJson();
    EXPECT_FALSE(sent.contains("ds-team-ref") || sent.contains("my-openai-key")) << sent.toStdString();
  }
}

// Drives the real page, from the managed card to the own-key card without an account and on to a
// slow save, and checks the buttons against the controller's state at each stage.
TEST_F(PlatformConnectionTest, ThePageDisablesSaveWithoutAnAccountAndWhileASaveRuns) {
  open([] { return new AiPlatformConnectionScreen; });
  auto* page = qobject_cast<AiPlatformConnectionScreen*>(root());
  // The cards come only after the page has loaded, so the lookups below have to wait for one.
  ASSERT_TRUE(drive([&] { return visible(root(), "ai-conn-card:openai") != nullptr; }));
  auto* openaiSave = visible<HalvixButton>(root(), "ai-conn-save:openai");
  EXPECT_TRUE(openaiSave->isEnabled());
  // In managed mode the account field is not shown, and Save is enabled without it.
  EXPECT_FALSE(visible(root(), "ai-conn-account:openai"));

  // Own key with an account of spaces: no save, the missing-account line shows.
  auto* mode = visible<HalvixSegmented>(root(), "ai-conn-mode:openai");
  // Segment 1 is own key. The click aims at that segment's middle, since the middle of the whole
  // control may belong to another one.
  QTest::mouseClick(mode, Qt::LeftButton, Qt::NoModifier, mode->segmentRect(1).center().toPoint());
  ASSERT_TRUE(drive([&] { return visible(root(), "ai-conn-account:openai") != nullptr; }));
  auto* field = visible<HalvixTextField>(root(), "ai-conn-account:openai");
  // Keys have to go to the line edit inside the field, which is the widget that takes the typing.
  auto* edit = field->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  QTest::keyClicks(edit, "   ");
  settle();
  // Three spaces count as no account.
  EXPECT_TRUE(page->controller()->needsAccount("openai"));
  EXPECT_FALSE(openaiSave->isEnabled());
  EXPECT_TRUE(visible(root(), "ai-conn-need-account:openai"));

  // One save at a time: every button waits for the running one.
  backend.on("PUT", "/AiSelection", okData(true).after(Millis(2000)));
  click(visible(root(), "ai-conn-save:gemini"));
  // The answer is held back for 2000 ms of the fake clock, which leaves time to look at the
  // buttons while the save is running.
  ASSERT_TRUE(drive([&] { return page->controller()->savingId().has_value(); }));
  // Openai's button was disabled already for its missing account; the other four show that a
  // running save blocks the rest.
  for (const QString& id : page->controller()->providerIds())
    EXPECT_FALSE(visible<HalvixButton>(root(), "ai-conn-save:" + id)->isEnabled()) << id.toStdString();
  ASSERT_TRUE(drive([&] { return !page->controller()->savingId(); }));
  EXPECT_EQ(snacks.lastText(), "Now using Google Gemini");
  EXPECT_TRUE(visible(root(), "ai-conn-active:gemini"));
  // The button comes back once the save has ended, also for the provider that is now active.
  EXPECT_TRUE(visible<HalvixButton>(root(), "ai-conn-save:gemini")->isEnabled());
}

}  // namespace
