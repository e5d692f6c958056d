// One engine's card on a live host: Ollama serving with its models, the
// picker, load and unload following the kept model, delete at once, the
// loaded badge from the 4 s refresh; LM Studio found but not serving; the
// API card's copy; job cards by stage; the busy flag over an install.

#include "ai_host_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "features/settings/presentation/engine/engine_control_section.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QGlyphRun>
#include <QTextLayout>

namespace {

class EngineSectionTest : public AiHostWorld {
protected:
  // The card goes before the world it looks at: it works on the host, and its onChanged callback
  // points into this fixture.
  void TearDown() override {
    section.reset();
    AiHostWorld::TearDown();
  }
  // Builds the card expanded, so that its parts can be found and clicked. The assignment
  // constructs the new card before it destroys the old one; tests that make several therefore
  // reset section first, so that two cards never live side by side.
  void make(const QString& backend, QString title, QStringList suggestions = {}) {
    EngineControlOptions o;
    o.backend = backend;
    o.title = std::move(title);
    o.subtitle = QStringLiteral("-");
    o.downloadUrl = AiHostService::engineDownloadUrl(backend);
    o.suggestedModels = std::move(suggestions);
    o.isCli = backend.endsWith(QStringLiteral("-cli"));
    o.initiallyExpanded = true;
    o.onChanged = [this] { ++changes; };
    section = std::make_unique<EngineControlSection>(std::move(o));
    section->resize(640, 900);
    section->show();
    settle();
  }
  // Six rounds of 50 ms, 300 ms of test time in all. Events run after each step, so work started
  // by one timer or signal can finish in a later round. That is far less than the 4 s refresh,
  // which tests trigger on purpose with advance().
  void settle() {
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  // Parts are named after the card, as in "<card>-badge". Hidden ones are passed over, so a null
  // result means absent or hidden. isVisibleTo asks about visibility within the card and does not
  // depend on the window being on screen.
  template <typename T = QWidget>
  T* find(const QString& suffix) const {
    const QString name = section->objectName() + u'-' + suffix;
    for (T* w : section->findChildren<T*>(name))
      if (w->isVisibleTo(section.get())) return w;
    return nullptr;
  }
  // A missing label gives "<missing>" instead of a null access, so the comparison in the test
  // fails with a readable value.
  QString text(const QString& suffix) const {
    auto* l = find<QLabel>(suffix);
    return l ? l->text() : QStringLiteral("<missing>");
  }
  // Sends a mouse click to the middle of the widget and lets its effects settle. The ASSERT ends
  // this helper alone, so a test goes on after a part was not found.
  void click(const QString& suffix) {
    QWidget* w = find(suffix);
    ASSERT_TRUE(w) << suffix.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  bool waitFor(const std::function<bool()>& done) { return until(done); }
  // Reports progress through the host, as a running install would, so the card learns of it by its
  // normal route. A pct of nullopt means that no percentage is known.
  void job(const QString& backend, const QString& stage, std::optional<double> pct, QString label = {}) {
    runTask(host().progressData(backend, stage, label, pct));
    settle();
  }

  std::unique_ptr<EngineControlSection> section;
  int changes = 0;
};

}  // namespace

// Installed names may carry a tag after a colon. "llama3.2" covers "llama3.2:1b", while
// "llama3.20" just shares its beginning; a suggestion that has a tag itself is not met by the bare
// name.
TEST(EngineNameRules, SuggestionsActiveAndLoaded) {
  using namespace engine_names;
  EXPECT_TRUE(suggestionInstalled("llama3.2", {"llama3.2:1b"}));
  EXPECT_TRUE(suggestionInstalled("llama3.2", {"llama3.2"}));
  EXPECT_FALSE(suggestionInstalled("llama3.2", {"llama3.20"}));
  EXPECT_FALSE(suggestionInstalled("llama3.2:1b", {"llama3.2"}));
  // The kept name may leave out ":latest" and still match the installed "phi3:latest", but not the
  // other way round. isLoaded below accepts the difference on either side.
  EXPECT_TRUE(isActive("phi3:latest", QString("phi3")));
  EXPECT_FALSE(isActive("phi3", std::nullopt));
  EXPECT_FALSE(isActive("phi3", QString("phi3:latest")));
  EXPECT_TRUE(isLoaded("phi3", {"phi3:latest"}));
  EXPECT_TRUE(isLoaded("phi3:latest", {"phi3"}));
  EXPECT_FALSE(isLoaded("phi", {"phi3"}));
  EXPECT_EQ(EngineControlSection::apiAddresses("vllm")->second, "http://127.0.0.1:8000/v1");
  EXPECT_EQ(EngineControlSection::apiAddresses("claude-cli"), std::nullopt);
  EXPECT_EQ(EngineControlSection::ollamaSuggestions().size(), 17);
}

TEST_F(EngineSectionTest, OllamaServingWithItsModels) {
  ollama.setModels({"llama3.2:1b", "phi3:latest"});
  ASSERT_TRUE(startHosting());
  make("ollama", "Ollama", {"llama3.2", "qwen2.5", "mistral"});
  EXPECT_EQ(text("badge"), "running");
  ASSERT_TRUE(find("api"));
  EXPECT_EQ(text("api-url"), "http://127.0.0.1:11434");
  EXPECT_EQ(text("api-openai"), "http://127.0.0.1:11434/v1");
  EXPECT_FALSE(find("help")) << "no setup help while serving";

  // The picker holds the suggestions not installed under any tag.
  auto* picker = find<QComboBox>("picker");
  ASSERT_TRUE(picker);
  // Three suggestions went in; llama3.2 is installed as llama3.2:1b, which leaves qwen2.5 at index
  // 0 and mistral at 1.
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemData(0).toString(), "qwen2.5");
  EXPECT_FALSE(find("picker-download")->isEnabled()) << "nothing chosen yet";
  picker->setCurrentIndex(1);  // mistral
  settle();
  EXPECT_TRUE(find("picker-download")->isEnabled());
  // The chosen one turns up installed: it leaves the list, the button goes off.
  ollama.setModels({"llama3.2:1b", "phi3:latest", "mistral:7b"});
  // Registering again makes the host take in the engine's new model list, and the card follows it
  // without being rebuilt by the test.
  ASSERT_TRUE(runTask(host().registerHost()));
  settle();
  ASSERT_TRUE(find<QComboBox>("picker"));
  EXPECT_EQ(find<QComboBox>("picker")->count(), 1);
  EXPECT_FALSE(find("picker-download")->isEnabled());
  ollama.setModels({"llama3.2:1b", "phi3:latest", "mistral:7b", "qwen2.5:latest"});
  ASSERT_TRUE(runTask(host().registerHost()));
  settle();
  EXPECT_FALSE(find("picker"));
  EXPECT_TRUE(find("all-installed"));
  EXPECT_TRUE(find("typed")) << "the typed-name row stays";

  // Load follows the kept model, not the loaded badge.
  EXPECT_EQ(find<HalvixButton>("load-phi3:latest")->label(), "Load");
  click("load-phi3:latest");
  // The click starts asynchronous work, so the test waits for the host's kept model before it
  // reads the labels.
  ASSERT_TRUE(waitFor([&] { return host().activeModelFor("ollama") == QString("phi3:latest"); }));
  settle();
  EXPECT_EQ(find<HalvixButton>("load-phi3:latest")->label(), "Unload");
  EXPECT_EQ(find<HalvixButton>("load-llama3.2:1b")->label(), "Load");
  EXPECT_TRUE(waitFor([&] { return changes >= 1; }));

  // The loaded badge comes from "/api/ps" on the 4 s refresh. Only the row
  // it changes is drawn again; the rest of the card stays as it was.
  EXPECT_FALSE(find("loaded-llama3.2:1b"));
  // Row names have ":" and "." replaced by "_", so llama3.2:1b becomes model-llama3_2_1b, while
  // the load, loaded and delete parts keep the name as written. QPointer turns null when its
  // widget is destroyed, so a new widget that lands on the old address cannot pass for the old
  // one.
  const QPointer<QWidget> phiRow = find("model-phi3_latest");
  const QPointer<QWidget> llamaRow = find("model-llama3_2_1b");
  const QPointer<QWidget> apiCard = find("api");
  ASSERT_TRUE(phiRow && llamaRow && apiCard);
  ollama.setLoaded({"llama3.2:1b"});
  advance(EngineControlSection::loadedRefresh);
  settle();
  // Advancing the clock just starts the refresh. The engine's answer comes over a real local
  // connection, so the card is polled until the badge is there.
  ASSERT_TRUE(waitFor([&] {
    settle();
    return find("loaded-llama3.2:1b") != nullptr;
  }));
  EXPECT_EQ(find("model-phi3_latest"), phiRow.data());
  EXPECT_EQ(find("api"), apiCard.data());
  EXPECT_NE(find("model-llama3_2_1b"), llamaRow.data());

  // Delete goes at once, no dialog.
  const int before = ollama.requests().size();
  click("delete-mistral:7b");
  ASSERT_TRUE(ollama.waitForRequests("/api/delete", 1));
  EXPECT_GT(ollama.requests().size(), before);
}

TEST_F(EngineSectionTest, TheCopyActionAndTheTypedDownload) {
  ollama.setModels({});
  ASSERT_TRUE(startHosting());
  make("ollama", "Ollama");
  EXPECT_TRUE(find("no-models"));
  click("copy-openai");
  EXPECT_EQ(QApplication::clipboard()->text(), "http://127.0.0.1:11434/v1");
  // The confirmation need not be a child of the card, so the labels of all top-level windows are
  // searched.
  bool shown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    for (QLabel* l : w->findChildren<QLabel*>()) shown = shown || l->text() == "Copied http://127.0.0.1:11434/v1";
  EXPECT_TRUE(shown);

  // A blank name starts nothing.
  click("typed-download");
  EXPECT_FALSE(section->isBusy());
}

TEST_F(EngineSectionTest, LmStudioFoundButNotServing) {
  // Stopped before hosting starts, so LM Studio is not found serving. Being installed is then
  // written into the status by hand, before the card is made.
  lmstudio.stop();
  ASSERT_TRUE(startHosting());
  AiHostStatus s = host().status().value();
  s.installedEngines.insert("lmstudio");
  host().status().setValue(s);
  make("lmstudio", "LM Studio");
  EXPECT_EQ(text("badge"), "installed");
  ASSERT_TRUE(find("warning"));
  EXPECT_TRUE(find("help"));
  EXPECT_EQ(find<HalvixButton>("main")->label(), "How to set up");
  EXPECT_FALSE(find("api"));
  EXPECT_TRUE(find("get-app"));
}

TEST_F(EngineSectionTest, JobCardsByStage) {
  ASSERT_TRUE(startHosting());
  make("vllm", "vLLM");
  // 150 is beyond a full percentage and must still give a bar, not the spinner meant for an
  // unknown one.
  job("vllm", "installing", 150.0, "pip");
  auto* bar = find<HalvixProgressBar>("job-bar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(text("job-title"), "Installing vLLM on this computer");
  EXPECT_TRUE(find("job-cancel"));
  EXPECT_FALSE(find("job-close"));
  // Without a percentage the bar gives way to the spinner, and the empty label is replaced by
  // "Working…".
  job("vllm", "installing", std::nullopt);
  EXPECT_FALSE(find("job-bar"));
  EXPECT_TRUE(find("job-spinner")) << "no percentage: indeterminate";
  EXPECT_EQ(text("job-detail"), "Working…");
  // This stage has neither progress nor a way to cancel or close; it must not fall into the
  // running or the failed layout.
  job("vllm", "needs_install", std::nullopt);
  EXPECT_FALSE(find("job-spinner"));
  EXPECT_FALSE(find("job-bar"));
  EXPECT_FALSE(find("job-close"));
  EXPECT_FALSE(find("job-cancel"));
  job("vllm", "error", std::nullopt, "no python");
  EXPECT_EQ(text("job-title"), "vLLM — couldn't finish");
  // Closing removes the job from the host itself, so the card does not come back with the next
  // redraw.
  click("job-close");
  EXPECT_FALSE(host().jobs().value().contains("vllm"));
  EXPECT_FALSE(find("job"));
}

TEST_F(EngineSectionTest, AnInstallThatReturnsWhileItsJobRunsKeepsTheButtonsOff) {
  lmstudio.stop();
  ASSERT_TRUE(startHosting());
  // An installer that returns at once and leaves its job running.
  int installs = 0;
  host().extensions().installBackend = [&installs](QJsonArray) -> QCoro::Task<> {
    ++installs;
    co_return;
  };
  make("vllm", "vLLM");
  // The job is already running when the button is pressed, so the installer's return cannot be
  // taken for the end of the work.
  job("vllm", "installing", 10.0);
  click("main");
  EXPECT_EQ(installs, 1);
  EXPECT_TRUE(section->isBusy());
  settle();
  // Two more seconds give any timer that would clear the busy flag the chance to do so while the
  // job is still at 10 percent.
  advance(Millis(2000));
  EXPECT_TRUE(section->isBusy()) << "the job still runs";
  EXPECT_FALSE(find("main")->isEnabled());
  job("vllm", "done", 100.0);
  EXPECT_FALSE(section->isBusy());
  EXPECT_TRUE(find("main")->isEnabled());
  // The hook holds a reference to the local counter and the host outlives this function, so it is
  // removed before the counter is gone.
  host().extensions().installBackend = {};
}

// Draws 4 scenes in 3 looks, 12 images in all. They go to the folder in HALVIX_SHOT_DIR, or to the
// temp folder when that is not set.
TEST_F(EngineSectionTest, Shots) {
  ollama.setModels({"llama3.2:1b", "phi3:latest"});
  ASSERT_TRUE(startHosting());
  aiHub->call("KeepModelLoaded", QJsonArray{"ollama", "phi3:latest", true, "u1"});
  ASSERT_TRUE(until([&] { return host().activeModelFor("ollama").has_value(); }));
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_host_engines"));
  QDir().mkpath(dir.path());
  struct Look {
    const char* lang;
    HalvixThemeMode mode;
    const char* suffix;
  };
  struct Scene {
    const char* name;
    const char* backend;
    const char* title;
    std::function<void()> prepare;
  };
  const QList<Scene> scenes{
      {"ollama_serving", "ollama", "Ollama", [] {}},
      {"lmstudio_warning", "lmstudio", "LM Studio",
       [this] {
         AiHostStatus s = host().status().value();
         // LM Studio is serving in this test, so it has to leave the backends before "installed"
         // can show as a warning.
         s.backends.removeAll("lmstudio");
         s.installedEngines.insert("lmstudio");
         host().status().setValue(s);
       }},
      {"vllm_install_cancel", "vllm", "vLLM", [this] { job("vllm", "installing", 40.0, "pip install vllm"); }},
      {"agent_signed_in", "claude-cli", "Claude CLI",
       [this] {
         AiHostStatus s = host().status().value();
         s.cliStatus.insert("claude-cli", "loggedin");
         host().status().setValue(s);
       }},
  };
  for (const Scene& scene : scenes) {
    // Runs once per scene and before the card exists, so the card is drawn from the prepared state
    // in all three looks.
    scene.prepare();
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      // Language and theme are set before the card is made anew, so its texts and colours are
      // built for this look rather than carried over.
      section.reset();
      make(scene.backend, scene.title, {"llama3.2", "qwen2.5", "mistral"});
      section->setLayoutDirection(std::string(look.lang) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
      // The height follows the content only now, after make() has settled, so that the picture
      // holds the whole card.
      section->resize(640, section->sizeHint().height());
      settle();
      settle();  // the loaded-model read redraws once more
      settle();
      QImage image(section->size(), QImage::Format_ARGB32_Premultiplied);
      // A new QImage holds undefined pixels; without the fill they would show wherever the card
      // does not paint.
      image.fill(Qt::transparent);
      section->render(&image);
      EXPECT_TRUE(image.save(dir.filePath(QString::fromLatin1(scene.name) + "_" + look.suffix + ".png")));
    }
  }
  // Locale and theme are shared by the whole process, so they are put back for the tests that
  // follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

// A picker item joins a model's id and its size. Laid out right to left, the
// id stays whole at the reading start and the size keeps its unit after it;
// left to right, the id comes first as written.
TEST_F(EngineSectionTest, APickerItemKeepsItsPartsInOrderInEitherDirection) {
  ollama.setModels({"llama3.2:1b"});
  ASSERT_TRUE(startHosting());
  for (const char* lang : {"ar", "en"}) {
    runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(lang))));
    const bool rtl = std::string(lang) == "ar";
    section.reset();
    make("ollama", "Ollama", {"qwen2.5:14b"});
    auto* picker = find<QComboBox>("picker");
    ASSERT_TRUE(picker) << lang;
    ASSERT_EQ(picker->count(), 1) << lang;
    EXPECT_EQ(picker->itemData(0).toString(), "qwen2.5:14b") << "the id chosen is the bare one";
    const QString shown = picker->itemText(0);
    const qsizetype id = shown.indexOf(QStringLiteral("qwen2.5:14b"));
    // U+2248 is the "almost equal" sign that opens the size part, so it marks where that part
    // begins.
    const qsizetype about = shown.indexOf(QChar(0x2248));
    ASSERT_GE(id, 0) << qPrintable(shown);
    ASSERT_GT(about, id) << qPrintable(shown);

    // The text is laid out here with the picker's font and an explicit direction, because
    // positions in the string do not tell where bidirectional text ends up on the line.
    QTextLayout layout(shown, picker->font());
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough to keep the item on one line; after a wrap, comparing left and right edges would
    // mean nothing.
    line.setLineWidth(2000);
    layout.endLayout();
    // Where each part's glyphs stand on the line.
    const auto drawn = [&layout](qsizetype from, qsizetype length) {
      QRectF box;
      for (const QGlyphRun& run : layout.glyphRuns(int(from), int(length))) box |= run.boundingRect();
      return box;
    };
    const qsizetype idLength = QStringLiteral("qwen2.5:14b").size();
    const QRectF idBox = drawn(id, idLength);
    const QRectF sizeBox = drawn(about, shown.size() - about);
    ASSERT_FALSE(idBox.isEmpty() || sizeBox.isEmpty()) << qPrintable(shown);
    if (rtl)
      EXPECT_GT(idBox.left(), sizeBox.right()) << "the id reads first, at the right: " << qPrintable(shown);
    else
      EXPECT_LT(idBox.right(), sizeBox.left()) << qPrintable(shown);
    // Holds in both directions: the "q" stands left of the final "b", so the id is not reversed
    // even inside a right-to-left line.
    EXPECT_LT(drawn(id, 1).left(), drawn(id + idLength - 1, 1).left()) << "the id itself reads left to right";
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
}
