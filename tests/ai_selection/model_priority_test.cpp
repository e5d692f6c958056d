// The model priority page on the real inventory service and a real
// preferences file: what opening it stores, a move to the top, which models
// load from here, and one busy mark per running load.

#include "selection_world.h"

#include "core/runtime/clock.h"
#include "core/shared/services/storage/preferences.h"
#include "features/settings/presentation/controller/model_priority_controller.h"
#include "features/settings/presentation/screens/model_priority_screen.h"
#include "l10n/keys/settings.h"

#include <QMap>
#include <QSet>

namespace {

// Runs the model priority page on a ModelInventoryService whose sources are lambdas over the
// fixture's own data. byBackend decides which models exist, and kept records each load or unload
// that is asked for. A test sets byBackend or the stored preferences before open(), then reads the
// controller, the widgets, the preferences and kept. Models are named engine::model in the
// preferences and in the row names alike. Some of the lambdas hold this, so a service must not be
// used after its fixture is gone.
class ModelPriorityTest : public SelectionWorld {
protected:
  ModelInventoryService service() {
    ModelInventoryService::Sources s;
    // An empty catalogue and no installed files leave byBackend as the only source of models.
    s.catalogue = [] { return QList<ModelEntry>(); };
    s.installedFilenames = []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(); };
    s.modelsByBackend = [this] { return byBackend; };
    // The active model is given without its tag, while byBackend lists "llama3.2:1b"; the service
    // has to match the two. Other engines report nothing active.
    s.activeModelFor = [](const QString& engine) -> std::optional<QString> {
      if (engine == u"ollama") return QStringLiteral("llama3.2");
      return std::nullopt;
    };
    // phi3 takes longer to load than llama3.2:1b.
    s.keepLoaded = [this](QString engine, QString model, bool on) -> QCoro::Task<> {
      // Noted before the wait, so kept shows the order in which the calls started and not the
      // order in which they ended.
      kept << engine + u' ' + model + (on ? QStringLiteral(" on") : QStringLiteral(" off"));
      // The gap between 100 and 400 ms fixes which of two loads ends first; with equal times the
      // busy mark test would prove nothing.
      co_await Clock::instance().sleep(model == u"phi3" ? Millis(400) : Millis(100));
    };
    return ModelInventoryService(s);
  }
  ModelPriorityScreen* open() {
    ModelPriorityScreen* page = openPage<ModelPriorityScreen>([this] { return new ModelPriorityScreen(service()); });
    if (page) (void)drive([page] { return !page->controller()->loading(); });
    settle();
    return page;
  }
  static std::optional<QString> stored(const char* key) { return Preferences::instance().getString(QLatin1String(key)); }
  QStringList shownKeys(ModelPriorityScreen* page) const {
    QStringList out;
    for (const InventoryModel& m : page->controller()->inventory()->models()) out << m.key();
    return out;
  }

  QMap<QString, QStringList> byBackend{{"ollama", {"llama3.2:1b", "phi3"}},
                                       {"lmstudio", {"mistral"}},
                                       {"vllm", {"qwen"}},
                                       {"claude-cli", {"sonnet"}}};
  QStringList kept;
};

}  // namespace

TEST_F(ModelPriorityTest, NoModelsStoresNothing) {
  // Has to come before open(), as the service asks for the models when the page loads.
  byBackend.clear();
  ModelPriorityScreen* page = open();
  ASSERT_TRUE(page);
  EXPECT_TRUE(find(page, "model-priority-empty"));
  // With no model at the top there is nothing to make the default, and no empty order is written
  // either.
  EXPECT_FALSE(stored(ModelInventoryService::defaultKey));
  EXPECT_FALSE(stored(ModelInventoryService::orderKey));
}

TEST_F(ModelPriorityTest, OpeningMakesTheTopModelTheDefaultAndAMoveKeepsItSo) {
  // The stored default contradicts the stored order, which begins with another model. This shows
  // which of the two wins.
  Preferences::instance().setString(QLatin1String(ModelInventoryService::defaultKey), QStringLiteral("vllm::qwen"));
  Preferences::instance().setString(QLatin1String(ModelInventoryService::orderKey),
                                    QStringLiteral(R"(["claude-cli::sonnet","ollama::phi3","ollama::llama3.2:1b"])"));
  ModelPriorityScreen* page = open();
  ASSERT_TRUE(page);
  // mistral and qwen are not in the stored order, so only the first three places are compared.
  ASSERT_EQ(shownKeys(page).mid(0, 3), (QStringList{"claude-cli::sonnet", "ollama::phi3", "ollama::llama3.2:1b"}));
  // Opening the page was enough to replace vllm::qwen by the model at the top of the order.
  EXPECT_EQ(stored(ModelInventoryService::defaultKey).value_or(""), "claude-cli::sonnet");

  // The third to the top: the list asks with the slot before it is taken out.
  ASSERT_TRUE(runTask(page->controller()->reorder(2, 0)));
  settle();
  EXPECT_EQ(shownKeys(page).first(), "ollama::llama3.2:1b");
  EXPECT_EQ(stored(ModelInventoryService::defaultKey).value_or(""), "ollama::llama3.2:1b");
  // Only the start is compared, because models missing from the first stored order may follow. The
  // stored text is compact JSON without spaces.
  EXPECT_TRUE(stored(ModelInventoryService::orderKey).value_or("").startsWith(R"(["ollama::llama3.2:1b","claude-cli::sonnet")"));
  QWidget* top = find(page, "model-priority-row-ollama::llama3.2:1b");
  ASSERT_TRUE(top);
  // The default mark is looked for inside the top row, so a mark on some other row would not pass.
  EXPECT_TRUE(top->findChild<QWidget*>("model-priority-default"));
  EXPECT_EQ(textsOf(top, "model-priority-loaded"), QStringList{AppLocalizations::of(page).text(tx::settingsModelPriorityLoaded)})
      << "llama3.2 active marks llama3.2:1b loaded";
}

TEST_F(ModelPriorityTest, OnlyOnDeviceAndOllamaModelsLoadFromHere) {
  ModelPriorityScreen* page = open();
  ASSERT_TRUE(page);
  for (const char* key : {"lmstudio::mistral", "vllm::qwen", "claude-cli::sonnet", "ollama::phi3"}) {
    SCOPED_TRACE(key);
    QWidget* card = find(page, QStringLiteral("model-priority-row-") + QLatin1String(key));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->findChild<QWidget*>("model-priority-test"));
    // The expected value comes from the key itself: true for ollama::phi3, false for the other
    // three. The test button, in contrast, is on each of the four cards.
    EXPECT_EQ(card->findChild<QWidget*>("model-priority-load") != nullptr, QLatin1String(key).startsWith(QLatin1String("ollama")));
  }
}

TEST_F(ModelPriorityTest, TwoLoadsAtOnceEachKeepTheirBusyMark) {
  ModelPriorityScreen* page = open();
  ASSERT_TRUE(page);
  ModelPriorityController* c = page->controller();
  // Copies are kept, so they do not depend on the inventory's list staying unchanged while the
  // loads run.
  InventoryModel phi3, llama;
  for (const InventoryModel& m : c->inventory()->models()) {
    if (m.key() == u"ollama::phi3") phi3 = m;
    if (m.key() == u"ollama::llama3.2:1b") llama = m;
  }
  // Both are started without waiting, the slow one first, so that they overlap.
  fireAndForget(c->toggleLoaded(phi3), "test.load.phi3");
  fireAndForget(c->toggleLoaded(llama), "test.load.llama");
  // The loop has not been driven since the two starts, so each call has to set its mark before it
  // first waits.
  EXPECT_EQ(c->busyKeys(), (QSet<QString>{"ollama::phi3", "ollama::llama3.2:1b"}));
  // llama3.2:1b ends after about 100 ms, when phi3 still has some 300 ms to go.
  ASSERT_TRUE(drive([c] { return !c->isBusy("ollama::llama3.2:1b"); }));
  EXPECT_TRUE(c->isBusy("ollama::phi3")) << "the slower load keeps its mark when the quicker one ends";
  // Lets the widgets catch up with the controller before the button is read.
  settle();
  QWidget* card = find(page, "model-priority-row-ollama::phi3");
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->findChild<QWidget*>("model-priority-test")->isEnabled());
  ASSERT_TRUE(drive([c] { return c->busyKeys().isEmpty(); }));
  // phi3 was not loaded, so its toggle asks for on. llama3.2:1b counts as loaded through the
  // active "llama3.2", so its toggle asks for off.
  EXPECT_EQ(kept, (QStringList{"ollama phi3 on", "ollama llama3.2:1b off"}));
}
