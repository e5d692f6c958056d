// The page's sections and the "My computer" card: which computers are
// reachable, the offline banner and chip, loaded and in-use marks, the
// model rows' actions and the split between hubs and computers.

#include "use_ai_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/settings/presentation/screens/use_ai_provider_controller.h"
#include "features/settings/presentation/screens/use_ai_provider_screen.h"
#include "features/settings/presentation/widgets/my_computers_card.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Checks which computers, models and marks the "My computer" card shows, and how the whole page
// lays out its sections. The helpers here build hosts, engines and a saved choice as plain values.
// Card tests put them in a `MyComputersInput` and fill a bare card, so no page or server reply is
// involved. Page tests set the fake server's answers first, open the screen, wait until its
// controller stops loading and then look widgets up by object name.
AiHost computer(const char* id, const char* name, bool online, QList<AiHostBackend> engines = {},
                QStringList loaded = {}) {
  AiHost h;
  h.deviceId = id;
  h.name = name;
  h.os = "linux";
  h.online = online;
  h.backends = std::move(engines);
  h.loadedModels = std::move(loaded);
  return h;
}

// `kind` decides whether the models get rows: "engine" and "cli" models are listed, while those of
// an "stt" engine are not.
AiHostBackend engineOf(const char* id, QStringList models, const char* kind = "engine") {
  AiHostBackend b;
  b.id = id;
  b.kind = kind;
  b.models = std::move(models);
  return b;
}

// An empty `host` or `backend` leaves that part of the choice open, so the model matches on any
// computer or engine.
AiProviderConfig localConfig(const char* model, const char* host = "", const char* backend = "") {
  AiProviderConfig c;
  c.provider = "local";
  c.model = model;
  c.hostDeviceId = host;
  c.backend = backend;
  return c;
}

class PageTest : public UseAiWorld {
protected:
  // Each call replaces the card, so nothing is carried over from one table case to the next.
  // Widget pointers taken from the earlier card are dead after it. The card is expanded and shown
  // before it is filled, and events are then processed so that the lookups see the finished rows.
  void fill(const MyComputersInput& in) {
    card = std::make_unique<UseAiProviderCard>("computer", "My computer", "sub", "use-ai-card-local");
    card->setExpanded(true);
    card->resize(460, 900);
    card->show();
    my_computers::fill(card.get(), in, nullptr);
    QCoreApplication::processEvents();
  }
  // A missing label reads as empty text, so expecting "" also covers a chip that is not there.
  QString textOf(const QString& name) const {
    auto* l = find<QLabel>(card.get(), name);
    return l ? l->text() : QString();
  }
  std::unique_ptr<UseAiProviderCard> card;
};

TEST_F(PageTest, TheOfflineBannerAndChipFollowReachability) {
  struct Case {
    bool active;
    std::vector<bool> online;
    const char* thisDevice;
    bool banner;
    const char* chip;  // empty: the use button
  };
  // The banner needs three things: the choice is active, there is at least one computer, and none
  // can be reached. Two offline hosts show it; one online host, or "pc-0" being this computer,
  // takes it away. With no hosts at all there is neither banner nor chip, even when active.
  const std::vector<Case> cases{
      {true, {false, false}, "", true, "In use · offline"},
      {true, {false, true}, "", false, "In use"},
      {true, {false}, "pc-0", false, "In use"},  // this computer counts as reachable
      {false, {false, false}, "", false, ""},
      {true, {}, "", false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.active << " hosts " << k.online.size() << " " << k.thisDevice);
    MyComputersInput in;
    // The ids count up from "pc-0", which is how the third case names its single host as this
    // computer.
    for (size_t i = 0; i < k.online.size(); ++i)
      in.hosts << computer(qPrintable(QStringLiteral("pc-%1").arg(i)), "Desk", k.online[i]);
    in.thisDeviceId = k.thisDevice;
    in.active = k.active;
    fill(in);
    EXPECT_EQ(find(card.get(), "use-ai-computers-offline") != nullptr, k.banner);
    // The expected text holds a middle dot, so it is decoded as UTF-8.
    EXPECT_EQ(textOf("use-ai-computers-in-use-text"), QString::fromUtf8(k.chip));
    // The use button needs a computer to use: it shows when the choice is not active and the list
    // is not empty.
    EXPECT_EQ(find(card.get(), "use-ai-use-local") != nullptr, !k.active && !k.online.empty());
    EXPECT_EQ(find(card.get(), "use-ai-computers-empty") != nullptr, k.online.empty());
  }
}

TEST_F(PageTest, ThisComputerIsReachableByItsIdAndItsLoadedMarksAreLive) {
  MyComputersInput in;
  in.thisDeviceId = "own";
  // "own" is reported offline with phi3 loaded. Both reports are overruled below, because this
  // computer is known at first hand.
  in.hosts << computer("own", "Desk", false, {engineOf("ollama", {"llama3.1", "phi3"})}, {"phi3"})
           << computer("pc-2", "Laptop", true, {engineOf("ollama", {"llama3.1:latest", "phi3"})}, {"llama3.1"});
  // Tags are ignored in both directions: the live "llama3.1:latest" marks the row "llama3.1" on
  // "own", and the reported "llama3.1" marks the row "llama3.1:latest" on "pc-2".
  in.liveLoaded = {"llama3.1:latest"};
  fill(in);
  EXPECT_EQ(textOf("use-ai-computer-name:own"), "Desk · linux · this device");
  EXPECT_EQ(textOf("use-ai-computer-online:own"), "Online");
  EXPECT_EQ(find(card.get(), "use-ai-computers-offline"), nullptr);
  // This computer by the live status, the other by what it reported.
  EXPECT_NE(find(card.get(), "use-ai-model:own:ollama:llama3.1-loaded"), nullptr);
  // The live list replaces what this computer reported and is not added to it, so the reported
  // phi3 gets no mark.
  EXPECT_EQ(find(card.get(), "use-ai-model:own:ollama:phi3-loaded"), nullptr);
  EXPECT_NE(find(card.get(), "use-ai-model:pc-2:ollama:llama3.1:latest-loaded"), nullptr);
  EXPECT_EQ(find(card.get(), "use-ai-model:pc-2:ollama:phi3-loaded"), nullptr);
}

TEST(MyComputersRulesTest, InUseMatchesHostEngineAndNameWithOrWithoutTag) {
  const AiHost pc = computer("pc-1", "Desk", true);
  struct Case {
    std::optional<AiProviderConfig> config;
    const char* engine;
    const char* model;
    bool inUse;
  };
  // Built by hand because `localConfig` sets the provider to "local". The model name is the same
  // as in the matching cases, so the provider alone makes this one false.
  AiProviderConfig hub;
  hub.provider = "hub";
  hub.model = "llama3.1";
  // A bare name matches a tagged one either way round: "llama3.1" with "llama3.1:latest", and
  // "llama3.1:8b" with "llama3.1". A longer name such as "llama3.1-instruct" is another model. A
  // host or engine that is named must match, so "pc-9" rules out "pc-1" and "vllm" rules out
  // "ollama". No configuration means nothing is in use.
  const std::vector<Case> cases{
      {localConfig("llama3.1"), "ollama", "llama3.1:latest", true},
      {localConfig("llama3.1:8b"), "lmstudio", "llama3.1", true},
      {localConfig("llama3.1"), "ollama", "llama3.1-instruct", false},
      {localConfig("llama3.1", "pc-1", "ollama"), "ollama", "llama3.1", true},
      {localConfig("llama3.1", "pc-9"), "ollama", "llama3.1", false},
      {localConfig("llama3.1", "", "vllm"), "ollama", "llama3.1", false},
      {hub, "ollama", "llama3.1", false},
      {std::nullopt, "ollama", "llama3.1", false},
  };
  for (const Case& k : cases) {
    MyComputersInput in;
    in.config = k.config;
    EXPECT_EQ(my_computers::isModelInUse(in, pc, k.engine, k.model), k.inUse) << k.engine << " " << k.model;
  }
}

TEST_F(PageTest, ModelRowsListEngineAndCliModelsAndTheirActionsNameTheHost) {
  MyComputersInput in;
  in.thisDeviceId = "own";
  // Names neither host nor engine, so the in-use mark on the codex-mini row comes from the model
  // name alone.
  in.config = localConfig("codex-mini");
  in.hosts << computer("own", "Desk", true, {engineOf("ollama", {"phi3"}), engineOf("codex-cli", {"codex-mini"}, "cli"),
                                             engineOf("whisper", {"small"}, "stt")})
           << computer("pc-2", "", false, {engineOf("ollama", {"phi3"})});
  QStringList tests;
  QStringList uses;
  // The callbacks write to lists local to this test, so the buttons may be pressed only while it
  // runs.
  in.test = [&](QString engine, QString label, QString model, QString hostId, bool local) {
    tests << QStringList{engine, label, model, hostId, local ? "local" : "remote"}.join("|");
  };
  in.useModel = [&](QString hostId, QString engine, QString model) { uses << hostId + "|" + engine + "|" + model; };
  fill(in);
  EXPECT_NE(find(card.get(), "use-ai-model:own:codex-cli:codex-mini"), nullptr);
  EXPECT_EQ(find(card.get(), "use-ai-model:own:whisper:small"), nullptr);
  EXPECT_NE(find(card.get(), "use-ai-model:own:codex-cli:codex-mini-in-use"), nullptr);
  click(find<HalvixButton>(card.get(), "use-ai-model:own:ollama:phi3-test"));
  click(find<HalvixButton>(card.get(), "use-ai-model:pc-2:ollama:phi3-test"));
  // "pc-2" has no name, so its label falls back to the id. The last field follows from comparing
  // the host's id with `thisDeviceId`, not from whether the host is online.
  EXPECT_EQ(tests, (QStringList{"ollama|ollama · Desk|phi3|own|local", "ollama|ollama · pc-2|phi3|pc-2|remote"}));
  // An offline computer's model is set as the default, which saves the same choice.
  auto* setDefault = find<HalvixButton>(card.get(), "use-ai-model:pc-2:ollama:phi3-use");
  ASSERT_TRUE(setDefault);
  click(setDefault);
  EXPECT_EQ(uses, QStringList{"pc-2|ollama|phi3"});
}

TEST_F(PageTest, TheSectionsComeInOrderAndHubsLeaveTheComputersCard) {
  setThisDevice("own");
  // The two hubs are told apart in different ways: "h-1" has "Hub" in its name and windows as its
  // system, while "h-2" has a plain name and "HUB" as its system. Letter case therefore must not
  // matter.
  setHosts(QJsonArray{host("own", "Desk", "linux", false, QJsonArray{engine("ollama", {"llama3.2"})}),
                      host("h-1", "Office-Hub-PC", "windows", true), host("pc-2", "Laptop", "macos", false),
                      host("h-2", "Den", "HUB", false)});
  // The provider's name is left empty, so the "My computer" in the intro has to come from the
  // provider "local".
  answer("/AiProvider/config", QJsonObject{{"provider", "local"}, {"providerName", ""}});
  // The wildcard answers the requests under any host's path with an empty token list.
  backend.on("GET", "/AiProvider/hosts/*", ok(QJsonObject{{"tokens", QJsonArray{}}}));
  UseAiProviderScreen* page = openPage<UseAiProviderScreen>([] {
    auto* p = new UseAiProviderScreen;
    p->start();
    return p;
  });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([&] { return !page->controller().loading(); }));
  settle();
  // Top to bottom as the page should show them. A new section has to be added at its place here
  // for its position to be checked.
  const QStringList order{"use-ai-intro",        "use-ai-health-slot",   "use-ai-section-models", "use-ai-card-halvix",
                          "use-ai-on-device-row", "use-ai-hf-row",        "use-ai-section-engines",
                          "use-ai-section-computers", "use-ai-card-local", "use-ai-section-hub", "use-ai-card-hub",
                          "use-ai-section-byo",   "byo_openai",           "byo_anthropic",       "byo_gemini",
                          "byo_deepseek",         "byo_custom",           "use-ai-section-priority",
                          "use-ai-fallback-row",  "use-ai-on-device-slot", "use-ai-token-usage-slot"};
  std::vector<int> ys;
  for (const QString& name : order) {
    QWidget* w = find(page, name);
    ASSERT_TRUE(w) << name.toStdString();
    // Mapped to the page because the widgets have different parents, and their own positions could
    // not be compared.
    ys.push_back(w->mapTo(page, QPoint()).y());
  }
  // Equal heights pass as sorted, so a slot with nothing in it may share its position with the
  // next entry.
  EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));
  auto* intro = find<QLabel>(page, "use-ai-intro-text");
  EXPECT_TRUE(intro->text().endsWith("Current: My computer.")) << intro->text().toStdString();
  // Hubs on the hub card, computers on theirs, once the cards are opened.
  find<UseAiProviderCard>(page, "use-ai-card-local")->setExpanded(true);
  find<UseAiProviderCard>(page, "use-ai-card-hub")->setExpanded(true);
  EXPECT_NE(find(page, "use-ai-hub-host:h-1"), nullptr);
  EXPECT_NE(find(page, "use-ai-hub-host:h-2"), nullptr);
  EXPECT_EQ(find(page, "use-ai-computer:h-1"), nullptr);
  EXPECT_NE(find(page, "use-ai-computer:own"), nullptr);
  EXPECT_NE(find(page, "use-ai-computer:pc-2"), nullptr);
  // Of the two hubs the controller settles on "h-1", the one that is online.
  EXPECT_EQ(page->controller().hubHost()->deviceId, "h-1");
  EXPECT_EQ(find<QLabel>(page, "use-ai-hub-online:h-2")->text(), "Offline");
  // "own" is reported offline, yet the chip has no "offline" in it, since this computer counts as
  // reachable.
  EXPECT_EQ(find<QLabel>(page, "use-ai-computers-in-use-text")->text(), "In use");
}

TEST_F(PageTest, ACardOpenedBelowTheViewMakesItsBodyWhenScrolledTo) {
  setThisDevice("own");
  setHosts(QJsonArray{host("own", "Desk", "linux", false, QJsonArray{engine("ollama", {"llama3.2", "phi3"})}),
                      host("pc-2", "Laptop", "macos", true, QJsonArray{engine("ollama", {"qwen2.5"})})});
  UseAiProviderScreen* page = openPage<UseAiProviderScreen>([] {
    auto* p = new UseAiProviderScreen;
    p->start();
    return p;
  });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([&] { return !page->controller().loading(); }));
  // Made small on purpose, so that the computers card begins below the visible part.
  nav->resize(480, 500);
  settle();
  auto* card = find<UseAiProviderCard>(page, "use-ai-card-local");
  auto* area = page->findChild<QScrollArea*>();
  ASSERT_TRUE(card && area);
  // The rest of the test means nothing if the card is already in view, so this is asserted before
  // it is opened.
  ASSERT_GT(card->mapTo(area->viewport(), QPoint()).y(), area->viewport()->height()) << "the card starts below the view";
  card->setExpanded(true);
  settle();
  // Expanding a card out of sight just notes that a body is due; the rows are made once scrolling
  // brings the card into view.
  EXPECT_TRUE(card->bodyPending());
  EXPECT_EQ(find(page, "use-ai-computer:own"), nullptr) << "nothing of the body is made out of sight";
  // The answer that lands meanwhile is what the body shows when made.
  setHosts(QJsonArray{host("own", "Desk", "linux", false, QJsonArray{engine("ollama", {"llama3.2", "phi3"})}),
                      host("pc-2", "Laptop", "macos", true, QJsonArray{engine("ollama", {"qwen2.5"})}),
                      host("pc-3", "Tower", "linux", true)});
  ASSERT_TRUE(runTask(page->controller().load(), Millis(5000)));
  // Loading new data must not force the body to be made either. "pc-3" is in the second answer
  // alone, so finding its row later proves that the body used the newer data.
  EXPECT_TRUE(card->bodyPending());

  // The card's top within the scrolled content, less 40 px, puts the card just under the upper
  // edge of the view.
  area->verticalScrollBar()->setValue(card->mapTo(area->widget(), QPoint()).y() - 40);
  // Made and shown in the scroll's own turn, before the next frame.
  auto* row = page->findChild<QWidget*>("use-ai-computer:pc-3");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isVisible());
  EXPECT_TRUE(page->findChild<QWidget*>("use-ai-model:own:ollama:phi3")->isVisible());
  auto* test = page->findChild<QWidget*>("use-ai-test-local");
  ASSERT_TRUE(test);
  // The test button has to belong to this card and not just exist somewhere on the page.
  EXPECT_TRUE(card->isAncestorOf(test));
}

}  // namespace
