// The AI Settings page as the user sees it, found by object names: the
// provider tiles and the rows each choice shows, typing without losing the
// field, the computers with their engines, a job card filling and the model
// name check on the download button; shots light, dark and Arabic.

#include "ai_settings_world.h"

#include "support/look_shots.h"

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"

#include <QLineEdit>

namespace {

// Shows the real screen over the scripted backend and works it through object names, as taps and
// key strokes. Answers are set first, then openPage() builds the screen and waits for its load,
// and the tests act and look the widgets up again, since a change of state may replace them.
// Progress of a job comes in over the hub connection, which has to be up before a message is sent.
// The shots build screens of their own instead of using the fixture's page.
class AiSettingsPageTest : public AiSettingsWorld {
protected:
  // The screen goes before the base fixture's teardown, because its state works with what that
  // fixture provides.
  void TearDown() override {
    page.reset();
    AiSettingsWorld::TearDown();
  }
  // Waits until the load is over and the settings are built, so callers can look up rows at once.
  // The wait is checked with EXPECT because ASSERT can't be used in a function that returns a
  // value.
  AiProviderScreen* openPage() {
    page = std::make_unique<AiProviderScreen>();
    page->resize(420, 2600);
    page->show();
    // A window that is not active gives its fields no keyboard focus, and the typing test checks
    // focus.
    page->activateWindow();
    (void)QTest::qWaitForWindowActive(page.get());
    EXPECT_TRUE(settle([&] { return !page->state().loading() && find("ai-provider-settings"); }));
    return page.get();
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return page ? page->findChild<T*>(name) : nullptr;
  }
  // The cast reaches the control's own activation without a mouse position; it gives null for a
  // missing widget as well as for one that is no control. ASSERT leaves this helper only, so the
  // calling test goes on after a failure.
  void tap(const QString& name) {
    auto* control = dynamic_cast<HalvixAccessibleControl*>(find(name));
    ASSERT_TRUE(control) << name.toStdString();
    control->accessibleActivate();
    QTest::qWait(30);
  }
  bool hubUp() { return settle([&] { return page->state().progress().isConnected(); }); }
  // Scripts a saved local choice and must run before the screen is created. The saved phi3 is the
  // second model of ollama, so a page that fell back to the first would be noticed. The second
  // host has no name and no engines.
  void localSetup() {
    answer("/AiProvider/catalog", QJsonObject{{"value", QJsonArray{provider("halvix", "Halvix AI", true), openAi(),
                                                                   QJsonObject{{"id", "local"}, {"displayName", "My computer"},
                                                                               {"requiresApiKey", false}}}}});
    answer("/AiProvider/config", QJsonObject{{"provider", "local"}, {"hostDeviceId", "pc-1"}, {"backend", "ollama"},
                                             {"model", "phi3"}});
    setHosts(QJsonArray{host("pc-1", "Desk", "linux", QJsonArray{engine("ollama", "running", {"llama3.2:latest", "phi3"}),
                                                                engine("claude-cli", "installed", {}, "cli")}),
                        host("hub-1", "", "hub", QJsonArray{})});
  }

  std::unique_ptr<AiProviderScreen> page;
};

TEST_F(AiSettingsPageTest, TilesAndTheRowsOfEachChoice) {
  openPage();
  EXPECT_TRUE(find("ai-provider-tile-halvix"));
  EXPECT_TRUE(find("ai-provider-tile-grok"));
  EXPECT_TRUE(find("ai-provider-api-key"));
  EXPECT_TRUE(find("ai-provider-model-option-gpt-4o"));
  EXPECT_FALSE(find("ai-provider-computers"));
  EXPECT_TRUE(find("ai-provider-share-ai"));

  // Typing a model keeps the field and adds the typed id as a checked row.
  tap("ai-provider-other-model-toggle");
  auto* field = find<HalvixTextField>("ai-provider-model");
  ASSERT_TRUE(field);
  auto* line = qobject_cast<QLineEdit*>(field->editor());
  line->setFocus();
  // With the old text selected, the typed "o3" replaces it instead of being added to it, which the
  // exact comparison below depends on.
  line->selectAll();
  QTest::keyClicks(line, "o3");
  QTest::qWait(50);
  EXPECT_TRUE(find("ai-provider-model-option-o3"));
  EXPECT_EQ(page->state().modelText(), "o3");
  // Looked up anew, because typing adds a row and the first pointer might no longer be the field
  // on show. Focus has to be on the current one.
  auto* again = qobject_cast<QLineEdit*>(find<HalvixTextField>("ai-provider-model")->editor());
  EXPECT_TRUE(again->hasFocus());

  // The managed choice has neither a key nor a model to enter, so both rows must go while the save
  // button stays.
  tap("ai-provider-tile-halvix");
  EXPECT_FALSE(find("ai-provider-api-key"));
  EXPECT_FALSE(find("ai-provider-model-picker"));
  EXPECT_TRUE(find("ai-provider-save"));
}

TEST_F(AiSettingsPageTest, SaveAndTestExcludeEachOtherAndTheExplainerStaysDismissed) {
  openPage();
  ASSERT_TRUE(settle([&] { return find("ai-provider-explainer") != nullptr; }));
  find<HalvixButton>("ai-provider-explainer-dismiss")->activate();
  ASSERT_TRUE(settle([&] { return find("ai-provider-explainer") == nullptr; }));

  // The held answer keeps the save running long enough to see one button loading and the other
  // disabled.
  backend.on("PUT", "/AiProvider/config", ok().after(Millis(2000)));
  find<HalvixButton>("ai-provider-save")->activate();
  // The button is checked for null first, because a rebuild may be under way while the condition
  // is polled.
  ASSERT_TRUE(settle([&] { return find<HalvixButton>("ai-provider-save") && find<HalvixButton>("ai-provider-save")->isLoading(); }));
  EXPECT_TRUE(find<HalvixButton>("ai-provider-test")->isDisabled());
  // The request has to be in before the clock moves, so that the 2000 ms pass over an answer
  // already waiting.
  ASSERT_TRUE(settle([&] { return count("PUT", "/AiProvider/config") == 1; }));
  clock.advance(Millis(2000));
  // The save ends in a reload, and the test button is used only after both are over.
  ASSERT_TRUE(settle([&] { return !page->state().saving() && !page->state().loading() && find("ai-provider-test"); }));

  backend.on("POST", "/AiProvider/test", ok(QJsonObject{{"ok", true}, {"sample", "Hi"}}).after(Millis(2000)));
  find<HalvixButton>("ai-provider-test")->activate();
  ASSERT_TRUE(settle([&] { return find<HalvixButton>("ai-provider-test")->isLoading(); }));
  EXPECT_TRUE(find<HalvixButton>("ai-provider-save")->isDisabled());
  ASSERT_TRUE(settle([&] { return count("POST", "/AiProvider/test") == 1; }));
  clock.advance(Millis(2000));
  ASSERT_TRUE(settle([&] { return find("ai-provider-test-result") != nullptr; }));

  // The next visit shows no explainer.
  page.reset();
  openPage();
  // The explainer can appear a little after the load, as the wait for it on the first visit shows,
  // so its absence is checked after a pause.
  QTest::qWait(100);
  EXPECT_FALSE(find("ai-provider-explainer"));
}

TEST_F(AiSettingsPageTest, ComputersEnginesAJobCardAndTheDownloadCheck) {
  localSetup();
  openPage();
  ASSERT_TRUE(find("ai-provider-computers"));
  EXPECT_TRUE(find("ai-provider-host-pc-1"));
  EXPECT_TRUE(find("ai-provider-host-hub-1"));
  // The host reports only ollama and claude-cli, yet vllm and lmstudio must have rows too.
  for (const char* engine : {"ollama", "vllm", "lmstudio", "claude-cli"})
    EXPECT_TRUE(find(QStringLiteral("ai-provider-engine-") + engine)) << engine;
  EXPECT_EQ(find<HalvixButton>("ai-provider-engine-action-ollama")->label(), "Run a model");
  EXPECT_TRUE(find("ai-provider-host-model-phi3"));
  EXPECT_TRUE(find("ai-provider-keep-loaded"));
  EXPECT_FALSE(find("ai-provider-download-llama3.2"));  // installed as llama3.2:latest

  // A progress message sent before the connection is up might not reach the page.
  ASSERT_TRUE(hubUp());
  // The detail is JSON text inside the JSON message, so it is parsed separately. 31457280 of
  // 104857600 bytes is 30 percent, enough for the card to show a bar.
  send("HostJobProgress", QJsonObject{{"backend", "ollama"}, {"stage", "pulling"},
                                      {"detail", R"({"status":"pulling","completed":31457280,"total":104857600})"}});
  ASSERT_TRUE(settle([&] { return find("ai-provider-job-ollama") != nullptr; }));
  EXPECT_TRUE(find("ai-provider-job-bar"));

  tap("ai-provider-host-other-model-toggle");
  auto* field = find<HalvixTextField>("ai-provider-host-other-model");
  ASSERT_TRUE(field);
  auto* line = qobject_cast<QLineEdit*>(field->editor());
  // A name starting with a dash must leave the button disabled, while the dot, digits and colon of
  // qwen2.5:32b are accepted.
  QTest::keyClicks(line, "--help");
  EXPECT_TRUE(find<HalvixButton>("ai-provider-host-other-model-download")->isDisabled());
  line->clear();
  QTest::keyClicks(line, "qwen2.5:32b");
  EXPECT_FALSE(find<HalvixButton>("ai-provider-host-other-model-download")->isDisabled());
}

TEST_F(AiSettingsPageTest, Shots) {
  LookShots shots(clock);
  // Gives back a function that builds a new arranged screen on each call. The inner lambda copies
  // arrange, because the reference is to a temporary that is gone by the time the function is
  // called.
  const auto make = [&](const std::function<void(AiProviderScreen&)>& arrange) {
    return [&, arrange]() -> QWidget* {
      auto* screen = new AiProviderScreen;
      screen->resize(420, 1400);
      (void)QTest::qWaitFor([&] { return !screen->state().loading(); }, 5000);
      // Runs after the load, since an arrangement may read the catalogue, and first() needs a list
      // that is not empty.
      if (arrange) arrange(*screen);
      // Applies the arranged state at once, so the screen handed back does not still show the rows
      // from before.
      screen->rebuildNow();
      return screen;
    };
  };
  shots.take("ai_settings", "managed", make([](AiProviderScreen& s) { s.state().onSelect(s.state().catalog().first()); }),
             QSize(420, 1400),
             {.parts = {"ai-provider-explainer", "ai-provider-credits", "ai-provider-custom-amount", "ai-provider-choose"}});
  shots.take("ai_settings", "own_key", make({}), QSize(420, 1400),
             {.parts = {"ai-provider-credits", "ai-provider-byo-usage", "ai-provider-choose"}});
  // Comes after the first two shots, which use the default answers; screens built from here on
  // load the local choice.
  localSetup();
  const Shows computers{.parts = {"ai-provider-host-pc-1", "ai-provider-host-hub-1", "ai-provider-model-manager",
                                  "ai-provider-job-ollama"}};
  shots.take("ai_settings", "computers",
             make([&](AiProviderScreen& s) {
               (void)QTest::qWaitFor([&] { return s.state().progress().isConnected(); }, 5000);
               // Each screen needs its own message, sent once its connection is up. 62914560 of
               // 104857600 is 60 percent, and the wait after it keeps the picture from being taken
               // before the card exists.
               send("HostJobProgress", QJsonObject{{"backend", "ollama"}, {"stage", "pulling"},
                                                   {"detail", R"({"status":"pulling","completed":62914560,"total":104857600})"}});
               (void)QTest::qWaitFor([&] { return !s.state().progress().jobs().value().isEmpty(); }, 3000);
             }),
             QSize(420, 4400), computers);
}

}  // namespace
