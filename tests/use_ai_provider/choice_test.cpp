// Choosing who answers: what each choice saves, when the page says so, a
// failed save, two saves at once and a page closed mid-save; the hub rule,
// the folding of this computer's rows and the 15 s host refresh.

#include "use_ai_world.h"

#include "core/services/ai_platform/ai_chat_routing.h"
#include "features/ai_host/services/model_inventory_service.h"
#include "features/settings/presentation/screens/use_ai_provider_controller.h"
#include "features/settings/presentation/screens/use_ai_provider_screen.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"

#include "core/observability/redact_sensitive.h"

#include <QSignalSpy>

#include <algorithm>

namespace {

using Controller = UseAiProviderController;

class ChoiceTest : public UseAiWorld {
protected:
  // The assertion returns from this helper alone; a test goes on after a failed load.
  void load(Controller& c) { ASSERT_TRUE(runTask(c.load(), Millis(10000))); }
  // A save that gives no result counts as failed, so a test expecting true does not pass on a hung
  // request.
  bool use(Controller& c, const QString& provider, UseAiChoice choice) {
    return runTask(c.use(provider, choice), Millis(10000)).value_or(false);
  }
};

TEST_F(ChoiceTest, EachChoiceSavesItsOwnFieldsAndNeverABaseUrl) {
  Controller c;
  load(c);
  struct Case {
    const char* provider;
    UseAiChoice choice;
    const char* body;
  };
  // The choice is filled by position: device control, key, model, host device, backend. Device
  // control appears in each body even when false, while the others are left out unless given.
  const std::vector<Case> cases{
      {"halvix", {}, R"({"provider":"halvix","useDeviceControl":false})"},
      {"hub", {true}, R"({"provider":"hub","useDeviceControl":true})"},
      {"local", {true}, R"({"provider":"local","useDeviceControl":true})"},
      {"local", {true, "", "llama3.1", "pc-1", "ollama"},
       R"({"provider":"local","model":"llama3.1","useDeviceControl":true,"hostDeviceId":"pc-1","backend":"ollama"})"},
      {"openai", {false, "sk-test-1", "gpt-4o"}, R"({"provider":"openai","model":"gpt-4o","apiKey":"sk-test-1","useDeviceControl":false})"},
      // Empty texts are not given.
      {"anthropic", {false, "", ""}, R"({"provider":"anthropic","useDeviceControl":false})"},
  };
  for (const Case& k : cases) EXPECT_TRUE(use(c, k.provider, k.choice)) << k.provider;
  QStringList expected;
  for (const Case& k : cases) expected << QString::fromLatin1(k.body);
  // Whole bodies are compared in the order sent, so an extra field such as a base URL would fail
  // the test.
  EXPECT_EQ(bodiesTo("/AiProvider/config", "PUT"), expected);
}

TEST_F(ChoiceTest, TheOwnKeyCardSavesWhatIsTypedTrimmed) {
  UseAiProviderScreen* page = openPage<UseAiProviderScreen>([] {
    auto* p = new UseAiProviderScreen;
    p->start();
    return p;
  });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([&] { return !page->controller().loading(); }));
  auto* card = find<UseAiByoCard>(page, "byo_gemini");
  ASSERT_TRUE(card);
  // Tests the Tab bit of the policy, so a widget that takes focus by click alone is passed over.
  const auto isStop = [](QWidget* w) { return bool(w->focusPolicy() & Qt::TabFocus); };
  // The focus chain is a ring. If no other stop exists the walk comes back to its start and ends
  // there instead of looping forever.
  const auto stopAfter = [&](QWidget* from) {
    QWidget* w = from->nextInFocusChain();
    while (w != from && !isStop(w)) w = w->nextInFocusChain();
    return w;
  };
  const auto stopBefore = [&](QWidget* from) {
    QWidget* w = from->previousInFocusChain();
    while (w != from && !isStop(w)) w = w->previousInFocusChain();
    return w;
  };
  // The Tab stops on either side of the closed card.
  QWidget* above = stopBefore(card);
  // Both neighbours are taken before the click, because opening the card adds stops between them.
  QWidget* below = stopAfter(card);
  click(find<QWidget>(card, "byo_gemini-header"));
  // The card makes its fields once its top is in the view: on a loaded
  // machine the page may still be laying out when it is opened.
  HalvixTextField* key = nullptr;
  HalvixTextField* model = nullptr;
  // Looks the fields up again on each try and goes on once both exist, since the pointers are null
  // until the card has made them.
  ASSERT_TRUE(drive([&] {
    key = card->findChild<HalvixTextField*>("use-ai-byo-key-gemini");
    model = card->findChild<HalvixTextField*>("use-ai-byo-model-gemini");
    return key && model;
  }));
  // The fields made on opening are Tab stops between those two, one after another.
  QWidget* first = stopAfter(above);
  EXPECT_TRUE(key->isAncestorOf(first)) << "the key is the first stop after the one above the card";
  const QList<QWidget*> inCard = card->findChildren<QWidget*>();
  QWidget* w = first;
  // Counts the stops inside the card and takes one step fewer, as the walk already stands on the
  // first: with three stops it moves twice. It breaks off early if a step leaves the card, which
  // the next check then reports.
  for (qsizetype n = std::count_if(inCard.begin(), inCard.end(), isStop); n > 1 && card->isAncestorOf(w); --n) w = stopAfter(w);
  EXPECT_TRUE(card->isAncestorOf(w));
  // Landing on the old neighbour shows that the new fields were put in between and not added at
  // the end of the page's chain.
  EXPECT_EQ(stopAfter(w), below) << "the card's last stop leads on to the one below it";
  EXPECT_TRUE(key->text().isEmpty()) << "a stored key is never filled in";
  key->setText("  AIza-secret  ");
  model->setText(" gemini-2.0-flash ");
  card->pressSave();
  // The message comes after the save and the reload, so the request is certain to be recorded by
  // the time it is read below.
  ASSERT_TRUE(drive([&] { return snacks.texts().contains("AI provider updated"); }));
  EXPECT_EQ(bodiesTo("/AiProvider/config", "PUT"),
            QStringList{R"({"provider":"gemini","model":"gemini-2.0-flash","apiKey":"AIza-secret","useDeviceControl":false})"});
}

TEST_F(ChoiceTest, UpdatedIsSaidOnlyAfterTheReloadMovedTheMark) {
  Controller c;
  load(c);
  EXPECT_TRUE(c.isActive("halvix"));
  // The chat routing holds the configuration it read.
  ASSERT_EQ(runTask(AiChatRouting::config(), Millis(5000)).value_or(std::nullopt).value_or(AiProviderConfig()).provider,
            "halvix");
  // The save itself changes what the next read of the configuration returns, as a real server
  // would. Without a reload the controller would still mark the old provider.
  backend.on("PUT", "/AiProvider/config", [this](const RecordedRequest&) {
    answer("/AiProvider/config", QJsonObject{{"provider", "hub"}});
    return ok();
  });
  QStringList said;
  bool hubActiveWhenSaid = false;
  // The mark is sampled inside the signal handler, so it shows the state at the moment of the
  // message and not the one after the call has ended.
  QObject::connect(&c, &Controller::message, &c, [&](const QString& text) {
    said << text;
    hubActiveWhenSaid = c.isActive("hub");
  });
  EXPECT_TRUE(use(c, "hub", {true}));
  EXPECT_EQ(said, QStringList{"AI provider updated"});
  EXPECT_TRUE(hubActiveWhenSaid);
  EXPECT_FALSE(c.isBusy("hub"));
  // The next chat reads the new choice.
  EXPECT_EQ(runTask(AiChatRouting::config(), Millis(5000)).value_or(std::nullopt).value_or(AiProviderConfig()).provider,
            "hub");
}

TEST_F(ChoiceTest, AFailedSaveSaysSoAndKeepsTheMarks) {
  Controller c;
  load(c);
  // The reading answers stay as they were; it is the save alone that fails, so the marks must
  // still show the loaded provider.
  backend.on("PUT", "/AiProvider/config", failure(500));
  QSignalSpy said(&c, &Controller::message);
  EXPECT_FALSE(use(c, "openai", {false, "sk-x", "gpt-4o"}));
  // Exactly one message, and checked before the first is read, as the list could be empty.
  ASSERT_EQ(said.size(), 1);
  EXPECT_EQ(said.at(0).at(0).toString(), "Could not update provider");
  EXPECT_TRUE(c.isActive("halvix"));
  EXPECT_FALSE(c.isActive("openai"));
  EXPECT_FALSE(c.anyBusy());
}

TEST_F(ChoiceTest, TwoSavesAtOnceEachKeepTheirOwnSpinner) {
  Controller c;
  load(c);
  // Two seconds on the answer keep both saves open long enough to see them side by side.
  backend.on("PUT", "/AiProvider/config", ok().after(Millis(2000)));
  // The flags are shared with the coroutines, which run detached and could otherwise write to
  // locals of a test that has already ended.
  auto hub = std::make_shared<bool>(false);
  auto own = std::make_shared<bool>(false);
  // The lambda captures nothing and takes its arguments by value, so the coroutine's frame holds
  // all it needs, apart from the controller it points to.
  const auto run = [](Controller* ctl, QString p, UseAiChoice choice, std::shared_ptr<bool> done) -> QCoro::Task<> {
    (void)co_await ctl->use(p, choice);
    *done = true;
  };
  fireAndForget(run(&c, "hub", UseAiChoice{true}, hub), "test.hub");
  fireAndForget(run(&c, "deepseek", UseAiChoice{false, "k", "deepseek-chat"}, own), "test.own");
  // Three requests to this path: the read made by the load and the two saves.
  ASSERT_TRUE(drive([&] { return backend.requestsTo("/AiProvider/config").size() >= 3; }, 5000));
  EXPECT_TRUE(c.isBusy("hub"));
  EXPECT_TRUE(c.isBusy("deepseek"));
  EXPECT_FALSE(c.isBusy("halvix"));
  ASSERT_TRUE(drive([&] { return *hub && *own; }));
  EXPECT_FALSE(c.anyBusy());
}

// A failed configuration still ends the loading. No provider is marked, not even the managed one,
// although its name is what the page shows as the current one.
TEST_F(ChoiceTest, AConfigThatFailsToLoadMarksNothingAndNamesTheManagedAi) {
  backend.on("GET", "/AiProvider/config", failure(500));
  Controller c;
  load(c);
  EXPECT_FALSE(c.config());
  EXPECT_FALSE(c.loading());
  for (const char* p : {"halvix", "hub", "local", "openai"}) EXPECT_FALSE(c.isActive(p)) << p;
  EXPECT_EQ(c.currentProviderName(), "Halvix AI");

  // A configuration without a provider name names this computer in words,
  // and another provider by its id.
  answer("/AiProvider/config", QJsonObject{{"provider", "local"}, {"providerName", ""}});
  load(c);
  EXPECT_EQ(c.currentProviderName(), "My computer");
  // The controller keeps what it has loaded, so a changed answer shows after the next load.
  answer("/AiProvider/config", QJsonObject{{"provider", "openai"}, {"providerName", ""}});
  load(c);
  EXPECT_EQ(c.currentProviderName(), "openai");
}

TEST_F(ChoiceTest, APageClosedMidSaveDropsTheAnswer) {
  UseAiProviderScreen* page = openPage<UseAiProviderScreen>([] {
    auto* p = new UseAiProviderScreen;
    p->start();
    return p;
  });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([&] { return !page->controller().loading(); }));
  // The answer is held back for one second, which leaves room to close the page while the save is
  // open.
  backend.on("PUT", "/AiProvider/config", ok().after(Millis(1000)));
  // The card is opened and the page settled before the button is looked up, so that the button is
  // there to be clicked.
  find<UseAiProviderCard>(page, "use-ai-card-hub")->setExpanded(true);
  settle();
  auto* use = find<HalvixButton>(page, "use-ai-use-hub");
  ASSERT_TRUE(use);
  click(use);
  ASSERT_TRUE(drive([&] { return page->controller().isBusy("hub"); }, 5000));
  // The second request to this path is the save; the first was the page's own load. Closing
  // earlier could miss the case of a request already on its way.
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/config", Millis(5000), 2));
  nav.reset();
  // Goes past the one second, so the answer falls due when the page no longer exists. It must
  // neither touch the page nor show a message.
  clock.advance(Millis(1500));
  settle();
  EXPECT_TRUE(snacks.texts().isEmpty());
}

// The letters "hub" count anywhere in one of the three texts and in any case, which is why
// "Hubert's laptop" is a hub too. A host with three empty texts is not.
TEST(UseAiHubRuleTest, AHostIsAHubByNameOsOrDeviceId) {
  struct Case {
    const char* name;
    const char* os;
    const char* id;
    bool hub;
  };
  const std::vector<Case> cases{
      {"Office-Hub-PC", "windows", "d1", true}, {"Den", "HUB", "d2", true},   {"Den", "linux", "home-hub-7", true},
      {"Desk", "linux", "d3", false},          {"", "", "", false},         {"Hubert's laptop", "macos", "d4", true},
  };
  for (const Case& k : cases) {
    AiHost h;
    h.name = k.name;
    h.os = k.os;
    h.deviceId = k.id;
    EXPECT_EQ(UseAiProviderController::isHubHost(h), k.hub) << k.name << "/" << k.os << "/" << k.id;
  }
}

TEST_F(ChoiceTest, TheHubBoxesActOnAHubElseTheConfiguredHostElseTheFirst) {
  Controller c;
  const auto mk = [](const char* id, const char* name, const char* os) {
    AiHost h;
    h.deviceId = id;
    h.name = name;
    h.os = os;
    return h;
  };
  // Puts a loaded state in place directly, so the rule is tested without requests. Without hosts
  // there is nothing to act on.
  c.applyLoaded(std::nullopt, {}, "");
  EXPECT_FALSE(c.hubHost());
  c.applyLoaded(std::nullopt, {mk("a", "Desk", "linux"), mk("b", "Office-Hub-PC", "windows")}, "");
  // The hub wins although it comes second, and it is not counted among the computers, which leaves
  // one.
  EXPECT_EQ(c.hubHost()->deviceId, "b");
  EXPECT_EQ(c.computers().size(), 1);
  AiProviderConfig config;
  config.provider = "local";
  config.hostDeviceId = "b2";
  c.applyLoaded(config, {mk("a2", "Desk", "linux"), mk("b2", "Laptop", "macos")}, "");
  // Neither name, system nor id says hub here, so the host named in the configuration is taken
  // even though it is not the first.
  EXPECT_EQ(c.hubHost()->deviceId, "b2");
  c.applyLoaded(std::nullopt, {mk("a2", "Desk", "linux"), mk("b2", "Laptop", "macos")}, "");
  EXPECT_EQ(c.hubHost()->deviceId, "a2");
}

TEST(UseAiDedupeTest, ThisComputerUnderLocalhostAndItsOwnNameIsOneRow) {
  const auto mk = [](const char* id, const char* name, bool online) {
    AiHost h;
    h.deviceId = id;
    h.name = name;
    h.online = online;
    return h;
  };
  // Six rows become three. The "own" rows share this machine's id, and the "old" row carries its
  // name under another id, so they fold into one; the two "x" rows share an id.
  const QList<AiHost> rows{mk("own", "localhost", true), mk("x", "Laptop", false), mk("old", "desk-pc", false),
                           mk("own", "desk-pc", true),   mk("", "", true),        mk("x", "Laptop", true)};
  const QList<AiHost> out = ModelInventoryService::dedupeHosts(rows, "desk-pc", "own");
  QStringList shown;
  // A plus stands for online and a minus for offline, so one text shows which of the equal rows
  // was kept.
  for (const AiHost& h : out) shown << h.deviceId + "/" + h.name + (h.online ? "+" : "-");
  // This machine once (the named online row), the laptop once (online wins),
  // a row without a name kept.
  EXPECT_EQ(shown, (QStringList{"own/desk-pc+", "x/Laptop+", "/+"}));
}

TEST_F(ChoiceTest, TheHostsAreReadAgainEvery15sAndTheLatestAnswerWins) {
  setHosts(QJsonArray{host("pc-1", "Desk", "linux", true)});
  // Made with new and without an owner, because the test deletes it halfway to see the refresh end
  // with it.
  auto* c = new Controller;
  // Before the first load has finished a tick reads nothing.
  ASSERT_TRUE(runTask(c->refreshHosts(), Millis(5000)));
  EXPECT_EQ(backend.requestsTo("/AiProvider/hosts").size(), 0);
  c->start();
  ASSERT_TRUE(drive([&] { return !c->loading(); }, 10000));
  ASSERT_EQ(c->hosts().size(), 1);
  // A baseline, so the check after the tick measures the refresh and not the first load.
  const int reads = backend.requestsTo("/AiProvider/hosts").size();
  setHosts(QJsonArray{host("pc-1", "Desk", "linux", true), host("pc-2", "Laptop", "macos", false)});
  // One full interval on the app clock. The second host is in the answer by now, so a list of two
  // proves a fresh read.
  clock.advance(Millis(15000));
  ASSERT_TRUE(drive([&] { return c->hosts().size() == 2; }, 5000));
  EXPECT_GT(backend.requestsTo("/AiProvider/hosts").size(), reads);
  // Gone with its page: no further reads.
  delete c;
  const int after = backend.requestsTo("/AiProvider/hosts").size();
  // Three intervals after the controller is gone; a timer that outlived it would show up as
  // further reads.
  clock.advance(Millis(45000));
  settle();
  EXPECT_EQ(backend.requestsTo("/AiProvider/hosts").size(), after);
}

}  // namespace

namespace {

// The same key is tried under different field names and spellings, so the match must depend on the
// field's name without regard to case, not on what the value looks like.
TEST(UseAiRedactionTest, KeysAndHubTokensInBodiesAreRedactedInAnyCase) {
  for (const char* body : {R"({"provider":"openai","apiKey":"sk-live-123","useDeviceControl":false})",
                           R"({"Provider":"openai","ApiKey":"sk-live-123"})", R"({"deviceToken":"sk-live-123"})",
                           R"({"DeviceToken":"sk-live-123"})"}) {
    const QString logged = redactSensitive(QString::fromUtf8(body));
    EXPECT_FALSE(logged.contains("sk-live-123")) << logged.toStdString();
    // The marker has to be there as well: an empty result would pass the check above without
    // showing that a value was replaced.
    EXPECT_TRUE(logged.contains(QStringLiteral("«redacted»"))) << logged.toStdString();
  }
}

}  // namespace
