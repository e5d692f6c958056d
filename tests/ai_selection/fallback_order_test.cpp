// The fallback order page over the fake backend: a chain seeded from the
// configuration, what the add sheet offers, a drag then Save with the body
// sent, and the texts of a refusal and a failure.

#include "selection_world.h"

#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "features/settings/presentation/controller/ai_fallback_order_controller.h"
#include "features/settings/presentation/screens/ai_fallback_order_screen.h"
#include "l10n/keys/settings.h"

namespace {

// Drives the fallback order page and its controller against canned backend answers. SetUp
// registers an answer for each route, a test may register another one for the same route, and
// open() then waits until the controller has stopped loading. The tests change the chain through
// the controller or with mouse events and check titles, request bodies, snack texts and the
// current route. Answers to the loading requests have to be registered before open(), while the
// one for saving can still be changed afterwards.
QJsonObject fallbackHost(const char* id, const char* name, bool online, const QJsonArray& backends) {
  return {{"deviceId", id}, {"name", name}, {"online", online}, {"backends", backends}};
}

// An empty models list is a valid case: the agent claude-cli has none, and its candidate is then
// titled by the backend id.
QJsonObject fallbackBackend(const char* id, const char* kind, const QStringList& models) {
  return {{"id", id}, {"kind", kind}, {"models", QJsonArray::fromStringList(models)}};
}

// Joining both texts with a bar lets one list comparison check titles, subtitles and order
// together.
QStringList candidateTitles(const QList<AiFallbackCandidate>& list) {
  QStringList out;
  for (const AiFallbackCandidate& c : list) out << c.title + u'|' + c.subtitle;
  return out;
}

class FallbackOrderTest : public SelectionWorld {
protected:
  void SetUp() override {
    SelectionWorld::SetUp();
    backend.on("GET", "/AiProvider/config", ok(QJsonObject{{"provider", "halvix"}}));
    // The stored chain is empty, so the first hop can come only from the provider in the
    // configuration above.
    backend.on("GET", "/AiProvider/chain", ok(QJsonObject{{"chain", QJsonArray{}}}));
    // Desk is online with an engine and a backend of kind stt, Attic is offline with an agent. The
    // candidates expected below leave whisper out, so kind stt is not offered.
    backend.on("GET", "/AiProvider/hosts",
               ok(QJsonObject{{"value", QJsonArray{fallbackHost("d-1", "Desk", true,
                                                                QJsonArray{fallbackBackend("ollama", "engine", {"qwen"}),
                                                                           fallbackBackend("whisper", "stt", {"small"})}),
                                                   fallbackHost("d-2", "Attic", false,
                                                                QJsonArray{fallbackBackend("claude-cli", "cli", {})})}}}));
    // This route answers a bare array, while the hosts come wrapped in "value"; the page has to
    // read both shapes.
    backend.on("GET", "/AiProvider/shared",
               ok(QJsonArray{QJsonObject{{"id", "s-1"}, {"ownerName", "Sam"}, {"displayName", "Sam's GPT"}}}));
    backend.on("PUT", "/AiProvider/chain", ok());
  }

  // Returns null when the page could not be opened, so each test asserts the pointer before it
  // uses it.
  AiFallbackOrderScreen* open() {
    AiFallbackOrderScreen* page = openPage<AiFallbackOrderScreen>([] { return new AiFallbackOrderScreen; });
    // The tests read hops and texts as soon as open() returns, so the load has to end first.
    if (page) (void)drive([page] { return !page->controller()->loading(); });
    settle();
    return page;
  }
};

}  // namespace

TEST_F(FallbackOrderTest, AManagedConfigurationSeedsTheChain) {
  AiFallbackOrderScreen* page = open();
  ASSERT_TRUE(page);
  AiFallbackOrderController* c = page->controller();
  ASSERT_EQ(c->hops().size(), 1);
  EXPECT_EQ(c->title(c->hops()[0]), "Halvix AI");
  EXPECT_EQ(c->subtitle(c->hops()[0]), AppLocalizations::of(page).text(tx::settingsAiFallbackFreeManaged));
  EXPECT_FALSE(c->alwaysFallBack()) << "an explicit managed hop replaces the safety net";
  const AppLocalizations& t = AppLocalizations::of(page);
  // Engines and agents of every host (the offline one marked), then the shared AI; no managed one while it is listed.
  EXPECT_EQ(candidateTitles(c->candidates()),
            (QStringList{"qwen|Desk · ollama", "claude-cli|Attic · claude-cli " + t.text(tx::settingsAiFallbackOfflineParen),
                         "Sam's GPT|" + t.text(tx::settingsAiFallbackSharedBy, "Sam")}));
  // Removing the only hop empties the chain, so the managed AI is offered again, at the end and
  // with its shorter subtitle.
  c->remove(0);
  EXPECT_EQ(candidateTitles(c->candidates()).last(), "Halvix AI|" + t.text(tx::settingsAiFallbackFreeManagedShort));
  // A listed hop is not offered again.
  c->add(c->candidates()[1].hop);
  // Four were on offer after the removal (qwen, claude-cli, the shared AI and the managed one);
  // adding index 1 leaves three.
  EXPECT_EQ(c->candidates().size(), 3);
  // A hop is titled by its host, a candidate by its model or agent: "claude-cli" on offer becomes
  // "Attic" in the chain.
  EXPECT_EQ(c->title(c->hops()[0]), "Attic");
  EXPECT_EQ(c->subtitle(c->hops()[0]), "claude-cli");
}

TEST_F(FallbackOrderTest, ADragThenSaveSendsTheChainAndCloses) {
  // Replaces the empty chain from SetUp before the page loads, with one hop each for an own key, a
  // host and a shared AI.
  backend.on("GET", "/AiProvider/chain",
             ok(QJsonObject{{"chain", QJsonArray{QJsonObject{{"provider", "openai"}, {"model", "gpt-4o"}},
                                                 QJsonObject{{"provider", "local"}, {"hostDeviceId", "d-1"},
                                                             {"backend", "ollama"}, {"model", "qwen"}},
                                                 QJsonObject{{"provider", "shared"}, {"sharedProviderId", "s-1"}}}},
                            {"disableManagedFallback", false}}));
  AiFallbackOrderScreen* page = open();
  ASSERT_TRUE(page);
  AiFallbackOrderController* c = page->controller();
  // The stored flag has the opposite sense: disableManagedFallback false reads as alwaysFallBack
  // true. Switching it off below must therefore send true.
  EXPECT_TRUE(c->alwaysFallBack());
  EXPECT_EQ(c->title(c->hops()[0]), "Openai");
  EXPECT_EQ(c->subtitle(c->hops()[0]), AppLocalizations::of(page).text(tx::settingsAiFallbackByoLabel) + " · gpt-4o");
  // The hop stores only the id s-1; its title is looked up in the shared list.
  EXPECT_EQ(c->title(c->hops()[2]), "Sam's GPT");

  // The last hop dragged by its handle to the top.
  HalvixReorderableList* list = page->list();
  HalvixDragHandle* handle = list->handle(2);
  ASSERT_TRUE(handle);
  // Mouse events take positions in the coordinates of the widget they are sent to, so the point
  // near the list's upper edge is mapped to global and then into the handle.
  const QPoint top = handle->mapFromGlobal(list->mapToGlobal(QPoint(20, 2)));
  // All three events go to the same handle although the pointer leaves it, as Qt delivers them to
  // the widget that took the press.
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseMove(handle, top);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, top);
  settle();
  ASSERT_EQ(c->hops()[0].provider, "shared");
  c->setAlwaysFallBack(false);
  settle();

  click(find(page, "ai-fallback-save"));
  // The click only starts the save, so the loop is driven until the route changes.
  ASSERT_TRUE(drive([this] { return nav->currentRoute() && nav->currentRoute()->name() == "home"; }))
      << "a saved order closes the page";
  const QStringList bodies = bodiesTo("/AiProvider/chain", "PUT");
  // One request in all: neither the drag nor the switch saves by itself.
  ASSERT_EQ(bodies.size(), 1);
  // QJsonObject writes its keys in alphabetical order, which makes a plain text comparison
  // possible. Fields a hop does not have are left out, but keepModelLoaded is sent as false even
  // though the loaded chain did not contain it.
  EXPECT_EQ(bodies[0],
            R"({"chain":[{"keepModelLoaded":false,"provider":"shared","sharedProviderId":"s-1"},)"
            R"({"keepModelLoaded":false,"model":"gpt-4o","provider":"openai"},)"
            R"({"backend":"ollama","hostDeviceId":"d-1","keepModelLoaded":false,"model":"qwen","provider":"local"}],)"
            R"("disableManagedFallback":true})");
  // The page is closed by now, so the texts are taken from the messenger's host and not from the
  // page.
  EXPECT_EQ(snacks.lastText(), AppLocalizations::of(messengerHost.get()).text(tx::settingsAiFallbackSavedMsg));
}

TEST_F(FallbackOrderTest, RefusalAndFailureKeepThePage) {
  AiFallbackOrderScreen* page = open();
  ASSERT_TRUE(page);
  const AppLocalizations& t = AppLocalizations::of(page);
  // Registered after the load, so only the save meets the refusal.
  backend.on("PUT", "/AiProvider/chain", refused(409));
  ASSERT_TRUE(runTask(page->save()));
  EXPECT_EQ(snacks.lastText(), t.text(tx::settingsAiFallbackSaveFailedShort));
  cutNetwork();
  ASSERT_TRUE(runTask(page->save(), Millis(30000)));
  // A server that refuses and a server that cannot be reached give different texts.
  EXPECT_EQ(snacks.lastText(), t.text(tx::settingsAiFallbackSaveFailed));
  // The saving mark has to be cleared after a failure as well, and the route must not change.
  EXPECT_FALSE(page->controller()->saving());
  EXPECT_EQ(nav->currentRoute()->name(), "page");
}

TEST_F(FallbackOrderTest, AFailedLoadShowsOnlyItsText) {
  // The request itself succeeds, but a chain that is not a list still counts as a failed load.
  backend.on("GET", "/AiProvider/chain", ok(QJsonObject{{"chain", "not a list"}}));
  AiFallbackOrderScreen* page = open();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->controller()->errorText().value_or(""), AppLocalizations::of(page).text(tx::settingsAiFallbackLoadFailed));
  EXPECT_EQ(textsOf(page, "ai-fallback-error"), QStringList{AppLocalizations::of(page).text(tx::settingsAiFallbackLoadFailed)});
  // Without a Save button, a chain that could not be read cannot be overwritten from here.
  EXPECT_FALSE(find(page, "ai-fallback-save"));
}
