// The AI priority page over the fake backend: how saved hops and offered
// AIs become rows, a drag by the handle and a keyboard move, and what Save
// sends and shows.

#include "selection_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "features/settings/presentation/controller/ai_priority_controller.h"
#include "features/settings/presentation/screens/ai_priority_screen.h"
#include "l10n/keys/settings.h"

#include <QJsonDocument>

namespace {

// Text that does not parse gives an empty object and no error, so a slip in a literal shows up
// later as missing rows.
QJsonObject priorityJson(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Chosen for the edges of row building: a provider with two models, one of them without a name, an
// own key under account acc-2, an entry with no models, and a local one.
const char* kPriorityAvailable = R"({
  "managed": [{"source": "managed", "providerId": "openai", "providerName": "OpenAI",
               "models": [{"id": "openai:gpt-4o-mini"}, {"id": "openai:gpt-4o", "name": "gpt-4o"}]}],
  "byo": [{"source": "byo", "providerId": "anthropic", "accountId": "acc-2", "models": [{"id": "claude"}]},
          {"source": "byo", "providerId": "mistral", "models": []}],
  "local": [{"source": "local", "providerId": "local", "models": [{"id": "qwen"}]}]})";

// One row reads "source::provider::account=model". The account part stays empty when there is
// none, as in "local::local::=qwen", so a lost account or a changed model is visible in the
// comparison.
QStringList priorityKeys(const QList<AiPriorityItem>& items) {
  QStringList out;
  for (const AiPriorityItem& i : items) out << i.entry.key() + u'=' + i.model;
  return out;
}

class AiPriorityTest : public SelectionWorld {
protected:
  void SetUp() override {
    SelectionWorld::SetUp();
    backend.on("GET", "/AiSelection/available", ok(priorityJson(kPriorityAvailable)));
    // The active hop and the chain together give the saved order, qwen and then gpt-4o. The own
    // key is in neither, so it has to be added as a third row. The flag is the string "false" on
    // purpose of the reading check: it must load as the boolean false.
    backend.on("GET", "/AiSelection",
               ok(priorityJson(R"({"active": {"source": "local", "providerId": "local", "modelId": "qwen"},
                                    "chain": [{"source": "managed", "providerId": "openai", "modelId": "openai:gpt-4o"}],
                                    "useDeviceControl": "false"})")));
    backend.on("GET", "/AiPlatform/nodes/presence",
               ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"name", "Desk"}, {"state", "busy"}}}}}));
    backend.on("PUT", "/AiSelection", ok());
  }
};

}  // namespace

TEST(AiPriorityRows, SavedOrderThenNewEntries) {
  const AiSelectionAvailability available = AiSelectionAvailability::fromJson(priorityJson(kPriorityAvailable));
  AiSelectionDetail detail;
  detail.hops = {{"local", "local", QStringLiteral("qwen"), std::nullopt},
                 {"byo", "anthropic", QStringLiteral("claude"), QStringLiteral("acc-1")},  // a stale account
                 {"managed", "openai", QStringLiteral("gone"), std::nullopt},              // a model no longer offered
                 {"local", "local", QStringLiteral("qwen"), std::nullopt}};                // the same hop again
  // Traced hop by hop: qwen is kept. The acc-1 hop matches no offered account and is dropped.
  // "gone" keeps its provider's place but falls back to the first model, gpt-4o-mini. The second
  // qwen is a duplicate. The acc-2 entry is then left over and is appended.
  EXPECT_EQ(priorityKeys(AiPriorityController::buildItems(available, detail)),
            (QStringList{"local::local::=qwen", "managed::openai::=openai:gpt-4o-mini", "byo::anthropic::acc-2=claude"}))
      << "the own key with its new account goes last; an entry without models is never shown";
  // Saved hops alone make no rows; each needs an offered entry behind it.
  EXPECT_EQ(priorityKeys(AiPriorityController::buildItems(AiSelectionAvailability::empty(), detail)), QStringList());
}

TEST_F(AiPriorityTest, DragByTheHandleThenSaveSendsTheOrder) {
  AiPriorityScreen* page = openPage<AiPriorityScreen>([] { return new AiPriorityScreen; });
  ASSERT_TRUE(page);
  AiPriorityController* c = page->controller();
  ASSERT_TRUE(drive([c] { return !c->loading(); }));
  settle();
  // The saved model gpt-4o is kept, although gpt-4o-mini comes first in the offer.
  EXPECT_EQ(priorityKeys(c->items()), (QStringList{"local::local::=qwen", "managed::openai::=openai:gpt-4o",
                                                   "byo::anthropic::acc-2=claude"}));
  EXPECT_FALSE(c->useDeviceControl());
  EXPECT_TRUE(c->anyLive()) << "a busy node counts as live";
  EXPECT_EQ(textsOf(page, "ai-priority-presence-text"), QStringList{AppLocalizations::of(page).text(tx::settingsAiPriorityLive)});
  // With nothing changed there is no save button at all, which makes its presence a sign of
  // unsaved changes in the tests here.
  EXPECT_FALSE(find(page, "ai-priority-save"));

  // The second row dragged by its handle above the first.
  HalvixReorderableList* list = page->list();
  HalvixDragHandle* handle = list->handle(1);
  ASSERT_TRUE(handle);
  // Mouse events go to the handle in its own coordinates, so a point near the top of the list,
  // (20, 2), is translated through global ones. It lies above the first row's middle, which makes
  // the drop land in front.
  const QPoint top = handle->mapFromGlobal(list->mapToGlobal(QPoint(20, 2)));
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseMove(handle, top);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, top);
  settle();
  EXPECT_TRUE(c->dirty());
  EXPECT_EQ(c->items().first().entry.providerId, "openai");
  // Then the own key moved up one by the keyboard.
  QTest::keyClick(page->list()->handle(2), Qt::Key_Up, Qt::AltModifier);
  settle();
  // The own key moved from row 2 to row 1, so the handle is looked up again at its new index.
  EXPECT_EQ(page->list()->handle(1), QApplication::focusWidget()) << "the moved row keeps the focus";

  click(find(page, "ai-priority-save"));
  ASSERT_TRUE(drive([c] { return !c->saving(); }));
  const QStringList bodies = bodiesTo("/AiSelection", "PUT");
  ASSERT_EQ(bodies.size(), 1);
  // The first row is sent as "active" and the rest as "chain". The bodies are compared as text, so
  // key order counts, "accountId" appears just for the hop that has one, and the flag goes out as
  // a real boolean.
  EXPECT_EQ(bodies[0],
            R"({"active":{"source":"managed","providerId":"openai","modelId":"openai:gpt-4o"},)"
            R"("chain":[{"source":"byo","providerId":"anthropic","modelId":"claude","accountId":"acc-2"},)"
            R"({"source":"local","providerId":"local","modelId":"qwen"}],"useDeviceControl":false})");
  EXPECT_FALSE(c->dirty());
  EXPECT_EQ(snacks.lastText(), AppLocalizations::of(page).text(tx::settingsAiPrioritySavedSnack));
}

TEST_F(AiPriorityTest, AFailedSaveStaysDirty) {
  // Takes the place of the successful PUT answer set up by the fixture; the page itself still
  // loads normally.
  backend.on("PUT", "/AiSelection", refused(500));
  AiPriorityScreen* page = openPage<AiPriorityScreen>([] { return new AiPriorityScreen; });
  ASSERT_TRUE(page);
  AiPriorityController* c = page->controller();
  ASSERT_TRUE(drive([c] { return !c->loading(); }));
  // Changes the model of the openai row, which is enough to make the page dirty without moving any
  // row.
  c->setModel(1, QStringLiteral("openai:gpt-4o-mini"));
  settle();
  click(find(page, "ai-priority-bar-save"));
  ASSERT_TRUE(drive([c] { return !c->saving(); }));
  EXPECT_TRUE(c->dirty());
  EXPECT_EQ(snacks.lastText(), AppLocalizations::of(page).text(tx::settingsAiPrioritySaveFailedSnack));
  settle();
  EXPECT_TRUE(find(page, "ai-priority-save")) << "the save buttons stay";
}

TEST_F(AiPriorityTest, NoManagedAiShowsTheUnlockHint) {
  backend.on("GET", "/AiSelection/available", refused(503));
  AiPriorityScreen* page = openPage<AiPriorityScreen>([] { return new AiPriorityScreen; });
  ASSERT_TRUE(page);
  // Loading has to end although the request for the offered AIs fails; otherwise the page would
  // stay waiting.
  ASSERT_TRUE(drive([page] { return !page->controller()->loading(); }));
  settle();
  // The saved hops still load here, but with no offers no row can be built from them, so the empty
  // state appears together with the hint.
  EXPECT_TRUE(find(page, "ai-priority-unlock"));
  EXPECT_TRUE(find(page, "ai-priority-empty"));
}
