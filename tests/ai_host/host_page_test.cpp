// The "Local AI Host" page in the running app, reached from the AI provider
// page: the spinner until the stored switches are read, switches that do
// not react while sharing is off, sharing off taking background mode with
// it, a serve switch's spinner, the engine chips, the served mark and the
// hidden suggestions, a download from a row, the remove dialog, the typed
// model name, job cards by stage, and the live status block.

#include "ai_host_world.h"

#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/storage/preferences.h"
#include "core/theme/app_theme.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "features/ai_host/presentation/ai_host_screen_state.h"
#include "features/ai_host/services/ai_provider_background_service.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"
#include "features/settings/presentation/engine/test_model_dialog.h"
#include "l10n/keys/ai.h"
#include "shell/navigation/my_app.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>

#include <functional>
#include <memory>

class AiHostPageTest : public AiHostWorld {
protected:
  void TearDown() override {
    app.reset();
    AiHostWorld::TearDown();
  }

  void open(int height = 1400) {
    app = std::make_unique<MyApp>();
    app->resize(1000, height);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
    fireAndForget(AiProviderScreen::open(app->navigator()), "test.provider");
    ASSERT_TRUE(waitFor([&] { return find("ai-provider-local-host") != nullptr; }));
    click("ai-provider-local-host");
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
  }
  void openLoaded(int height = 1400) {
    open(height);
    ASSERT_TRUE(waitFor([&] { return !page()->state().loading(); }));
    settle();
  }
  AiHostScreen* page() const { return find<AiHostScreen>("ai-host-screen"); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 8000, Millis(20)); }
  void click(const QString& name) {
    // Rows below the first screen come a frame after the page.
    ASSERT_TRUE(waitFor([&] { return find(name) != nullptr; })) << name.toStdString();
    QWidget* w = find(name);
    // A row far down the page is scrolled into view first.
    if (auto* area = find<QScrollArea>("ai-host-scroll")) area->ensureWidgetVisible(w);
    QCoreApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  // Light, dark and Arabic; `show` scrolls to what the shot is of.
  void shots(const QString& name, const std::function<void()>& show = {}) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_host"));
    QDir().mkpath(dir.path());
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      settle();
      if (show) show();
      settle();
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
    }
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }
  std::function<void()> scrollTo(const QString& name) {
    return [this, name] {
      QWidget* w = find(name);
      auto* area = find<QScrollArea>("ai-host-scroll");
      ASSERT_TRUE(w && area) << name.toStdString();
      area->ensureWidgetVisible(w, 50, 300);
    };
  }
  HalvixSwitch* toggle(const QString& name) const { return find<HalvixSwitch>("ai-host-switch-" + name); }

  std::unique_ptr<MyApp> app;
};

TEST_F(AiHostPageTest, TheSpinnerUntilTheSwitchesAreReadThenSwitchesFollowSharing) {
  Preferences::instance().setBool("ai_host_serve_tts", true);
  ASSERT_TRUE(runTask(AiProviderBackgroundService::setEnabled(true)));
  open();
  EXPECT_TRUE(page()->state().loading() ? find("ai-host-loading") != nullptr : true);
  ASSERT_TRUE(waitFor([&] { return toggle("share") != nullptr; }));
  EXPECT_EQ(find("ai-host-loading"), nullptr);
  EXPECT_FALSE(toggle("share")->value());
  EXPECT_TRUE(toggle("serve-llm")->value()) << "never written: on";
  EXPECT_TRUE(toggle("serve-tts")->value());
  EXPECT_TRUE(toggle("background")->value());
  // Sharing off: the others show their values and do not react.
  for (const char* name : {"background", "serve-llm", "serve-stt", "serve-tts", "serve-mcp"})
    EXPECT_FALSE(toggle(name)->isEnabled()) << name;
  click("ai-host-switch-serve-llm");
  EXPECT_TRUE(AiHostService::serveLlmEnabled());
  EXPECT_FALSE(Preferences::instance().getBool("ai_host_serve_llm").has_value());

  click("ai-host-switch-share");
  ASSERT_TRUE(waitFor([&] { return host().status().value().connected; }));
  settle();
  EXPECT_TRUE(toggle("serve-stt")->isEnabled());
  // Sharing off again takes background mode with it, stored.
  click("ai-host-switch-share");
  ASSERT_TRUE(waitFor([&] { return !page()->state().runInBackground() && !host().holdsConnection(); }));
  settle();
  EXPECT_FALSE(runTask(AiProviderBackgroundService::isEnabled()).value_or(true));
  EXPECT_FALSE(toggle("background")->value());
}

TEST_F(AiHostPageTest, AServeSwitchShowsASpinnerForExactlyItsCall) {
  ASSERT_TRUE(startHosting());
  ollama.setModels({});
  // The starter download answers after ten seconds.
  ollama.on("/api/pull", [this](const EngineRequest&) {
    ollama.setModels({"llama3.2:1b"});
    return EngineReply::stream({R"({"status":"success"})"}, Millis(10000));
  });
  Preferences::instance().setBool("ai_host_serve_llm", false);
  Preferences::instance().setBool(AiHostService::enabledKey, true);
  Preferences::instance().setString(AiHostService::enabledUserKey, "u1");
  openLoaded();
  ASSERT_TRUE(toggle("serve-llm")->isEnabled());
  click("ai-host-switch-serve-llm");
  ASSERT_TRUE(ollama.waitForRequests("/api/pull", 1));
  settle();
  EXPECT_NE(find("ai-host-busy-serve-llm"), nullptr);
  EXPECT_EQ(toggle("serve-llm"), nullptr);
  EXPECT_EQ(find("ai-host-busy-serve-stt"), nullptr);
  ASSERT_TRUE(waitFor([&] {
    clock.advance(Millis(500));
    return toggle("serve-llm") != nullptr;
  }));
  EXPECT_TRUE(toggle("serve-llm")->value());
  EXPECT_EQ(find("ai-host-busy-serve-llm"), nullptr);
}

TEST_F(AiHostPageTest, ModelsChipsServedMarkAndSuggestions) {
  ollama.setModels({"llama3.1:8b", "phi3:latest"});
  ASSERT_TRUE(startHosting());
  aiHub->call("KeepModelLoaded", QJsonArray{"ollama", "llama3.1", true, "u1"});
  ASSERT_TRUE(until([&] { return host().activeModelFor("ollama").has_value(); }));
  openLoaded();
  ASSERT_TRUE(waitFor([&] { return find("ai-host-installed-llama3.1:8b") != nullptr; }));
  EXPECT_TRUE(find("ai-host-installed-llama3.1:8b")->property("served").toBool());
  EXPECT_FALSE(find("ai-host-installed-phi3:latest")->property("served").toBool());
  for (const char* hidden : {"ai-host-suggest-llama3.1", "ai-host-suggest-llama3.1:8b", "ai-host-suggest-phi3"})
    EXPECT_EQ(find(hidden), nullptr) << hidden;
  EXPECT_NE(find("ai-host-suggest-llama3.2"), nullptr);
  // Two engines: two chips; LM Studio shows only its note.
  ASSERT_NE(find("ai-host-engine-chip-lmstudio"), nullptr);
  EXPECT_NE(find("ai-host-engine-chip-ollama"), nullptr);
  click("ai-host-engine-chip-lmstudio");
  ASSERT_TRUE(waitFor([&] { return find("ai-host-lmstudio-note") != nullptr; }));
  EXPECT_EQ(find("ai-host-suggest-llama3.2"), nullptr);

  // Only Ollama running: no chips.
  lmstudio.stop();
  ASSERT_TRUE(runTask(host().registerHost()));
  ASSERT_TRUE(waitFor([&] { return find("ai-host-engine-chip-ollama") == nullptr; }));
  EXPECT_NE(find("ai-host-installed-phi3:latest"), nullptr);
}

// On a window where the models are below the first screen their rows come
// after the first frame: in their place, and after the engines in the Tab
// order, top to bottom.
TEST_F(AiHostPageTest, TheModelsRowsBelowTheFirstScreenComeInTheirPlaceAndTabOrder) {
  ASSERT_TRUE(startHosting());
  openLoaded(700);
  ASSERT_TRUE(waitFor([&] { return find("ai-host-other-toggle") != nullptr; }));
  QWidget* content = find("ai-host-content");
  QWidget* models = find("ai-host-models");
  QWidget* engines = find("ai-host-engines");
  ASSERT_TRUE(content && models && engines);
  const auto top = [&](const QString& name) {
    QWidget* w = find(name);
    return w ? w->mapTo(content, QPoint(0, 0)).y() : -1;
  };
  const QStringList installed = host().status().value().modelsByBackend.value("ollama");
  ASSERT_FALSE(installed.isEmpty());
  int last = top("ai-host-models");
  for (const QString& model : installed) {
    const int y = top("ai-host-installed-" + model);
    EXPECT_GT(y, last) << model.toStdString();
    last = y;
  }
  int suggested = 0;
  for (const QString& name : AiHostScreenState::suggestedModels()) {
    if (!find("ai-host-suggest-" + name)) continue;
    ++suggested;
    const int y = top("ai-host-suggest-" + name);
    EXPECT_GT(y, last) << name.toStdString();
    last = y;
  }
  EXPECT_GT(suggested, 0);
  EXPECT_GT(top("ai-host-other-toggle"), last);
  // What follows the section is pushed below its rows.
  QLayout* column = content->layout();
  QWidget* after = column->itemAt(column->indexOf(models) + 1)->widget();
  ASSERT_TRUE(after);
  EXPECT_GT(after->y(), models->mapTo(content, QPoint(0, 0)).y() + models->height() - 1);
  EXPECT_GT(models->mapTo(content, QPoint(0, 0)).y() + models->height(), top("ai-host-other-toggle"));

  QList<QWidget*> chain;
  for (QWidget* w = app->nextInFocusChain(); w && w != app.get(); w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && content->isAncestorOf(w)) chain << w;
  qsizetype lastEngine = -1;
  qsizetype firstModel = -1;
  int previous = -1;
  for (qsizetype i = 0; i < chain.size(); ++i) {
    if (engines->isAncestorOf(chain[i])) lastEngine = i;
    if (!models->isAncestorOf(chain[i])) continue;
    if (firstModel < 0) firstModel = i;
    const int y = chain[i]->mapTo(content, QPoint(0, 0)).y();
    EXPECT_GE(y, previous) << chain[i]->objectName().toStdString() << " comes before one above it";
    previous = y;
  }
  ASSERT_GE(firstModel, 0);
  EXPECT_LT(lastEngine, firstModel) << "a model's row comes before an engine's control";
}

TEST_F(AiHostPageTest, ADownloadFromARowHoldsEveryRowUntilItsJobEnds) {
  ollama.setPullPace(Millis(200));
  ollama.setPullBytes(1000);
  ASSERT_TRUE(startHosting());
  openLoaded();
  click("ai-host-suggest-mistral");
  ASSERT_TRUE(waitFor([&] { return find("ai-host-job-ollama") != nullptr; }));
  EXPECT_EQ(page()->state().busyBackend(), QStringLiteral("ollama"));
  EXPECT_FALSE(find("ai-host-suggest-gemma2")->isEnabled());
  EXPECT_EQ(find("ai-host-job-close-ollama"), nullptr) << "a running job has no close";
  // Another row does nothing meanwhile.
  click("ai-host-suggest-gemma2");
  ASSERT_TRUE(waitFor([&] {
    clock.advance(Millis(100));
    return find("ai-host-installed-mistral") != nullptr;
  }));
  EXPECT_EQ(ollama.requestsTo("/api/pull").size(), 1);
  EXPECT_FALSE(page()->state().busyBackend().has_value());
  EXPECT_TRUE(find("ai-host-suggest-gemma2")->isEnabled());
  // A finished job's card closes at once.
  ASSERT_NE(find("ai-host-job-close-ollama"), nullptr);
  click("ai-host-job-close-ollama");
  EXPECT_EQ(find("ai-host-job-ollama"), nullptr);
  EXPECT_FALSE(host().jobs().value().contains("ollama"));
}

TEST_F(AiHostPageTest, TheRemoveDialogAndTheTypedName) {
  ASSERT_TRUE(startHosting());
  openLoaded();
  click("ai-host-remove-qwen2.5:7b");
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-cancel") != nullptr; }));
  click("halvix-dialog-cancel");
  settle();
  EXPECT_TRUE(ollama.requestsTo("/api/delete").isEmpty());
  click("ai-host-remove-qwen2.5:7b");
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-confirm") != nullptr; }));
  click("halvix-dialog-confirm");
  ASSERT_TRUE(ollama.waitForRequests("/api/delete", 1));
  EXPECT_TRUE(prompts->isEmpty()) << "the page's own removal asks only its own dialog";
  ASSERT_TRUE(waitFor([&] { return find("ai-host-installed-qwen2.5:7b") == nullptr; }));

  click("ai-host-other-toggle");
  ASSERT_TRUE(waitFor([&] { return find("ai-host-other-field") != nullptr; }));
  page()->state().setOtherModelText("   ");
  click("ai-host-other-download");
  EXPECT_TRUE(ollama.requestsTo("/api/pull").isEmpty());
  page()->state().setOtherModelText("  tinyllama  ");
  click("ai-host-other-download");
  ASSERT_TRUE(ollama.waitForRequests("/api/pull", 1));
  EXPECT_EQ(ollama.requestsTo("/api/pull").first().json().value("name"), "tinyllama");
}

TEST_F(AiHostPageTest, JobCardsByStageAndAgentActions) {
  ASSERT_TRUE(startHosting());
  openLoaded();
  const auto titleOf = [&](const QString& backend) {
    QWidget* card = find("ai-host-job-" + backend);
    auto* label = card ? card->findChild<QLabel*>("ai-host-job-title") : nullptr;
    return label ? label->text() : QString();
  };
  ASSERT_TRUE(runTask(host().progress("vllm", "cancelled", "Install cancelled and rolled back.")));
  ASSERT_TRUE(runTask(host().progress("lmstudio", "error", "It broke")));
  settle();
  const AppLocalizations& t = AppLocalizations::of(page());
  EXPECT_EQ(titleOf("vllm"), t.text(tx::aiHostJobInstallCancelled, QStringLiteral("vLLM")));
  EXPECT_NE(find("ai-host-job-close-vllm"), nullptr);
  EXPECT_EQ(titleOf("lmstudio"), t.text(tx::aiHostJobCouldntFinish, QStringLiteral("LM Studio")));
  EXPECT_NE(find("ai-host-job-retry-lmstudio"), nullptr);

  // Speech that needs an install shows its sentence and goes on running.
  ASSERT_TRUE(runTask(host().setServeStt(true)));
  settle();
  EXPECT_TRUE(host().jobs().value().value("whisper").detail.startsWith("whisper.cpp not found."));

  // An agent found but signed out offers "Log in", one not found "Install".
  host().extensions().discoverCliAgents = []() -> QCoro::Task<QList<QJsonObject>> {
    co_return QList<QJsonObject>{QJsonObject{{"id", "claude-cli"}, {"kind", "cli"}, {"status", "installed"}, {"models", QJsonArray{}}}};
  };
  ASSERT_TRUE(runTask(host().registerHost()));
  settle();
  auto* claude = find<HalvixButton>("ai-host-action-claude-cli");
  auto* codex = find<HalvixButton>("ai-host-action-codex-cli");
  ASSERT_TRUE(claude && codex);
  EXPECT_EQ(claude->label(), t.text(tx::aiHostLogIn));
  EXPECT_EQ(claude->variant(), HalvixButtonVariant::primary);
  EXPECT_NE(find("ai-host-badge-claude-cli"), nullptr);
  EXPECT_EQ(codex->label(), t.text(tx::aiHostInstall));
  EXPECT_EQ(find("ai-host-badge-codex-cli"), nullptr);
  QStringList asked;
  host().extensions().loginStart = [&asked](QJsonArray a) -> QCoro::Task<> {
    asked << "login:" + a.at(0).toString();
    co_return;
  };
  host().extensions().installBackend = [&asked](QJsonArray a) -> QCoro::Task<> {
    asked << "install:" + a.at(0).toString();
    co_return;
  };
  click("ai-host-action-claude-cli");
  click("ai-host-action-codex-cli");
  EXPECT_EQ(asked, (QStringList{"login:claude-cli", "install:codex-cli"}));
}

// Changes of the status block that come in one turn, before the block they
// replace is gone: the page shows the last one, and every block it made is
// on the page or gone.
TEST_F(AiHostPageTest, TheStatusBlockShowsTheLastOfChangesInOneTurn) {
  ASSERT_TRUE(startHosting());
  openLoaded();
  const AppLocalizations& t = AppLocalizations::of(page());
  // The kept-loaded line of the block on the page, and the one the status holds now
  // (the host may publish a status of its own from a reply meanwhile).
  const auto shownKept = [this] {
    QWidget* block = find("ai-host-status");
    if (!block) return QStringLiteral("no block");
    QString kept;
    for (QLabel* label : block->findChildren<QLabel*>())
      if (label->text().contains(u"kept-")) kept += label->text();
    return kept;
  };
  const auto heldKept = [&] {
    const QStringList models = host().status().value().keepWarm;
    return models.isEmpty() ? QString() : t.text(tx::aiHostKeptLoaded, models.join(QStringLiteral(", ")));
  };
  const auto strayBlocks = [] {
    int stray = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) stray += w->objectName() == u"ai-host-status";
    return stray;
  };
  AiHostStatus status = host().status().value();
  for (const char* model : {"kept-one", "kept-two", "kept-three"}) {
    status.keepWarm = QStringList{QString::fromLatin1(model)};
    host().status().setValue(status);
  }
  EXPECT_TRUE(waitFor([&] { return shownKept() == heldKept(); })) << shownKept().toStdString();
  EXPECT_EQ(strayBlocks(), 0);

  // The next change replaces the block on the page, not one already replaced.
  status = host().status().value();
  status.keepWarm = QStringList{QStringLiteral("kept-four")};
  host().status().setValue(status);
  EXPECT_TRUE(waitFor([&] { return shownKept() == heldKept(); })) << shownKept().toStdString();
  EXPECT_EQ(strayBlocks(), 0);
}

TEST_F(AiHostPageTest, TheTestDialogOpensOverThePageAndCloses) {
  openLoaded();
  auto closed = std::make_shared<bool>(false);
  fireAndForget(
      [](QWidget* from, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await TestModelDialog::show(from, "ollama", "Ollama", "llama3.1:8b", "DESK-linux-1", true);
        *done = true;
      }(page(), closed),
      "test");
  ASSERT_TRUE(waitFor([&] { return find("test-model-dialog") != nullptr; }));
  QStringList shown;
  for (QLabel* l : find("test-model-dialog")->findChildren<QLabel*>()) shown << l->text();
  EXPECT_TRUE(shown.contains("Runs on this device via Ollama.")) << shown.join(" | ").toStdString();
  EXPECT_TRUE(find("test-model-dialog-mode")) << "this computer offers the app's tools";
  EXPECT_TRUE(find("test-model-dialog-load")) << "Ollama can be kept loaded";
  click("test-model-dialog-close");
  ASSERT_TRUE(waitFor([&] { return *closed; }));
}

TEST_F(AiHostPageTest, Shots) {
  ollama.setModels({"llama3.1:8b", "qwen2.5:7b", "phi3:latest"});
  open();
  ASSERT_TRUE(waitFor([&] { return toggle("share") != nullptr; }));
  shots("sharing_off");

  Preferences::instance().setBool(AiHostService::enabledKey, true);
  Preferences::instance().setString(AiHostService::enabledUserKey, "u1");
  click("ai-host-switch-share");
  ASSERT_TRUE(waitFor([&] { return host().status().value().connected; }));
  aiHub->call("KeepModelLoaded", QJsonArray{"ollama", "llama3.1", true, "u1"});
  ASSERT_TRUE(until([&] { return host().activeModelFor("ollama").has_value(); }));
  settle();
  shots("online_two_engines");
  shots("served_model", scrollTo("ai-host-models"));

  const std::optional<double> pct = 42.0;
  const std::optional<qint64> done = 1932735283, total = 4601774899;
  ASSERT_TRUE(runTask(host().progressData("ollama", "pulling", "Downloading mistral…", pct, done, total)));
  shots("download_in_progress", scrollTo("ai-host-job-ollama"));
  ASSERT_TRUE(runTask(host().progress("ollama", "error", "Download of mistral failed (check internet / disk space).")));
  settle();
  ASSERT_NE(find("ai-host-job-retry-ollama"), nullptr);
  shots("error_with_retry", scrollTo("ai-host-job-ollama"));
  host().clearLocalJob("ollama");
  ASSERT_TRUE(runTask(host().installBackendLocal("vllm")));
  ASSERT_TRUE(runTask(host().progress("lmstudio", "declined", "Declined on this computer.")));
  settle();
  shots("manual_and_declined", scrollTo("ai-host-job-vllm"));
}
