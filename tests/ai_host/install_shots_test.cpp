// What the installs and sign-ins look like on the "Local AI Host" page of
// the running app, with fake installers: a vLLM install under way with its
// percentage, a declined and a manual job, a sign-in with its address, and
// the install question naming the version, in light, dark and Arabic.

#include "ai_host_programs.h"

#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/theme/app_theme.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "features/ai_host/presentation/ai_host_screen_state.h"
#include "features/ai_host/presentation/widgets/ai_host_desktop_prompt.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"
#include "l10n/keys/ai.h"
#include "shell/navigation/my_app.h"
#include "support/recording_url_launcher.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>

class AiHostInstallShotsTest : public AiHostProgramsWorld {
protected:
  void SetUp() override {
    AiHostProgramsWorld::SetUp();
    UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>());
    host().setProgramFallbacks([](const QString&) { return QStringList{}; });
  }
  void TearDown() override {
    panel.reset();
    app.reset();
    AiHostProgramsWorld::TearDown();
  }

  void open() {
    app = std::make_unique<MyApp>();
    app->resize(1000, 1400);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
    fireAndForget(AiProviderScreen::open(app->navigator()), "test.provider");
    ASSERT_TRUE(waitFor([&] { return find("ai-provider-local-host") != nullptr; }));
    QWidget* entry = find("ai-provider-local-host");
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    ASSERT_TRUE(waitFor([&] {
      auto* page = find<AiHostScreen>("ai-host-screen");
      return page && !page->state().loading();
    }));
    settle();
  }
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
  QDir shotDir() const {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_host_installs"));
    QDir().mkpath(dir.path());
    return dir;
  }
  // Light, dark and Arabic of what `grab` gives once `show` has run.
  void shots(const QString& name, const std::function<QWidget*()>& grab) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      settle();
      QWidget* w = grab();
      settle();
      ASSERT_NE(w, nullptr) << name.toStdString();
      EXPECT_TRUE(w->grab().save(shotDir().filePath(name + "_" + look.suffix + ".png")));
    }
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }
  std::function<QWidget*()> jobCard(const QString& job) {
    return [this, job]() -> QWidget* {
      QWidget* card = find("ai-host-job-" + job);
      if (auto* area = find<QScrollArea>("ai-host-scroll"); area && card) area->ensureWidgetVisible(card, 50, 300);
      return app.get();
    };
  }

  std::unique_ptr<MyApp> app;
  std::unique_ptr<QWidget> panel;
};

TEST_F(AiHostInstallShotsTest, Shots) {
  // vLLM's pip under way, lingering at its percentage.
  const QString staging = m_programs.filePath("staging");
  const QString pip = addProgram("pip", "echo 'Collecting vllm==0.10.1.1'; echo '  Downloading vllm-0.10.1.1.whl (386.6 MB)'; exec sleep 60", staging);
  addProgram("python3", QStringLiteral("[ \"$2\" = venv ] && mkdir -p \"$3/bin\" && cp '%1' \"$3/bin/pip\"").arg(pip));
  addProgram("codex", "echo 'Starting local login server on http://localhost:1455.'\n"
                      "echo 'If your browser did not open, navigate to this URL to authenticate: "
                      "https://auth.example.com/oauth/authorize?client_id=app&state=demo'\nexec sleep 60");
  open();
  allow = true;
  fireAndForget([]() -> QCoro::Task<> { (void)co_await AiHostService::instance().installBackendLocal("vllm"); }(), "test");
  ASSERT_TRUE(until([&] { return host().jobs().value().value("vllm").percent == 21; }));
  fireAndForget(host().loginCliLocal("codex-cli"), "test");
  ASSERT_TRUE(until([&] { return host().jobs().value().value("codex-cli").detail.contains("https://auth.example.com"); }));
  settle();
  shots("vllm_install", jobCard("vllm"));
  shots("sign_in_with_address", jobCard("codex-cli"));

  allow = false;
  ASSERT_TRUE(runTask(host().installBackendLocal("claude-cli"), Millis(10000)));
  allow = true;
  ASSERT_TRUE(runTask(host().installBackendLocal("ollama"), Millis(10000)));
  settle();
  shots("declined_and_manual", jobCard("ollama"));

  // The question as the person at this computer sees it.
  shots("install_question", [this]() -> QWidget* {
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    const QString body = t.text(tx::aiHostInstallEngineBody, "Codex CLI") + "\n\n" +
                         t.text(tx::aiHostInstallEngineVersion, AiHostService::installVersion("codex-cli"));
    panel.reset(AiHostDesktopPrompt::questionPanel(t.text(tx::aiHostInstallEngineTitle, "Codex CLI"), body, [](bool) {}));
    panel->setLayoutDirection(QGuiApplication::layoutDirection());
    panel->resize(520, panel->sizeHint().height());
    panel->show();
    return panel.get();
  });
  ASSERT_TRUE(runTask(host().cancelVllmInstall(), Millis(15000)));
  // The sign-in gives up at its time-out.
  advance(Millis(301000), Millis(10000));
  EXPECT_TRUE(until([&] { return host().jobs().value().value("codex-cli").isTerminal(); }));
}
