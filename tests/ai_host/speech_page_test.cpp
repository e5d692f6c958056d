// The host page with the speech programs and agents of this computer: the
// speech lines for edge-tts ready, the espeak-ng fallback and no engine, and
// the Claude Code row signed in, shot in light, dark and Arabic.

#include "ai_host_programs.h"

#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/storage/preferences.h"
#include "core/theme/app_theme.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "features/ai_host/presentation/ai_host_screen_state.h"
#include "features/ai_host/presentation/widgets/ai_host_desktop_prompt.h"
#include "features/ai_host/services/ai_provider_background_service.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"
#include "l10n/keys/ai.h"
#include "shell/navigation/my_app.h"

#include <QLabel>
#include <QScrollArea>

class AiHostSpeechPageTest : public AiHostProgramsWorld {
protected:
  // Pinned requirements: the serving switch asks before it installs edge-tts.
  QJsonObject extraSettings() const override {
    QJsonObject s = AiHostProgramsWorld::extraSettings();
    s.insert("aiHostEdgeTtsRequirements", "edge-tts==6.1.9 --hash=sha256:0000");
    return s;
  }
  void TearDown() override {
    app.reset();
    AiHostProgramsWorld::TearDown();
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
  void openHosting() {
    Preferences::instance().setBool("ai_host_serve_tts", true);
    Preferences::instance().setBool(AiHostService::enabledKey, true);
    Preferences::instance().setString(AiHostService::enabledUserKey, "u1");
    ASSERT_TRUE(startHosting());
    app = std::make_unique<MyApp>();
    app->resize(1000, 1400);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
    fireAndForget(AiProviderScreen::open(app->navigator()), "test.provider");
    ASSERT_TRUE(waitFor([&] { return find("ai-provider-local-host") != nullptr; }));
    QWidget* entry = find("ai-provider-local-host");
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    ASSERT_TRUE(waitFor([&] { return find<AiHostScreen>("ai-host-screen") != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return find("ai-host-switch-share") != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return host().status().value().connected; }));
    settle();
  }
  // Registers again with the programs as they are now.
  void reregister() {
    ASSERT_TRUE(runTask(host().registerHost(), Millis(15000)));
    settle();
  }
  QString statusText() const {
    QStringList out;
    if (QWidget* page = find("ai-host-screen"))
      for (QLabel* l : page->findChildren<QLabel*>())
        if (l->isVisible()) out << l->text();
    return out.join('\n');
  }
  void shots(const QString& name, const QString& scrollTo) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_host_speech"));
    QDir().mkpath(dir.path());
    const struct {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    } looks[] = {{"en", HalvixThemeMode::light, "light"}, {"en", HalvixThemeMode::dark, "dark"}, {"ar", HalvixThemeMode::dark, "rtl"}};
    for (const auto& look : looks) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      settle();
      QWidget* w = find(scrollTo);
      auto* area = find<QScrollArea>("ai-host-scroll");
      if (w && area) area->ensureWidgetVisible(w, 50, 300);
      settle();
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
    }
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }
  std::unique_ptr<MyApp> app;
};

TEST_F(AiHostSpeechPageTest, SpeechLinesAndTheSignedInAgent) {
  // The catalogue of the moment: a shot in another language replaces it.
  const auto t = [] { return &AppLocalizations::of(nullptr); };
  addProgram("edge-tts", "echo 'Name: de-DE-KatjaNeural'");
  qputenv("CLAUDE_CODE_OAUTH_TOKEN", "demo");
  addProgram("claude", R"(echo '{"result":"hi"}')");
  openHosting();
  ASSERT_TRUE(waitFor([&] { return statusText().contains(t()->text(tx::aiHostTtsReady, t()->text(tx::aiHostTtsEngineEdge))); })) << statusText().toStdString();
  ASSERT_TRUE(find("ai-host-engine-claude-cli"));
  shots("tts_ready_claude_signed_in", "ai-host-engine-claude-cli");
  // The engine section's intro gets the height its wrapped lines need, its text clear of the box's border.
  auto* intro = find<QLabel>("ai-host-engines-intro");
  ASSERT_TRUE(intro);
  EXPECT_GE(intro->height(), intro->heightForWidth(intro->width()));
  EXPECT_GE(intro->mapTo(intro->parentWidget(), intro->contentsRect().topLeft()).y(), 8);

  QFile::remove(QDir(bin()).filePath("edge-tts"));
  host().forgetProgram("edge-tts");
  if (linkReal("espeak-ng")) {
    reregister();
    ASSERT_TRUE(waitFor([&] { return statusText().contains(t()->text(tx::aiHostTtsReady, t()->text(tx::aiHostTtsEngineEspeak))); })) << statusText().toStdString();
    shots("tts_espeak_fallback", "ai-host-status");
    QFile::remove(QDir(bin()).filePath("espeak-ng"));
    host().forgetProgram("espeak-ng");
  }
  reregister();
  ASSERT_TRUE(waitFor([&] { return statusText().contains(t()->text(tx::aiHostTtsNoEngine)); })) << statusText().toStdString();
  shots("tts_missing", "ai-host-status");

  // Switching speech output on without edge-tts asks the person here first.
  host().setDesktopPrompt(std::make_unique<AiHostDesktopPrompt>([this]() -> QWidget* { return app.get(); }));
  bool switched = false;
  fireAndForget([](bool* done) -> QCoro::Task<> {
    co_await AiHostService::instance().setServeTts(true);
    *done = true;
  }(&switched), "test.tts");
  ASSERT_TRUE(waitFor([&] { return find("halvix-dialog-cancel") != nullptr; }));
  shots("tts_install_question", "ai-host-status");
  QWidget* deny = find("halvix-dialog-cancel");
  ASSERT_TRUE(deny);
  QTest::mouseClick(deny, Qt::LeftButton, {}, deny->rect().center());
  ASSERT_TRUE(waitFor([&] { return switched; }));
  EXPECT_FALSE(wasRun("python3"));
}
