// The setup help of an engine card: the steps by engine id, the texts that
// stay as they are in every language, the detected note, the folded tiles
// and the download button; an LM Studio card with its help open in shots.

#include "ai_host_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/locale_controller.h"
#include "features/ai_host/domain/provider_setup_steps.h"
#include "features/settings/presentation/engine/engine_control_section.h"
#include "features/settings/presentation/engine/provider_setup_help.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

namespace {
// The caller owns the texts and must keep them alive as long as it uses a reference to them.
std::unique_ptr<AppLocalizations> setupTexts(const char* tag) {
  return lookupAppLocalizations(AppLocale::fromTag(QString::fromLatin1(tag)));
}
}  // namespace

TEST(ProviderSetupStepsTest, StepsByEngineIdComparedExactly) {
  const auto texts = setupTexts("en");
  const AppLocalizations& en = *texts;
  // Ids are matched by exact case: ollama has four steps, while Ollama falls through to the three
  // on-device ones.
  const struct {
    const char* id;
    int count;
    const char* firstTitle;
  } cases[] = {
      {"ollama", 4, "1 · Download"},
      {"lmstudio", 5, "1 · Download"},
      {"vllm", 4, "1 · Install Python"},
      {"claude-cli", 4, "1 · Install the Claude Code CLI"},
      {"codex-cli", 4, "1 · Install Node + the Codex CLI"},
      // Any other id, a capitalised one too, gets the on-device steps.
      {"edge", 3, "1 · Pick a model"},
      {"", 3, "1 · Pick a model"},
      {"Ollama", 3, "1 · Pick a model"},
      {"claude", 3, "1 · Pick a model"},
  };
  for (const auto& c : cases) {
    const QList<SetupStep> steps = providerSetupSteps(QString::fromUtf8(c.id), en);
    // Stops here on a wrong count, so first() is not called on an empty list.
    ASSERT_EQ(steps.size(), c.count) << c.id;
    EXPECT_EQ(steps.first().title, QString::fromUtf8(c.firstTitle)) << c.id;
    // The number is part of each title, so a step that is added or moved means new numbers in the
    // titles after it.
    for (int i = 0; i < steps.size(); ++i)
      EXPECT_TRUE(steps.at(i).title.startsWith(QString::number(i + 1) + QStringLiteral(" · "))) << c.id << " " << i;
  }
  // Compares the whole lists, so the fallback has to match in its texts and not only in its count.
  EXPECT_EQ(providerSetupSteps(QStringLiteral("Ollama"), en), providerSetupSteps(QStringLiteral("edge"), en));

  // The addresses are filled in; the commands keep their two blanks.
  const QList<SetupStep> ollama = providerSetupSteps(QStringLiteral("ollama"), en);
  EXPECT_EQ(ollama.at(0).body,
            "Get Ollama from ollama.com/download (free). On macOS/Linux the app can install it for you with one tap.");
  // The double blanks set the command off from the sentence around it and have to survive
  // translation as well.
  EXPECT_EQ(ollama.at(2).body, "Download a model — e.g. run  ollama pull llama3.1  — or use the \"Download a model\" "
                               "picker on this page.");
  EXPECT_EQ(providerSetupSteps(QStringLiteral("claude-cli"), en).at(0).body,
            "Get it from docs.anthropic.com/en/docs/claude-code/setup, or tap Install to run the official installer "
            "(curl -fsSL https://claude.ai/install.sh | bash).");
}

TEST(ProviderSetupStepsTest, CommandsPathsAndNamesStayInEveryLanguage) {
  // The step counts from 0, so 2 is the tile titled with 3. Blanks at the ends of a kept text are
  // part of the match.
  const struct {
    const char* id;
    int step;
    const char* kept;
  } kept[] = {
      {"ollama", 0, "ollama.com/download"},
      {"ollama", 2, "  ollama pull llama3.1  "},
      {"lmstudio", 3, "Start Server"},
      {"vllm", 1, "~/.halvix/vllm-venv"},
      {"vllm", 1, "Halvix"},
      {"claude-cli", 0, "curl -fsSL https://claude.ai/install.sh | bash"},
      {"claude-cli", 2, "  claude setup-token  "},
      {"codex-cli", 0, "  npm install -g @openai/codex"},
      {"codex-cli", 2, "  codex login  "},
      {"edge", 0, "Edge AI"},
  };
  for (const char* lang : {"en", "ar", "de", "es", "fa", "fr", "it", "zh", "zh_Hans"}) {
    const auto texts = setupTexts(lang);
    const AppLocalizations& t = *texts;
    for (const auto& k : kept)
      EXPECT_TRUE(providerSetupSteps(QString::fromLatin1(k.id), t).at(k.step).body.contains(QString::fromUtf8(k.kept)))
          << lang << " " << k.id << " " << k.step << ": " << k.kept;
    // Compared as std::string, since == on two char pointers would compare addresses. A language
    // that fell back to English would pass the checks above, so one body must also differ from the
    // English one.
    if (std::string(lang) != "en") {
      EXPECT_NE(providerSetupSteps(QStringLiteral("ollama"), t).at(1).body,
                providerSetupSteps(QStringLiteral("ollama"), *setupTexts("en")).at(1).body)
          << lang << " is translated";
    }
  }
}

namespace {

class SetupHelpTest : public AiHostWorld {
protected:
  // The widgets are destroyed first, while the world they were built in still stands.
  void TearDown() override {
    help.reset();
    section.reset();
    AiHostWorld::TearDown();
  }
  // Replaces any earlier help. The callback only counts, so no page is opened, and the count
  // carries over from one help to the next.
  void makeHelp(const QString& id, bool detected) {
    help = std::make_unique<ProviderSetupHelp>(ProviderSetupHelpOptions{id, detected, [this] { ++opened; }});
    help->resize(560, 800);
    help->show();
    QCoreApplication::processEvents();
  }
  // A widget that is absent and one that is hidden both give null, so a true result means that it
  // exists and can be seen inside the help.
  template <typename T = QWidget>
  T* shown(const QString& name) const {
    T* w = help->findChild<T*>(name);
    return w && w->isVisibleTo(help.get()) ? w : nullptr;
  }

  std::unique_ptr<ProviderSetupHelp> help;
  std::unique_ptr<EngineControlSection> section;
  int opened = 0;
};

}  // namespace

TEST_F(SetupHelpTest, TheNoteTheFoldedTilesAndTheDownloadButton) {
  for (const bool detected : {false, true}) {
    makeHelp(QStringLiteral("lmstudio"), detected);
    EXPECT_EQ(bool(shown("setup-help-detected")), detected);
    if (detected) {
      EXPECT_EQ(shown<QLabel>("setup-help-detected-text")->text(),
                "Detected on this computer — follow the steps to finish.");
    }
    ASSERT_EQ(help->steps().size(), 5) << "the same steps either way";
    // Object names count the steps from 1, while isStepExpanded and setStepExpanded count from 0.
    for (int i = 1; i <= 5; ++i) {
      EXPECT_TRUE(shown(QStringLiteral("setup-help-step-%1-head").arg(i)));
      EXPECT_FALSE(shown(QStringLiteral("setup-help-step-%1-body").arg(i))) << "folded at start";
    }
    EXPECT_EQ(shown<QLabel>("setup-help-step-4-title")->text(), "4 · Start the local server");
  }

  // A tile opens and folds on its own; the others stay as they are.
  auto* head = shown<HalvixPressable>("setup-help-step-2-head");
  // Opened with the mouse here and folded with activate() below, so both ways of using the tile
  // are covered.
  QTest::mouseClick(head, Qt::LeftButton, {}, head->rect().center());
  EXPECT_TRUE(shown("setup-help-step-2-body"));
  // Index 1 is the tile named step-2.
  EXPECT_TRUE(help->isStepExpanded(1));
  EXPECT_FALSE(shown("setup-help-step-1-body"));
  EXPECT_EQ(shown<QLabel>("setup-help-step-2-body")->accessibleName(), "Run the installer and open LM Studio.");
  head->activate();
  EXPECT_FALSE(shown("setup-help-step-2-body"));

  // The button names the page and runs the action it was given.
  auto* open = shown<HalvixButton>("setup-help-download");
  ASSERT_TRUE(open);
  // The options passed in hold no address, so the help has to derive it from the engine id.
  EXPECT_EQ(open->label(), "Open download page (https://lmstudio.ai/download)");
  QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  EXPECT_EQ(opened, 1);

  // No address for the on-device models: no button.
  makeHelp(QStringLiteral("edge"), false);
  // Uses findChild and not shown(), because the button must not be built at all; a hidden one
  // would fail this.
  EXPECT_FALSE(help->findChild<QWidget*>("setup-help-download"));
  EXPECT_EQ(help->steps().size(), 3);
}

TEST_F(SetupHelpTest, AnLmStudioCardWithItsHelpOpenInShots) {
  // Stopped before hosting starts, so the card shows an engine that is installed but not running.
  lmstudio.stop();
  ASSERT_TRUE(startHosting());
  // The status is copied, changed and set back whole. This marks LM Studio as installed whatever
  // the computer running the test has, and the detected note checked below depends on it.
  AiHostStatus s = host().status().value();
  s.installedEngines.insert("lmstudio");
  host().status().setValue(s);
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_host_engines"));
  QDir().mkpath(dir.path());
  struct Look {
    const char* lang;
    HalvixThemeMode mode;
    const char* suffix;
  };
  auto& theme = HalvixThemeHost::instance();
  // Without animations a tile is fully open at once, so no picture catches it halfway.
  theme.setAnimationsEnabled(false);
  const auto light = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light);
  const auto dark = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark);
  for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                           Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
    // Language and theme come first and the old section is dropped, so that each card is built
    // under the look it is pictured in.
    runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
    theme.setThemes(light, dark, look.mode);
    section.reset();
    EngineControlOptions o;
    o.backend = QStringLiteral("lmstudio");
    o.title = QStringLiteral("LM Studio");
    o.subtitle = QStringLiteral("-");
    o.downloadUrl = AiHostService::engineDownloadUrl(o.backend);
    o.initiallyExpanded = true;
    section = std::make_unique<EngineControlSection>(std::move(o));
    section->setLayoutDirection(std::string(look.lang) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    section->resize(640, 900);
    section->show();
    // Six rounds of 50 ms, 300 ms of fake time, let the new card settle before its parts are
    // looked up.
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
    // The name is put together from the section's own object name, so the two have to change
    // together.
    auto* steps = section->findChild<ProviderSetupHelp*>(section->objectName() + QStringLiteral("-help-steps"));
    ASSERT_TRUE(steps) << look.suffix;
    EXPECT_TRUE(steps->findChild<QWidget*>("setup-help-detected")->isVisibleTo(section.get()));
    for (int i = 0; i < steps->steps().size(); ++i) steps->setStepExpanded(i, true);
    // A focus mark on whichever widget holds the focus would otherwise show in the picture.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // Wrapped texts take their height at the card's width.
    for (int i = 0; i < 2; ++i) {
      section->resize(640, section->hasHeightForWidth() ? section->heightForWidth(640) : section->sizeHint().height());
      for (int j = 0; j < 4; ++j) QCoreApplication::processEvents();
    }
    QImage image(section->size(), QImage::Format_ARGB32_Premultiplied);
    // Filled with the theme's background first, so that parts the section does not paint are not
    // left undefined.
    image.fill(hv(section.get()).bg);
    section->render(&image);
    EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("lmstudio_setup_help_") + look.suffix + ".png")));
  }
  // The language is shared by the whole process, so the override is removed for later tests.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}
