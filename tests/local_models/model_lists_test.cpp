// The model rows, the inline model list and the model picker on screen:
// fact chips and sizes, every install state's actions, memory filtering as
// the probe answers, choosing a model, and the picker page reached by route.

#include "local_models/hub_fixture.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/app_routes.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/local_ai/presentation/widgets/inline_model_list.h"
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"
#include "features/local_ai/presentation/widgets/model_row.h"
#include "features/local_ai/services/install_status.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "local_ai_setup/memory_test_support.h"
#include "support/fetching_engine.h"
#include "support/look_shots.h"
#include "support/recording_url_launcher.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>

#include <memory>

namespace localai {
namespace {

// Builds a Linux catalogue entry whose name equals its id, so tests can look for either. The
// description carries markup on purpose, to show that catalogue text is not read as rich text.
// Tests change the returned copy for gated, licence or publisher cases.
ModelEntry listEntry(QString id, qint64 sizeMb, QList<ModelTask> tasks = {ModelTask::chat},
                     CatalogModelType type = CatalogModelType::general) {
  ModelEntry e;
  e.id = std::move(id);
  e.name = e.id;
  e.publisher = QStringLiteral("halvix");
  e.description = QStringLiteral("<b>not bold</b>");
  e.tasks = std::move(tasks);
  e.url = QStringLiteral("https://huggingface.co/halvix/") + e.id + QStringLiteral("/resolve/main/m.task");
  e.sizeMb = sizeMb;
  e.modelType = type;
  e.platforms = {QStringLiteral("linux")};
  e.licenseName = QStringLiteral("MIT");
  return e;
}

// Builds sheets and dialogs for real, so a test can tap inside them.
class BuildingPresenter final : public HalvixOverlayPresenter {
public:
  // The close callback and this coroutine share one Completer through the shared pointer, so the
  // panel can finish the request long after build() has returned. The presenter keeps owning the
  // panel after the result arrives. A later present() replaces it. A panel that reports no height
  // yet gets 800 pixels.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    auto done = std::make_shared<Completer<QVariant>>();
    panel.reset(request.build([done](const QVariant& result) { done->complete(result); }));
    panel->resize(720, panel->height() > 0 ? panel->height() : 800);
    panel->show();
    Completer<QVariant> waiting = *done;
    co_return co_await waiting.future();
  }
  // The bar arrives as a raw pointer and is never shown here, so it is deleted at once to avoid a
  // leak.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
  std::unique_ptr<QWidget> panel;
};

class ModelListsTest : public HubWorld {
protected:
  // The presenter is registered by address as a process-wide instance, so TearDown must withdraw
  // it before the fixture member is destroyed.
  void SetUp() override {
    HubWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  // Clears all the process-wide hooks, including the memory source and the launcher that just some
  // tests install, so none of them reaches the next test. This happens before the base fixture
  // takes down its own world.
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    installMemorySource(nullptr);
    UrlLauncher::setInstance(nullptr);
    HubWorld::TearDown();
  }
  // Replaces the whole stored list of user models with these entries, in the given order. Tests
  // call it before they build a list, picker or page, so that the entries are there when the
  // widget gathers its models.
  static void storeUserModels(const QList<ModelEntry>& entries) {
    OrderedJson list = OrderedJson::array();
    for (const ModelEntry& e : entries) list.push_back(e.toJson());
    Preferences::instance().setString(QStringLiteral("local_ai_user_models_v1"),
                                      QString::fromUtf8(OrderedJsonIo::toBytes(list)));
  }
  static HalvixButton* button(const QWidget& root, const char* name) {
    return root.findChild<HalvixButton*>(QString::fromLatin1(name));
  }
  static QString text(const QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
  }
  // The condition is never true, so driveUntil uses up all its rounds. Use it to let pending work
  // run when there is no single state to wait for; its false result is expected and dropped.
  void settle(int rounds = 30) { (void)driveUntil(clock, [] { return false; }, rounds); }

  // An install that the test feeds, joined by the row's Download.
  std::shared_ptr<InstallStream> runningFor(const ModelEntry& entry) {
    // The stream has to be registered before Download, Retry or install() is triggered, because
    // that call looks for a running install to join. The test then plays the downloader through
    // add, addError and close.
    auto stream = std::make_shared<InstallStream>();
    // Running installs are keyed in two ways: model files by file name, everything else by entry
    // id. The key built here must match the one the install looks up, or the row would not join
    // this stream.
    const bool file = ModelManager::kindOf(entry) == EntryKind::modelFile;
    RunningInstalls::put(file ? QStringLiteral("file:") + ModelManager::filenameFor(entry) : QStringLiteral("id:") + entry.id,
                         stream);
    return stream;
  }

  // Being a fixture member, the presenter and the last panel it built outlive the test body and
  // are destroyed after TearDown has run.
  BuildingPresenter presenter;
};

TEST_F(ModelListsTest, SizesAndFactChipsReadAsTheUserSeesThem) {
  // The samples sit around the unit and rounding edges. 1023 stays in MB, and 1536 / 1024 gives
  // 1.5 GB. 10230 / 1024 is about 9.99, which still takes one decimal and so rounds to "10.0 GB",
  // while 12288 gives a plain "12 GB".
  const struct {
    qint64 mb;
    const char* text;
  } sizes[] = {{512, "512 MB"}, {1023, "1023 MB"}, {1536, "1.5 GB"}, {10138, "9.9 GB"}, {10230, "10.0 GB"}, {12288, "12 GB"}};
  for (const auto& s : sizes) EXPECT_EQ(ModelRow::formatSize(s.mb), s.text) << s.mb;

  // The context chip comes from the "128k" in the id, as no other field here states a context
  // length. The minimum of 10240 MB becomes "~10 GB RAM"; a measured 1536 replaces it as "1.5 GB
  // RAM" without the mark. The text modality adds no chip.
  ModelEntry rich = listEntry("qwen-128k", 0);
  rich.minRamMb = 10240;
  rich.gated = true;
  rich.modalities = {ModelModality::text, ModelModality::image, ModelModality::audio, ModelModality::functionCalling};
  const ModelEntry bare = listEntry("plain", 0);
  const struct {
    const char* name;
    ModelEntry entry;
    std::optional<qint64> measured;
    QStringList chips;
  } cases[] = {
      {"estimate, context, gated and every modality", rich, std::nullopt,
       {"0 MB", "~10 GB RAM", "128K context", "halvix", "Gated (HF)", "Image", "Audio", "Tools"}},
      {"a measured figure has no mark", rich, 1536,
       {"0 MB", "1.5 GB RAM", "128K context", "halvix", "Gated (HF)", "Image", "Audio", "Tools"}},
      {"no size and no minimum: no memory chip", bare, std::nullopt, {"0 MB", "halvix"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ModelRow::chipTexts(c.entry, c.measured), c.chips) << c.name;
}

TEST_F(ModelListsTest, ARowShowsEveryInstallStateWithItsActions) {
  auto launcher = std::make_unique<RecordingUrlLauncher>();
  // Ownership moves to UrlLauncher on the next line, so this raw pointer is kept for reading the
  // opened links. It stays valid until TearDown clears the instance.
  RecordingUrlLauncher* opened = launcher.get();
  UrlLauncher::setInstance(std::move(launcher));
  // Declared before the row, so the scope and its install states are destroyed after the row that
  // uses them.
  LocalAiScope scope;
  ModelEntry voice = listEntry("piper-en-a", 64, {ModelTask::tts});
  voice.licenseUrl = QStringLiteral("https://licence.example/voice");
  int selected = 0;
  ModelRow row(voice, false, [&] { ++selected; }, std::nullopt, scope);
  row.resize(640, 300);
  row.show();
  // QLabel::text() returns the string as it was set, tags included. The plain text format is what
  // stops Qt from guessing that a string with tags is rich text.
  EXPECT_EQ(text(row, "model-row-description"), "<b>not bold</b>");
  EXPECT_EQ(row.findChild<QLabel*>("model-row-name")->textFormat(), Qt::PlainText);
  ASSERT_TRUE(button(row, "model-row-download"));
  button(row, "model-row-license")->activate();
  EXPECT_EQ(opened->opened, QList<QUrl>{QUrl("https://licence.example/voice")});

  const std::shared_ptr<InstallStream> stream = runningFor(voice);
  button(row, "model-row-download")->activate();
  settle(5);
  EXPECT_EQ(text(row, "model-row-progress-text"), "Starting download…");
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, which is right
  // until the first percentage arrives.
  EXPECT_EQ(row.findChild<QProgressBar*>("model-row-progress-bar")->maximum(), 0) << "no value yet";
  stream->add(42);
  settle(5);
  EXPECT_EQ(text(row, "model-row-progress-text"), "Downloading… 42%");
  EXPECT_EQ(row.findChild<QProgressBar*>("model-row-progress-bar")->value(), 42);
  // Reaching 100 and then closing without an error is what turns the row into an installed one.
  // The buttons are looked up again by name after each change, because the row swaps its actions
  // with its state.
  stream->add(100);
  stream->close();
  settle(5);
  ASSERT_TRUE(button(row, "model-row-use"));
  EXPECT_EQ(button(row, "model-row-use")->label(), "Use");
  ASSERT_TRUE(button(row, "model-row-delete")) << "a downloaded voice can be deleted";
  button(row, "model-row-use")->activate();
  EXPECT_EQ(selected, 1);
  button(row, "model-row-delete")->activate();
  // Deleting finishes asynchronously, so the test waits until the row offers Download again.
  ASSERT_TRUE(driveUntil(clock, [&] { return button(row, "model-row-download") != nullptr; }));

  // The active model reads as in use and cannot be chosen again; a built-in
  // engine is never deleted, whisper-cli is.
  const struct {
    const char* name;
    ModelEntry entry;
    bool active;
    bool deletable;
  } installed[] = {
      {"active built-in", listEntry("system-voice", 0, {ModelTask::tts}, CatalogModelType::platform), true, false},
      {"whisper-cli", listEntry("whisper-cli", 0, {ModelTask::stt}, CatalogModelType::platform), false, true},
  };
  for (const auto& c : installed) {
    SCOPED_TRACE(c.name);
    // Here the install is started through the scope instead of a tap. The scope hands out the
    // status for an entry id, and the row follows that same status, so it changes without its own
    // button being used.
    const std::shared_ptr<InstallStream> done = runningFor(c.entry);
    ModelRow other(c.entry, c.active, [&] { ++selected; }, std::nullopt, scope);
    other.show();
    // install() stays pending until the stream closes, and the stream is fed on the lines below.
    // Waiting for it here would never get that far.
    fireAndForget(scope.installStatus(c.entry.id)->install(c.entry), "test");
    done->add(100);
    done->close();
    ASSERT_TRUE(driveUntil(clock, [&] { return button(other, "model-row-use") != nullptr; }));
    EXPECT_EQ(button(other, "model-row-use")->label(), c.active ? "In use" : "Use");
    EXPECT_EQ(button(other, "model-row-use")->isDisabled(), c.active);
    EXPECT_EQ(button(other, "model-row-delete") != nullptr, c.deletable);
    EXPECT_EQ(other.findChild<QLabel*>("model-row-active") != nullptr, c.active);
  }
}

TEST_F(ModelListsTest, AFailedDownloadShowsItsReasonRetryAndTheStepThatGrantsAccess) {
  auto launcher = std::make_unique<RecordingUrlLauncher>();
  RecordingUrlLauncher* opened = launcher.get();
  UrlLauncher::setInstance(std::move(launcher));
  ModelEntry gated = listEntry("piper-gated", 64, {ModelTask::tts});
  gated.gated = true;
  gated.licenseUrl = QStringLiteral("https://licence.example/gemma");
  ModelEntry unlicensed = gated;
  unlicensed.licenseUrl.reset();
  // The row picks its hint from the error text and the entry together. The first and third cases
  // use the same gated entry and both errors contain 403, yet the words "fine-grained token" lead
  // to the token settings instead of the licence page. A null hintTitle means that neither hint
  // nor link may appear.
  const struct {
    const char* name;
    ModelEntry entry;
    const char* error;
    const char* hintTitle;
    // Compared as the end of the opened address, so a path alone is enough for the token page.
    const char* open;
  } cases[] = {
      {"refused with a licence page", gated, "HTTP 403 Forbidden", "Access not granted yet", "https://licence.example/gemma"},
      {"refused without one", unlicensed, "HTTP 403 Forbidden", nullptr, nullptr},
      {"a fine-grained token wins", gated, "403: fine-grained token without access", "Token permission missing", "/settings/tokens"},
      {"any other failure", gated, "Voice download failed — check your connection.", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the id "piper-gated", so each needs a fresh scope. With a shared one, the
    // failure from the case before would still be the entry's state.
    LocalAiScope scope;
    // The launcher serves all the cases, so its record is emptied to let the later check count
    // exactly one opened link.
    opened->opened.clear();
    ModelRow row(c.entry, false, {}, std::nullopt, scope);
    row.show();
    const std::shared_ptr<InstallStream> stream = runningFor(c.entry);
    button(row, "model-row-download")->activate();
    stream->addError(QString::fromUtf8(c.error));
    stream->close();
    ASSERT_TRUE(driveUntil(clock, [&] { return row.findChild<QWidget*>("model-row-failed") != nullptr; }));
    EXPECT_EQ(text(row, "model-row-error"), QString::fromUtf8(c.error));
    EXPECT_TRUE(button(row, "model-row-retry"));
    EXPECT_FALSE(button(row, "model-row-use")) << "a failure never reads as installed";
    // A replaced button may still exist as a child until Qt deletes it. The check is therefore on
    // visibility, not on the button being gone.
    for (auto* stale : row.findChildren<HalvixButton*>("model-row-download"))
      EXPECT_FALSE(stale->isVisibleTo(&row)) << "the earlier actions are gone from sight at once";
    if (!c.hintTitle) {
      EXPECT_FALSE(row.findChild<QWidget*>("model-row-hint"));
      EXPECT_FALSE(button(row, "model-row-hint-open"));
      continue;
    }
    EXPECT_EQ(text(row, "model-row-hint-title"), QString::fromUtf8(c.hintTitle));
    button(row, "model-row-hint-open")->activate();
    ASSERT_EQ(opened->opened.size(), 1);
    EXPECT_TRUE(opened->opened.first().toString().endsWith(QString::fromUtf8(c.open))) << opened->opened.first().toString().toStdString();
  }
  // Retry starts again.
  LocalAiScope scope;
  ModelRow row(gated, false, {}, std::nullopt, scope);
  row.show();
  const std::shared_ptr<InstallStream> first = runningFor(gated);
  button(row, "model-row-download")->activate();
  first->addError(QStringLiteral("HTTP 403 Forbidden"));
  first->close();
  ASSERT_TRUE(driveUntil(clock, [&] { return button(row, "model-row-retry") != nullptr; }));
  // The first stream has ended with its error, so a new one is registered under the same key
  // before Retry is tapped. The return to "Starting download…" shows that the old failure was
  // cleared.
  const std::shared_ptr<InstallStream> second = runningFor(gated);
  button(row, "model-row-retry")->activate();
  settle(5);
  EXPECT_EQ(text(row, "model-row-progress-text"), "Starting download…");
  // Ends the retried install, which would otherwise still be waiting on its stream when the row
  // and scope go away.
  second->close();
}

TEST_F(ModelListsTest, TheInlineListSortsFiltersForMemoryAndHandsBackTheChoice) {
  // A model needs one and a half times its size. 6000 MB needs 9000, more than 8192, so it is
  // hidden; 5000 MB needs 7500 and stays. As 7500 is also above 4096, it is the first figure that
  // decides and not the second.
  ScriptedMemorySource::install({DeviceRamBytes{8192 * kMiB, 4096 * kMiB}});
  const ModelEntry big = listEntry("big-6000", 6000);      // needs 9000 MB
  const ModelEntry fits = listEntry("fits-5000", 5000);    // needs 7500 MB
  const ModelEntry builtIn = listEntry("zz-built-in", 0, {ModelTask::chat}, CatalogModelType::platform);
  storeUserModels({big, fits, builtIn});
  LocalAiScope scope;
  std::optional<QString> handed;
  InlineModelList list(ModelTask::chat, QStringLiteral("chat"), [&](const ModelEntry& e) { handed = e.id; }, scope);
  list.resize(720, 900);
  // Checked before the event loop has run, while the memory figures are still unknown. Unknown
  // memory must hide nothing.
  EXPECT_TRUE(list.shownIds().contains("big-6000")) << "before the probe answers, every model is listed";
  EXPECT_TRUE(list.findChild<QWidget*>("inline-model-list-title"));
  list.show();
  ASSERT_TRUE(driveUntil(clock, [&] { return list.figuresLoaded(); }));
  settle(5);
  const QStringList shown = list.shownIds();
  EXPECT_FALSE(shown.contains("big-6000"));
  ASSERT_TRUE(shown.contains("fits-5000"));
  // The "zz" prefix would put this entry last by name, so its first place cannot come from the
  // alphabet.
  EXPECT_EQ(shown.first(), "zz-built-in") << "installed first";

  auto* row = list.findChild<QWidget*>("model-row-zz-built-in");
  ASSERT_TRUE(driveUntil(clock, [&] { return row->findChild<HalvixButton*>("model-row-use") != nullptr; }));
  row->findChild<HalvixButton*>("model-row-use")->activate();
  // Storing the choice is asynchronous, so the callback is awaited before the preference is read.
  ASSERT_TRUE(driveUntil(clock, [&] { return handed.has_value(); }));
  EXPECT_EQ(*handed, "zz-built-in");
  // The value is optional on two levels. Folding the outer one means a read that gave no result
  // looks like no active model, and either fails the comparison.
  EXPECT_EQ(runTask(LocalAiPrefs().getActiveModel(QStringLiteral("chat"))).value_or(std::nullopt),
            std::optional<QString>("zz-built-in"));

  // A task without models: the text alone, no title and no memory gauge.
  InlineModelList empty(ModelTask::imageTo3d, QStringLiteral("image_to_3d"), {}, scope);
  EXPECT_EQ(text(empty, "inline-model-list-empty-text"), "No models available for this task yet.");
  EXPECT_FALSE(empty.findChild<QWidget*>("inline-model-list-title"));
  EXPECT_FALSE(empty.findChild<QWidget*>("inline-model-list-memory"));
}

TEST_F(ModelListsTest, ThePickerMarksTheCurrentModelStoresTheChoiceAndClosesWithIt) {
  const ModelEntry current = listEntry("gemma-3n-e2b-it", 0, {ModelTask::askImage}, CatalogModelType::platform);
  ModelEntry other = listEntry("gemma-2-2b-it", 0, {ModelTask::chat}, CatalogModelType::platform);
  ModelEntry google = current;
  google.publisher = other.publisher = QStringLiteral("google");
  // The Gemma 2 entry is stored first, so finding it second later shows that the picker sorts by
  // itself. The speech entry belongs to neither requested task and must be left out.
  storeUserModels({other, google, listEntry("speech", 10, {ModelTask::stt})});
  QWidget context;
  context.resize(720, 1000);
  // The outer optional says whether the picker has returned at all, the inner one which model it
  // returned. Without both levels, closing with no choice would look like still being open.
  std::optional<std::optional<QString>> result;
  // The lambda captures nothing on purpose. It is a temporary that dies at the end of this
  // statement, while its coroutine stays suspended until the picker closes, so captures would
  // dangle. Parameters are copied into the coroutine frame, and the pointers in them refer to
  // locals of the test that outlive it.
  fireAndForget([](QWidget* context, std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
    const std::optional<QString> now = QStringLiteral("gemma-3n-e2b-it");
    const QList<ModelTask> extra = {ModelTask::chat};
    *out = co_await showModelPicker(context, now, ModelTask::askImage, QStringLiteral("ask_image"), extra);
  }(&context, &result), "test");
  ASSERT_TRUE(driveUntil(clock, [&] { return presenter.panel != nullptr; }));
  auto* sheet = qobject_cast<ModelPickerSheet*>(presenter.panel.get());
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(driveUntil(clock, [&] { return sheet->deviceMemoryKnown(); }));
  settle(5);
  const QStringList shown = sheet->shownIds();
  ASSERT_TRUE(shown.contains("gemma-2-2b-it")) << "the extra task's models too";
  EXPECT_LT(shown.indexOf("gemma-3n-e2b-it"), shown.indexOf("gemma-2-2b-it")) << "the newer generation first";
  EXPECT_FALSE(shown.contains("speech"));
  // The sheet opens at 0.85 of the height and dragging is clamped to 0.5 through 0.95, so asking
  // for 0.2 gives 0.5 and asking for 1.0 gives 0.95.
  EXPECT_NEAR(sheet->heightFraction(), 0.85, 0.01);
  sheet->dragTo(0.2);
  EXPECT_NEAR(sheet->heightFraction(), 0.5, 0.01);
  sheet->dragTo(1.0);
  EXPECT_NEAR(sheet->heightFraction(), 0.95, 0.01);
  EXPECT_EQ(text(*sheet, "model-platform-chip-text"), "Linux");

  auto* mine = sheet->findChild<QWidget*>("model-row-gemma-3n-e2b-it");
  auto* pick = sheet->findChild<QWidget*>("model-row-gemma-2-2b-it");
  ASSERT_TRUE(driveUntil(clock, [&] { return pick->findChild<HalvixButton*>("model-row-use") != nullptr; }));
  EXPECT_TRUE(mine->findChild<QLabel*>("model-row-active"));
  EXPECT_TRUE(mine->findChild<HalvixButton*>("model-row-use")->isDisabled());
  pick->findChild<HalvixButton*>("model-row-use")->activate();
  ASSERT_TRUE(driveUntil(clock, [&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::optional<QString>("gemma-2-2b-it"));
  // The choice is stored under the slot the picker was opened for, "ask_image", although the
  // chosen model came in through the extra chat task.
  EXPECT_EQ(runTask(LocalAiPrefs().getActiveModel(QStringLiteral("ask_image"))).value_or(std::nullopt),
            std::optional<QString>("gemma-2-2b-it"));
}

TEST_F(ModelListsTest, ALongListPaintsItsFirstRowsAtOnceAndGetsTheRestSoonAfter) {
  QList<ModelEntry> many;
  // Zero padding gives m00 to m39, so order by name and order by number agree. The sizes rise in
  // step from 100 to 139 MB.
  for (int i = 0; i < 40; ++i) many.append(listEntry(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), 100 + i));
  storeUserModels(many);
  ModelPickerSheet sheet(ModelTask::chat, {}, QStringLiteral("chat"), std::nullopt, {}, 0);
  const qsizetype listed = sheet.shownIds().size();
  // At least 40 and not exactly 40, because shipped chat models can be listed beside the stored
  // ones.
  EXPECT_GE(listed, 40);
  // The ids are complete at once, but right after construction just the first batch exists as
  // widgets. This must be checked before the loop is driven, since the feeder adds the rest from
  // then on.
  EXPECT_EQ(sheet.findChildren<ModelRow*>().size(), ModelRowFeeder::firstRows);
  ASSERT_TRUE(driveUntil(clock, [&] { return sheet.findChildren<ModelRow*>().size() == listed; }));
  // Later rows go below the earlier ones, in the sorted order.
  QLayout* column = sheet.findChild<ModelRow*>()->parentWidget()->layout();
  QStringList laidOut;
  for (int i = 0; i < column->count(); ++i)
    if (auto* row = qobject_cast<ModelRow*>(column->itemAt(i)->widget())) laidOut.append(row->entry().id);
  EXPECT_EQ(laidOut, sheet.shownIds());
}

TEST_F(ModelListsTest, TheOnDeviceModelPickerRouteIsThePickerAndNotAPlaceholder) {
  storeUserModels({listEntry("sees-pictures", 0, {ModelTask::askImage}, CatalogModelType::platform)});
  ModelPickerScreen::registerRoute();
  RouteTarget target;
  target.screen = QStringLiteral("OnDeviceModelPicker");
  target.input = QVariantMap{{"task", "ask_image"}, {"slot", "ask_image"}, {"current", ""}, {"extraTasks", QStringList{}}};
  std::unique_ptr<Route> route = AppRoutes::build(target);
  // This shows that the route can be built from the target. The page itself is then built directly
  // from the same input, so that its contents can be searched.
  ASSERT_TRUE(route);
  std::unique_ptr<QWidget> page(ModelPickerScreen::build(*target.input));
  auto* sheet = page->findChild<ModelPickerSheet*>();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->shownIds().contains("sees-pictures"));
  EXPECT_TRUE(sheet->shownIds().contains("gemma-3n-e2b-it-int4")) << "the shipped ask-image model";
  // The screen builders are static and outlive the fixture, so the registration is undone here to
  // keep it from later tests.
  AppRoutes::setScreenBuilder(QStringLiteral("OnDeviceModelPicker"), {});
}

TEST_F(ModelListsTest, ShotsOfTheListAndThePicker) {
  // All three entries carry the chat task, even the voices, so that one chat list can show a
  // refused, a downloading and an installed row together.
  ModelEntry gated = listEntry("gemma-3-1b-it-8k", 529, {ModelTask::chat});
  gated.publisher = QStringLiteral("google");
  gated.gated = true;
  gated.description = QStringLiteral("A small instruction-tuned model for chat on this computer.");
  gated.licenseUrl = QStringLiteral("https://ai.google.dev/gemma/terms");
  ModelEntry voice = listEntry("piper-voice-amy", 64, {ModelTask::chat});
  voice.name = QStringLiteral("Amy (English, neural)");
  voice.description = QStringLiteral("A natural English voice that runs on this computer.");
  voice.modalities = {ModelModality::audio};
  ModelEntry builtIn = listEntry("system-voice", 0, {ModelTask::chat}, CatalogModelType::platform);
  builtIn.name = QStringLiteral("System voices");
  builtIn.description = QStringLiteral("The voices of this computer's speech synthesiser.");
  storeUserModels({gated, voice, builtIn});
  ScriptedMemorySource::install({DeviceRamBytes{16384 * kMiB, 9000 * kMiB}});
  // The rows as they are with an on-device engine in place.
  FetchingEngine::install();
  LookShots shots(clock);
  const QSize size(720, 900);
  // Kept to the end of the test, so the voice download stays at 42% in every picture and can still
  // be closed afterwards.
  std::vector<std::shared_ptr<InstallStream>> streams;
  // The list as it lives on a page: one voice downloading, and the gated
  // model refused for its token once the rows have read the disk.
  LocalAiScope scope;
  InlineModelList list(ModelTask::chat, QStringLiteral("chat"), {}, scope);
  list.resize(size);
  list.setAutoFillBackground(true);
  list.show();
  ASSERT_TRUE(driveUntil(clock, [&] { return list.figuresLoaded(); }));
  // The disk check for the gated entry must be finished before its install is made to fail. A
  // check ending later could replace the failed state and take the hint out of the picture.
  ASSERT_TRUE(runTask(scope.installStatus(gated.id)->refresh(gated)));
  settle(20);
  streams.push_back(runningFor(voice));
  fireAndForget(scope.installStatus(voice.id)->install(voice), "shot");
  streams.back()->add(42);
  streams.push_back(runningFor(gated));
  fireAndForget(scope.installStatus(gated.id)->install(gated), "shot");
  // The entry has a licence page too, but this wording selects the token hint. The wait below
  // confirms that the hint is on screen before any picture is taken.
  streams.back()->addError(QStringLiteral("403: this fine-grained token has no access to public gated repositories"));
  streams.back()->close();
  ASSERT_TRUE(driveUntil(clock, [&] { return list.findChild<QWidget*>("model-row-hint") != nullptr; }));
  // The catalogue's model names are its own.
  const QSet<QString> names{"Gemma 3 1B IT", "Qwen 2.5 1.5B Instruct", "System voices"};
  shots.takeOf("local_models", "inline_list", &list,
               {.parts = {"inline-model-list-memory", "inline-model-list-title", "model-row-system-voice",
                          "model-row-hint-title", "model-row-retry", "model-row-gemma-3n-e2b-it-int4"},
                .ownTexts = names,
                .madeInEnglish = true},
               [&](bool) {
    // The look blends in over the clock.
    clock.advance(Millis(1000));
    // The colours are read after the blend has run, so the palette gets the final background of
    // the look. The list fills its own background and would otherwise keep the colour of the look
    // before.
    settle(10);
    QPalette pal = list.palette();
    pal.setColor(QPalette::Window, HalvixContext::hv(&list).bg);
    list.setPalette(pal);
    EXPECT_TRUE(list.findChild<QWidget*>("model-row-hint")) << "the refusal stays through every look";
  });
  // The picker is built anew by this function, while the inline list above is one live widget
  // whose failed and running rows were set up by hand and have to be kept between looks.
  shots.take("local_models", "picker", [&]() -> QWidget* {
    return new ModelPickerSheet(ModelTask::chat, {}, QStringLiteral("chat"), QStringLiteral("system-voice"), {}, 1000);
  }, size, {.parts = {"model-picker-title", "model-platform-chip", "model-picker-memory", "model-row-gemma3-1b-it-int4"},
            .ownTexts = names});
  // The voice install is still waiting at 42%, and closing its stream lets it end before the scope
  // is destroyed.
  for (const auto& s : streams) s->close();
}

}  // namespace
}  // namespace localai
