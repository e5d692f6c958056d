// The on-device AI pages offscreen: the memory chip's readings, pressure and
// sizes; the Edge AI prompt, enabling and the one preparation; the home
// grid's columns; the active model bar and the copy button; the settings
// page's token, catalogue and failure paths; and their pictures.

#include "memory_test_support.h"

#include "support/fetching_engine.h"
#include "support/look_shots.h"
#include "support/recording_url_launcher.h"
#include "support/test_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/locale_controller.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/shared/services/storage/preferences.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/domain/use_case_def.h"
#include "features/local_ai/presentation/edge_ai_screen.h"
#include "features/local_ai/presentation/local_ai_home_page.h"
#include "features/local_ai/presentation/local_ai_settings_controller.h"
#include "features/local_ai/presentation/local_ai_settings_page.h"
#include "features/local_ai/presentation/widgets/active_model_bar.h"
#include "features/local_ai/presentation/widgets/copy_button.h"
#include "features/local_ai/presentation/widgets/device_memory_chip.h"
#include "features/local_ai/presentation/widgets/use_case_card.h"
#include "features/local_ai/services/local_ai_bootstrap.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "platform/url_launcher.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>

// The tests live beside the code they try, so its names win over the older
// catalogue types of the same names.
namespace localai {

namespace {

// 1073741824 bytes, the point from which the chip writes GB instead of MB.
constexpr qint64 kGiB = 1024 * kMiB;

// Searches the whole tree below `root` for an object name and a type together, and gives null when
// either does not fit. The tests use that null to show that a part was not built at all, which is
// different from built but hidden.
template <typename T = QWidget>
T* child(const QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

// A missing label gives a text of its own instead of a null access, so the comparison fails with a
// readable message. Hidden labels still give their text.
QString labelText(const QWidget* root, const char* name) {
  const QLabel* label = child<QLabel>(root, name);
  return label ? label->text() : QStringLiteral("<none>");
}

// Sends the press and the release straight to the row, which works for a widget that was never
// shown, like the bars in the test below. The release carries no held buttons, because by then the
// left one is up.
void tapRow(QWidget* row) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(row, &press);
  QCoreApplication::sendEvent(row, &release);
}

// Publisher and size are the two parts of the bar's second line, "google · 2048 MB".
ModelEntry googleEntry() {
  ModelEntry e = ModelEntry::fromJson(
      *OrderedJsonIo::parse(R"({"id":"g","name":"Gemma 3 1B IT","publisher":"google","url":"https://h.example/g.task","sizeMb":2048})"),
      CatalogSource::bundled);
  return e;
}

}  // namespace

class LocalAiScreensTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // 6 of 16 GiB free is 62.5 percent used, so the chip is calm unless a test puts in other
    // readings.
    ramScript = ScriptedMemorySource::install({{16 * kGiB, 6 * kGiB}});
  }
  // Shared with the installed source, so a test can change the readings and look at the number of
  // reads while a chip is running.
  std::shared_ptr<ScriptedMemorySource::Script> ramScript;
};

// Pressure means strictly more than 85 percent used. 14.5 of 16 GiB is about 90.6 percent and
// warns; 850 of 1000 MB is exactly 85 and does not. An unknown free amount counts as 0 free, so it
// warns too.
TEST_F(LocalAiScreensTest, TheChipReadsEveryTwoSecondsAndWarnsAbove85PercentUsed) {
  const struct {
    const char* name;
    // Total first, then free; either may be unknown.
    DeviceRamBytes reading;
    bool pressure;
    QString compact;
    QString full;
  } cases[] = {
      {"16 GiB, 1.5 GiB free", {16 * kGiB, 1536 * kMiB}, true, "1.5 GB / 16 GB free", "1.5 GB free of 16 GB"},
      {"exactly 85 % used", {100 * kMiB * 10, 15 * kMiB * 10}, false, "150 MB / 1000 MB free", "150 MB free of 1000 MB"},
      {"free unknown", {8 * kGiB, std::nullopt}, true, "0 MB / 8.0 GB free", "0 MB free of 8.0 GB"},
      {"calm", {16 * kGiB, 8 * kGiB}, false, "8.0 GB / 16 GB free", "8.0 GB free of 16 GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the chips are shown, because showing one takes the first reading.
    ramScript->readings = {c.reading};
    DeviceMemoryChip compact(true);
    DeviceMemoryChip full(false);
    compact.show();
    full.show();
    clock.advance(Millis(0));
    EXPECT_EQ(full.underPressure(), c.pressure);
    EXPECT_EQ(labelText(&compact, "device-memory-chip-text"), c.compact);
    EXPECT_EQ(labelText(&full, "device-memory-chip-text"), c.full);
    // The warning is built in either case and merely hidden, so it can be looked up without a null
    // check. The chip has to be on screen for this to mean anything.
    EXPECT_EQ(child(&full, "device-memory-chip-warning")->isVisible(), c.pressure);
    if (c.pressure) {
      EXPECT_EQ(labelText(&full, "device-memory-chip-warning"), "Memory pressure — large models may fail to load.");
    }
  }

  ramScript->readings = {{16 * kGiB, 8 * kGiB}};
  // The chips of the table have counted as well, so the count starts afresh. They are gone by now
  // and add nothing further.
  ramScript->calls = 0;
  auto chip = std::make_unique<DeviceMemoryChip>(true);
  chip->show();
  EXPECT_EQ(ramScript->calls, 1) << "read at once";
  // One millisecond short of the interval; the next step completes the 2000.
  clock.advance(Millis(1999));
  EXPECT_EQ(ramScript->calls, 1);
  clock.advance(Millis(1));
  EXPECT_EQ(ramScript->calls, 2);
  // The free amount alone is no use without a total, so there is no sample and the chip shrinks to
  // nothing.
  ramScript->readings = {{std::nullopt, 8 * kGiB}};
  clock.advance(DeviceMemoryChip::refreshInterval);
  EXPECT_FALSE(chip->sample()) << "no total: the chip takes no space";
  EXPECT_EQ(chip->maximumHeight(), 0);
  chip->hide();
  clock.advance(Millis(10000));
  // The three are the one on showing, the one after 2000 ms and the one without a total. Ten more
  // seconds on screen would have brought five more.
  EXPECT_EQ(ramScript->calls, 3) << "hidden: no more reads";
}

TEST_F(LocalAiScreensTest, SizesInMegabytesAndGigabytes) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {{1073741823, "1024 MB"}, {10737418240, "10 GB"}, {10200547328, "9.5 GB"}, {1073741824, "1.0 GB"},
               {500 * kMiB, "500 MB"},  {0, "0 MB"},             {16 * kGiB, "16 GB"}};
  for (const auto& c : cases) EXPECT_EQ(DeviceMemoryChip::formatBytes(c.bytes), c.text) << c.bytes;
}

TEST_F(LocalAiScreensTest, EnablingShowsTheHomePageAndPreparesOncePerProcess) {
  int runs = 0;
  // The co_return makes the lambda a coroutine that ends at once, so the test counts starts and
  // has no run to release.
  LocalAiEngine::setStart([&](std::optional<QString>) -> QCoro::Task<> {
    ++runs;
    co_return;
  });
  auto screen = std::make_unique<EdgeAiScreen>();
  screen->resize(900, 700);
  screen->show();
  ASSERT_TRUE(child(screen.get(), "edge-ai-prompt")->isVisible());
  EXPECT_EQ(labelText(screen.get(), "edge-ai-heading"), "Run AI on this device");
  // Before the switch is on, the home page is not even built; the prompt, once made, is only
  // hidden later.
  EXPECT_FALSE(child(screen.get(), "local-ai-home"));
  QTest::mouseClick(child<HalvixButton>(screen.get(), "edge-ai-enable"), Qt::LeftButton);
  // The click starts work that finishes later, as the setting is stored first, so the page is
  // waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return child(screen.get(), "local-ai-home") != nullptr; }, 3000));
  EXPECT_TRUE(child(screen.get(), "local-ai-home")->isVisible());
  EXPECT_FALSE(child(screen.get(), "edge-ai-prompt")->isVisible());
  EXPECT_EQ(Preferences::instance().getBool("on_device_ai_enabled"), true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 3000));

  // Leaving and coming back: the home page at once, no second preparation.
  screen.reset();
  screen = std::make_unique<EdgeAiScreen>();
  screen->show();
  // Checked without any waiting: with the switch already on, the new screen must show the home
  // page from the start.
  EXPECT_TRUE(child(screen.get(), "local-ai-home")->isVisible());
  // Leaves a second preparation time to start, which the unchanged count then rules out.
  QTest::qWait(20);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(EdgeAiScreen::hasBooted());

  // Switched off elsewhere: the prompt comes back.
  ASSERT_TRUE(runTask(OnDeviceAiGate::setEnabled(false)));
  // The screen was not touched. It follows the switch even when something else turns it.
  EXPECT_TRUE(child(screen.get(), "edge-ai-prompt")->isVisible());
}

// Below 600 pixels there are two columns, from 600 three, and from 900 four. The widths sit on
// both sides of each limit, and the last one, 320, makes the page go from four columns back to
// two.
TEST_F(LocalAiScreensTest, TheHomeGridHasTwoThreeOrFourColumns) {
  LocalAiHomePage page;
  page.resize(1200, 2400);
  page.show();
  const struct {
    int width, columns;
  } cases[] = {{599, 2}, {600, 3}, {899, 3}, {900, 4}, {1280, 4}, {320, 2}};
  for (const auto& c : cases) {
    page.resize(c.width, 2400);
    // The resize has to be handled before the page is asked for its columns.
    QCoreApplication::processEvents();
    // The rule is checked by itself and then through the page, so a failure shows whether the
    // limits or the layout are wrong.
    EXPECT_EQ(LocalAiHomePage::columnsFor(c.width), c.columns) << c.width;
    EXPECT_EQ(page.columns(), c.columns) << c.width;
  }
  const QList<UseCaseCard*> cards = page.findChildren<UseCaseCard*>();
  // ASSERT, since the first and last cards are read below.
  ASSERT_EQ(cards.size(), 9);
  EXPECT_EQ(cards.front()->useCase().title, "AI Chat");
  EXPECT_EQ(cards.back()->useCase().task, ModelTask::objectDetection);
  for (const UseCaseCard* card : cards) EXPECT_EQ(card->height(), 172);
}

TEST_F(LocalAiScreensTest, TheActiveModelBarNamesTheModelAndIgnoresTapsWhileBusy) {
  int taps = 0;
  {
    // Without an engine here nothing is offered for download.
    ActiveModelBar nothingHere(std::nullopt, [&] { ++taps; }, false);
    // With no engine installed, the bar does not invite a download, even though no model is
    // chosen.
    EXPECT_EQ(labelText(&nothingHere, "active-model-bar-detail"), "Not available on this computer");
  }
  FetchingEngine::install();
  // Takes the engine out again even when an ASSERT leaves the test early, so later tests start
  // without one. Declared ahead of the bars below, it runs after they are gone.
  const auto absentAgain = qScopeGuard([] { LocalAiEngine::setEngine(nullptr); });
  ActiveModelBar none(std::nullopt, [&] { ++taps; }, false);
  EXPECT_EQ(labelText(&none, "active-model-bar-name"), "No model selected");
  EXPECT_EQ(labelText(&none, "active-model-bar-detail"), "Tap to choose and download a model");
  tapRow(child(&none, "active-model-bar-row"));
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(none.findChild<DeviceMemoryChip*>()->isCompact());

  ActiveModelBar busy(googleEntry(), [&] { ++taps; }, true);
  EXPECT_EQ(labelText(&busy, "active-model-bar-name"), "Gemma 3 1B IT");
  EXPECT_EQ(labelText(&busy, "active-model-bar-detail"), "google · 2048 MB");
  tapRow(child(&busy, "active-model-bar-row"));
  // The count is shared by all the bars, so it is still the one tap on the idle bar.
  EXPECT_EQ(taps, 1) << "busy: the tap opens nothing";
  // The busy sign takes the place of the arrow, so the arrow is not there at all.
  EXPECT_TRUE(child(&busy, "active-model-bar-busy"));
  EXPECT_FALSE(child(&busy, "active-model-bar-chevron"));

  // The words follow the language and the colours the theme, as they change.
  runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QStringLiteral("de"))));
  // The same bar as before, not a new one: the text changes in place.
  EXPECT_EQ(labelText(&none, "active-model-bar-name"), "Kein Modell ausgewählt");
  AppThemeRoot theme;
  theme.start();
  runTask(AppTheme::setMode(HalvixThemeMode::dark));
  clock.advance(Millis(1000));
  QCoreApplication::processEvents();
  const QLabel* name = none.findChild<QLabel*>("active-model-bar-name");
  ASSERT_TRUE(name);
  // The colour is looked up for the label itself and searched for in its style sheet. Case is
  // ignored because the hex digits may be written either way.
  EXPECT_TRUE(name->styleSheet().contains(hv(name).text.name(QColor::HexArgb), Qt::CaseInsensitive));
  // Lightness runs from 0 to 255, so above 128 is the light half. This rules out a style sheet and
  // a theme that agree on a dark colour.
  EXPECT_GT(hv(name).text.lightness(), 128) << "light words on the dark theme";
  // Theme and language belong to the whole process, so both are put back for the tests that
  // follow.
  runTask(AppTheme::setMode(HalvixThemeMode::system));
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(LocalAiScreensTest, CopyingFillsTheClipboardAndSaysSoOnlyOnScreen) {
  QWidget window;
  window.resize(400, 300);
  auto* button = new CopyButton(QStringLiteral("generated text"), &window);
  window.show();
  // The notice appears only in a window that is on screen, so the click waits until this one is.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(button->toolTip(), "Copy");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "generated text");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<QWidget*>("halvix-snackbar") != nullptr; }, 2000));

  // Never shown, standing for a page that has gone by the time the text is copied.
  QWidget closing;
  auto* late = new CopyButton(QStringLiteral("late text"), &closing);
  // click() needs no position on screen, unlike the simulated mouse click above. The clipboard is
  // filled all the same; only the notice is left out.
  late->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "late text");
  // Time for a late notice to appear, so that its absence means something.
  QTest::qWait(50);
  EXPECT_FALSE(closing.findChild<QWidget*>("halvix-snackbar"));
}

class LocalAiSettingsTest : public LocalAiScreensTest {
protected:
  void SetUp() override {
    LocalAiScreensTest::SetUp();
    // Kept as a plain pointer while ownership goes to UrlLauncher, so a test can read what was
    // opened. It is only good until TearDown puts another instance in.
    UrlLauncher::setInstance(std::unique_ptr<UrlLauncher>(launcher = new RecordingUrlLauncher));
  }
  void TearDown() override { UrlLauncher::setInstance(nullptr); }
  // Waits until the first load is over, so the tests start with filled fields and a page that is
  // not busy.
  std::unique_ptr<LocalAiSettingsPage> open() {
    auto page = std::make_unique<LocalAiSettingsPage>();
    page->resize(700, 1400);
    page->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->controller().busy(); }, 3000));
    return page;
  }
  RecordingUrlLauncher* launcher = nullptr;
};

TEST_F(LocalAiSettingsTest, SavingAndClearingTheToken) {
  auto page = open();
  // Attached after the first load, so only the messages of this test are counted.
  QSignalSpy said(&page->controller(), &LocalAiSettingsController::message);
  auto* field = child<QLineEdit>(page.get(), "local-ai-token-field");
  auto* save = child<HalvixButton>(page.get(), "local-ai-token-save");
  auto* clear = child<HalvixButton>(page.get(), "local-ai-token-clear");
  // Only the start is compared, since the label may go on with further words.
  EXPECT_TRUE(labelText(page.get(), "local-ai-token-status").startsWith("No token set."));
  EXPECT_TRUE(clear->isDisabled());
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  QTest::mouseClick(child(page.get(), "local-ai-token-obscure"), Qt::LeftButton);
  EXPECT_EQ(field->echoMode(), QLineEdit::Normal);

  field->setText("   ");
  QTest::mouseClick(save, Qt::LeftButton);
  QTest::qWait(20);
  // A blank entry is neither stored nor answered with a message, so the next message is still the
  // first one.
  EXPECT_EQ(said.count(), 0) << "blank: nothing";

  field->setText(" hf_mine ");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return said.count() == 1; }, 3000));
  EXPECT_EQ(said.last().at(0).toString(), "Token saved on this device.");
  EXPECT_EQ(store->contents().value(HfTokenStorage::storageKey), "hf_mine");
  // After saving, the token is not shown again; the placeholder merely says that one is there.
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(field->placeholderText(), "•••• already set ••••");
  EXPECT_TRUE(labelText(page.get(), "local-ai-token-status").startsWith("A device override is saved."));
  EXPECT_FALSE(clear->isDisabled());

  // Gives the page something to fall back on, so clearing the override leaves a token in use and
  // says so. Without it the message would be "Token cleared.", as further down.
  HfTokenStorage::setRemoteDefault("hf_backend");
  QTest::mouseClick(clear, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return said.count() == 2; }, 3000));
  EXPECT_EQ(said.last().at(0).toString(), "Override cleared. Falling back to build-time token.");
  EXPECT_TRUE(labelText(page.get(), "local-ai-token-status").startsWith("Using the token built into this app"));

  HfTokenStorage::setRemoteDefault("");
  // Called on the controller and not through the button, as by now there is no override left to
  // clear.
  ASSERT_TRUE(runTask(page->controller().clearToken()));
  EXPECT_EQ(said.last().at(0).toString(), "Token cleared.");
  EXPECT_TRUE(labelText(page.get(), "local-ai-token-status").startsWith("No token set."));

  QTest::mouseClick(child(page.get(), "local-ai-token-get"), Qt::LeftButton);
  EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://huggingface.co/settings/tokens")});
}

TEST_F(LocalAiSettingsTest, TheCatalogueAddressIsHttpsOrNothing) {
  // Stored before the page is opened, because the field is filled during the first load.
  Preferences::instance().setString("local_ai_remote_catalog_url", "https://old.example/local_ai/catalog.json");
  auto page = open();
  QSignalSpy said(&page->controller(), &LocalAiSettingsController::message);
  auto* url = child<QLineEdit>(page.get(), "local-ai-catalog-url");
  auto* save = child<HalvixButton>(page.get(), "local-ai-catalog-save");
  EXPECT_EQ(url->text(), "https://old.example/local_ai/catalog.json");
  (void)page->scope().catalogue();
  // The catalogue has to be there first. Otherwise its absence at the end would say nothing about
  // the saving.
  ASSERT_TRUE(page->scope().hasCatalogue());

  url->setText("http://plain.example/catalog.json");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return said.count() == 1; }, 3000));
  EXPECT_EQ(said.last().at(0).toString(), "The catalog address must start with https://");
  // A refused address changes nothing: the old one stays stored and the loaded catalogue stays in
  // use.
  EXPECT_EQ(Preferences::instance().getString("local_ai_remote_catalog_url"), "https://old.example/local_ai/catalog.json");
  EXPECT_TRUE(page->scope().hasCatalogue());

  url->setText("  ");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return said.count() == 2; }, 3000));
  EXPECT_EQ(said.last().at(0).toString(), "Remote catalog URL saved.");
  // A blank is a valid choice that removes the setting, though the message is the same as for a
  // saved address.
  EXPECT_FALSE(Preferences::instance().contains("local_ai_remote_catalog_url"));
  EXPECT_FALSE(page->scope().hasCatalogue()) << "the catalogue is loaded again on its next read";
}

TEST_F(LocalAiSettingsTest, AFailingStoreNeverLeavesThePageBusy) {
  store->failOn(FakeSecureStore::Op::read);
  // Not opened through open(), because the spy must be attached before the page is shown to catch
  // the message of the first load.
  auto page = std::make_unique<LocalAiSettingsPage>();
  QSignalSpy said(&page->controller(), &LocalAiSettingsController::message);
  page->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->controller().busy(); }, 3000));
  ASSERT_EQ(said.count(), 1);
  EXPECT_EQ(said.last().at(0).toString(), "The setting could not be read or saved on this device. Try again.");

  store->clearFaults();
  store->failOn(FakeSecureStore::Op::write);
  // The failure comes back as false and not as an exception, so the caller has no need to catch
  // it.
  EXPECT_FALSE(runTask(page->controller().saveToken("hf_x")).value());
  EXPECT_FALSE(page->controller().busy());
  store->failOn(FakeSecureStore::Op::remove);
  // This tells only that the call ended. Whether it failed is seen in the number of messages
  // below.
  ASSERT_TRUE(runTask(page->controller().clearToken()));
  EXPECT_FALSE(page->controller().busy());
  // One each for the failed load, the failed save and the failed clear.
  EXPECT_EQ(said.count(), 3);
  EXPECT_TRUE(child(page.get(), "local-ai-token-card")->isVisible());
}

TEST_F(LocalAiSettingsTest, DefaultPromptsSaveTrimmedAndReset) {
  Preferences::instance().setString("local_ai_default_prompt_promptLab", "Stored.");
  auto page = open();
  auto* row = child<DefaultPromptRow>(page.get(), "default_prompt_promptLab");
  ASSERT_TRUE(row);
  // Each row loads its own prompt, so the page being idle does not mean that the row is filled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->isLoaded(); }, 3000));
  EXPECT_EQ(row->field()->toPlainText(), "Stored.");
  row->field()->setPlainText("  Answer in French.  ");
  QTest::mouseClick(child<HalvixButton>(row, "default-prompt-save"), Qt::LeftButton);
  // Waits for the stored text itself, already without its outer blanks.
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return Preferences::instance().getString("local_ai_default_prompt_promptLab") == "Answer in French."; }, 3000));
  QTest::mouseClick(child<HalvixButton>(row, "default-prompt-reset"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->field()->toPlainText().isEmpty(); }, 3000));
  // Resetting removes the key rather than storing empty text.
  EXPECT_FALSE(Preferences::instance().contains("local_ai_default_prompt_promptLab"));
  EXPECT_EQ(page->findChildren<DefaultPromptRow*>().size(), 5);
}

TEST_F(LocalAiSettingsTest, Pictures) {
  LookShots shots(clock);
  // The page is handed over as a function that makes it, not as a finished widget. This picture
  // comes before the switch is turned on, because the prompt is shown only while it is off.
  shots.take("local_ai_setup", "edge_ai_prompt", [] { return new EdgeAiScreen; }, QSize(900, 760),
             {.parts = {"halvix-app-bar-title", "edge-ai-card", "edge-ai-heading", "edge-ai-enable"}});
  ASSERT_TRUE(runTask(OnDeviceAiGate::setEnabled(true)));
  // The cards' names and lines are the same English in every language.
  Shows home{.parts = {"local-ai-home-settings", "use-case-card-chat", "use-case-card-promptLab", "use-case-card-objectDetection"}};
  // Texts the picture check should accept as they are in any language; they are taken from the use
  // cases so a new card needs no change here.
  for (const UseCaseDef& useCase : homeUseCases()) home.ownTexts << useCase.title << useCase.subtitle;
  shots.take("local_ai_setup", "home", [] { return new LocalAiHomePage; }, QSize(1000, 700), home);
  shots.take("local_ai_setup", "settings", [] { return new LocalAiSettingsPage; }, QSize(760, 1500),
             {.parts = {"local-ai-token-status", "local-ai-token-field", "local-ai-token-save", "local-ai-token-get",
                        "local-ai-catalog-url", "default_prompt_chat"},
              .ownTexts = {"hf_xxxxxxxxxxxxxxxxxxxx"}});
  // 1.5 of 16 GiB free puts the chip under pressure. Set only now, so the home page's picture is
  // taken with the calm reading from SetUp.
  ramScript->readings = {{16 * kGiB, 1536 * kMiB}};
  // Chip and bar are put together in one frame. The layout gives them the frame as parent, so
  // deleting the frame deletes them too, and the stretch at the end keeps both at the top at their
  // own height.
  shots.take("local_ai_setup", "memory_chip_pressure", [] {
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(new DeviceMemoryChip(false));
    layout->addWidget(new ActiveModelBar(googleEntry(), {}, false));
    layout->addStretch(1);
    return frame;
  }, QSize(420, 240), {.parts = {"device-memory-chip-title", "device-memory-chip-bar", "device-memory-chip-warning",
                                 "active-model-bar-name", "active-model-bar-chevron"},
                       .ownTexts = {"Gemma 3 1B IT", "google"}});
}

}  // namespace localai
