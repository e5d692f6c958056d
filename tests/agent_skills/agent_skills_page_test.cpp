/*
 * Drives AgentSkillsPage on the test clock, from its model list through activate() to the chat
 * with its tool chips and banners. The opener passed to the page stands in for the engine: it can
 * finish at once, fail, or take its time, and that decides whether the page gets a new controller
 * or shows a toast. The fixture's presenter records those toasts. Other tests check how the system
 * instruction is put together, take pictures of the page, and look at the model rows of a page
 * that has no opener.
 */
#include "support/look_shots.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/services/model_manager.h"
#include "features/local_ai/use_cases/agent_skills/agent_skills_page.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

#include "core/runtime/async.h"

namespace localai {
namespace {

// The id and name are the same for every model, so the tests differ only in type and modalities,
// and each failure toast speaks of "Agent Model".
ModelEntry agentModel(CatalogModelType type, QList<ModelModality> modalities) {
  ModelEntry e;
  e.id = QStringLiteral("agent-1");
  e.name = QStringLiteral("Agent Model");
  e.publisher = QStringLiteral("google");
  e.sizeMb = 290;
  e.modelType = type;
  e.modalities = modalities;
  e.tasks = {ModelTask::agentSkills};
  return e;
}

// Holds the recorder that takes the place of the app's presenter for the length of a test, along
// with the helpers for loading and finding widgets.
class AgentSkillsPageTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override { HalvixOverlayPresenter::setInstance(nullptr); }

  // An opener that succeeds at once without an engine. A page built without it cannot load a model
  // here, which the failure test makes use of.
  static LocalChatController::Opener loads() {
    return [](ModelEntry) -> QCoro::Task<> { co_return; };
  }
  // The condition is never true, so this runs to its limit of 50 while events are handled. The
  // false it returns is expected and is dropped.
  void settle() { (void)driveUntil(clock, [] { return false; }, 50); }
  template <typename T>
  QList<T*> named(QWidget& page, const QString& prefix) {
    // Keeps the order findChildren() gives, which lets the tests speak of the first, the last and
    // the tenth chip.
    QList<T*> out;
    for (T* w : page.findChildren<T*>())
      if (w->objectName().startsWith(prefix)) out.append(w);
    return out;
  }
  RecordingPresenter presenter;
};

TEST_F(AgentSkillsPageTest, ALoadedModelShowsTheToolKitAndItsBanners) {
  AgentSkillsPage page(nullptr, loads());
  page.resize(900, 700);
  page.show();
  // Before a model is loaded the page shows the list of models and no tools.
  EXPECT_EQ(page.findChild<QWidget*>("agent-tool-strip"), nullptr);
  ASSERT_NE(page.findChild<QWidget*>("agent-model-list"), nullptr);
  // This model lists text as its only modality, so the no-tools banner shows even though
  // supportsFunctionCalls() is true further down. The qwen model below lists functionCalling and
  // gets neither banner.
  runTask(page.activate(agentModel(CatalogModelType::functionGemma, {ModelModality::text})));
  settle();
  ASSERT_NE(page.controller(), nullptr);
  const QList<HalvixChip*> chips = named<HalvixChip>(page, "agent-tool-chip-");
  ASSERT_EQ(chips.size(), 13);
  EXPECT_EQ(chips.first()->objectName(), QStringLiteral("agent-tool-chip-control_device"));
  EXPECT_EQ(chips.last()->objectName(), QStringLiteral("agent-tool-chip-get_device_info"));
  // Index 10 is the calculator, so the chips follow the order of the tools and carry their
  // descriptions as tool tips.
  EXPECT_TRUE(chips.at(10)->toolTip().startsWith(QStringLiteral("Evaluate a basic arithmetic expression.")));
  // Tool names in a fixed-pitch face; the heading behind the extension icon.
  const QFontInfo chipFace(chips.first()->labelFont());
  EXPECT_TRUE(chipFace.fixedPitch()) << chipFace.family().toStdString();
  // The counter-check: a plain chip is not in a fixed-pitch face, so the tool chips' face comes
  // from the page and not from the chip's default.
  EXPECT_FALSE(QFontInfo(HalvixChip(QStringLiteral("x")).labelFont()).fixedPitch());
  EXPECT_NE(page.findChild<QWidget*>("agent-tools-icon"), nullptr);
  // White on the agent card's orange.
  auto* bar = page.findChild<HalvixAppBar*>("agent-title-bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->tint(), QColor(0xFF, 0x95, 0x00));
  EXPECT_EQ(bar->findChild<QLabel*>("halvix-app-bar-title")->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_NE(page.findChild<QWidget*>("agent-no-tools-banner"), nullptr);
  EXPECT_NE(page.findChild<QWidget*>("agent-function-gemma-banner"), nullptr);
  EXPECT_NE(page.findChild<QWidget*>("agent-try-hint"), nullptr);
  EXPECT_EQ(page.controller()->tools().size(), 13);
  EXPECT_EQ(page.controller()->supportsFunctionCalls(), true);
  // FunctionGemma starts with no system instruction at all, while the qwen model gets the agent
  // preamble.
  EXPECT_FALSE(page.controller()->systemInstruction());

  // Kept only to compare addresses: another model must bring another controller. It is not read
  // after the next activate().
  LocalChatController* first = page.controller();
  runTask(page.activate(agentModel(CatalogModelType::qwen, {ModelModality::text, ModelModality::functionCalling})));
  settle();
  EXPECT_NE(page.controller(), first);
  EXPECT_EQ(page.findChild<QWidget*>("agent-no-tools-banner"), nullptr);
  EXPECT_EQ(page.findChild<QWidget*>("agent-function-gemma-banner"), nullptr);
  EXPECT_EQ(page.controller()->systemInstruction(), AgentSkillsPage::agentPreamble());

  auto* field = page.findChild<QPlainTextEdit*>("agent-composer-field");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->isEnabled());
  EXPECT_EQ(page.findChild<QToolButton*>("agent-composer-send")->focusPolicy(), Qt::NoFocus);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent shiftEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
  // The field is disabled at this point and a disabled widget ignores key events, so it is enabled
  // by hand to test the keys alone.
  field->setEnabled(true);
  QApplication::sendEvent(field, &enter);
  // Return by itself must not leave a line break in the field; Shift+Return does add one.
  EXPECT_EQ(field->toPlainText(), QString());
  QApplication::sendEvent(field, &shiftEnter);
  EXPECT_EQ(field->toPlainText(), QStringLiteral("\n"));
}

TEST_F(AgentSkillsPageTest, AFailedLoadIsASixSecondToastAndTheOldControllerStays) {
  // Built without an opener, so the load ends in the error that says on-device AI is unavailable.
  AgentSkillsPage page;
  page.show();
  runTask(page.activate(agentModel(CatalogModelType::gemmaIt, {})));
  settle();
  EXPECT_EQ(page.controller(), nullptr);
  EXPECT_FALSE(page.isLoading());
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown.back().duration, AgentSkillsPage::toastDuration);
  // A failure toast has two lines, the model's name first and then the reason as the user should
  // read it.
  EXPECT_EQ(presenter.lastText(), QStringLiteral("Could not load Agent Model\n") + OnDeviceAiUnavailableException::userText());
  EXPECT_NE(page.findChild<QWidget*>("agent-model-list"), nullptr);

  ModelEntry windowsOnly = agentModel(CatalogModelType::gemmaIt, {});
  // A model that lists other platforms only is refused with a text that names the platform in use,
  // here linux.
  windowsOnly.platforms = {QStringLiteral("windows")};
  runTask(page.activate(windowsOnly));
  EXPECT_EQ(presenter.lastText(),
            QStringLiteral("Could not load Agent Model\nAgent Model is not supported on linux. Pick a different model."));

  // A loaded model stays in use when the next one fails.
  auto opens = std::make_shared<int>(0);
  AgentSkillsPage loaded(nullptr, [opens](ModelEntry) -> QCoro::Task<> {
    if ((*opens)++ > 0) throw std::runtime_error("engine gone");
    co_return;
  });
  loaded.show();
  runTask(loaded.activate(agentModel(CatalogModelType::qwen, {})));
  settle();
  LocalChatController* kept = loaded.controller();
  ASSERT_NE(kept, nullptr);
  runTask(loaded.activate(agentModel(CatalogModelType::gemmaIt, {})));
  settle();
  // The same controller, with qwen still its active model: the failed load must replace neither of
  // them, and the tools stay on show.
  EXPECT_EQ(loaded.controller(), kept);
  EXPECT_EQ(kept->activeModel()->modelType, CatalogModelType::qwen);
  EXPECT_EQ(presenter.lastText(), QStringLiteral("Could not load Agent Model\nengine gone"));
  EXPECT_NE(loaded.findChild<QWidget*>("agent-tool-strip"), nullptr);
}

TEST_F(AgentSkillsPageTest, ALoadThatEndsAfterThePageWentShowsNothing) {
  for (const bool succeeds : {true, false}) {
    // On the heap so that it can be deleted in the middle of the load. Both endings are tried,
    // since success and failure take different ways back into a page that is gone.
    auto* page = new AgentSkillsPage(nullptr, [succeeds](ModelEntry) -> QCoro::Task<> {
      co_await delay(Millis(1000));
      if (!succeeds) throw std::runtime_error("late failure");
    });
    page->show();
    bool done = false;
    // The page, model and flag are passed as parameters because a coroutine copies those into its
    // frame. Captures would stay in the lambda object and could be gone when the coroutine
    // resumes.
    auto load = [](AgentSkillsPage* p, ModelEntry e, bool* d) -> QCoro::Task<> {
      co_await p->activate(std::move(e));
      *d = true;
    };
    fireAndForget(load(page, agentModel(CatalogModelType::qwen, {}), &done), QStringLiteral("test"));
    settle();
    // settle() stops long before the opener's 1000 ms are over, so the page is deleted while
    // activate() is still waiting.
    EXPECT_TRUE(page->isLoading());
    delete page;
    // The load must still run to its end after the delete; only then does an empty list of toasts
    // prove anything.
    EXPECT_TRUE(driveUntil(clock, [&] { return done; }));
    settle();
    EXPECT_TRUE(presenter.shown.empty()) << succeeds;
  }
}

TEST(AgentInstruction, PreambleAndUserPrompt) {
  const ModelEntry gemma = agentModel(CatalogModelType::functionGemma, {});
  const ModelEntry other = agentModel(CatalogModelType::qwen, {});
  // The user's prompt is trimmed, and a blank one counts as none. FunctionGemma then has no
  // instruction at all, while other models keep the preamble, with a prompt added after an empty
  // line.
  EXPECT_EQ(AgentSkillsPage::composedSystemInstruction(QStringLiteral("  "), gemma), std::nullopt);
  EXPECT_EQ(AgentSkillsPage::composedSystemInstruction(QStringLiteral(" Be brief. "), gemma), QStringLiteral("Be brief."));
  EXPECT_EQ(AgentSkillsPage::composedSystemInstruction(QStringLiteral(" \n "), other), AgentSkillsPage::agentPreamble());
  EXPECT_EQ(AgentSkillsPage::composedSystemInstruction(QStringLiteral("Be brief. "), other),
            AgentSkillsPage::agentPreamble() + QStringLiteral("\n\nBe brief."));
  EXPECT_TRUE(AgentSkillsPage::agentPreamble().startsWith(QStringLiteral("You are an agent with access to a toolkit.")));
}

TEST_F(AgentSkillsPageTest, Shots) {
  // The tools' chips show the names the model calls them by, and the model
  // bar names its maker.
  Shows loaded{.parts = {"agent-title-bar", "agent-model-bar", "agent-function-gemma-banner", "agent-tool-strip",
                         "agent-composer"},
               .ownTexts = {"FunctionGemma 270M", "google"}};
  // Made only to read tools(), so the names the pictures may show follow the tool list and need no
  // second copy here.
  AgentSkillsPage probe;
  for (const agentskills::ToolImpl& impl : probe.tools()) loaded.ownTexts.insert(impl.tool.name);
  LookShots shots(clock);
  shots.take(
      QStringLiteral("agent_skills"), QStringLiteral("agent_loaded"),
      [this] {
        auto* page = new AgentSkillsPage(nullptr, loads());
        // Loaded before the page is handed over, so the picture shows the tools and not the model
        // list.
        runTask(page->activate(agentModel(CatalogModelType::functionGemma, {ModelModality::text})));
        settle();
        return page;
      },
      QSize(420, 760), loaded);
  shots.take(QStringLiteral("agent_skills"), QStringLiteral("agent_models"), [] { return new AgentSkillsPage; }, QSize(420, 760),
             {.parts = {"agent-title-bar", "agent-model-bar", "agent-model-list-heading",
                        "agent-model-row-qwen2.5-1.5b-instruct-q8"}});
}

TEST_F(AgentSkillsPageTest, AModelThatCannotRunHereSaysSoAndLeadsOnInsteadOfBeingChosen) {
  AgentSkillsPage page;
  page.resize(900, 700);
  page.show();
  settle();
  const QList<QWidget*> rows = named<QWidget>(page, "agent-model-row-");
  // Without this the loop below would pass on a page that shows no rows at all.
  ASSERT_FALSE(rows.isEmpty());
  for (QWidget* row : rows) {
    EXPECT_NE(row->findChild<QWidget*>("model-row-not-here"), nullptr) << row->objectName().toStdString();
    EXPECT_NE(row->findChild<QWidget*>("model-row-local-engines"), nullptr) << row->objectName().toStdString();
    EXPECT_NE(row->findChild<QWidget*>("model-row-cloud-ai"), nullptr) << row->objectName().toStdString();
  }
}

}  // namespace
}  // namespace localai
