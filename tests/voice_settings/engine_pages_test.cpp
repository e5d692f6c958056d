// The speech engine order page and one engine's page: which engines are
// listed and how, what a move stores, how the language options match a
// stored language, and the live test on its own engine.

#include "voice_settings_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"
#include "features/settings/presentation/voice/stt_engine_detail_screen.h"
#include "features/settings/presentation/voice/voice_page.h"
#include "features/settings/presentation/voice/voice_engine_priority_screen.h"
#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "l10n/keys/settings.h"
#include "support/fake_whisper_cli.h"
#include "support/run_task.h"

#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>

namespace {

// Lists the rows' object names from top to bottom, so one comparison checks both which engines are
// shown and in what order.
QStringList engineRows(VoiceEnginePriorityScreen* page) {
  QStringList out;
  for (int i = 0; i < page->list()->count(); ++i) out << page->list()->rowWidget(i)->objectName();
  return out;
}

// Reads the preference directly instead of asking the page, so a test can tell what was stored
// from what is merely shown.
std::optional<QStringList> storedEngineOrder() {
  return Preferences::instance().getStringList(VoiceSttService::priorityPreference);
}

}  // namespace

// Opens the two pages in a finished state and holds the script that stands behind the engine
// page's test. A test sets the script's answers before it presses Test, and reads its counters
// afterwards.
class EnginePagesTest : public VoiceSettingsWorld {
protected:
  // Builds a new page on each call, so the page reads the sign-in state and the stored order as
  // they are at that moment. It returns null when the page does not open or does not finish
  // loading, which is why callers assert the pointer before they use it.
  VoiceEnginePriorityScreen* openOrder() {
    auto* page = openPage<VoiceEnginePriorityScreen>([] { return new VoiceEnginePriorityScreen; });
    if (!page || !drive([page] { return !page->loading(); })) return nullptr;
    settle();
    return page;
  }
  // The page gets a builder made from the shared script, so pressing Test runs a scripted engine
  // whichever kind is asked for. The builder is copied into the page factory and does not depend
  // on this call's locals. As with the order page, null means that it did not open or load.
  SttEngineDetailScreen* openEngine(SttEngineKind kind) {
    const auto build = scriptedRecognisers(script);
    auto* page = openPage<SttEngineDetailScreen>([kind, build] { return new SttEngineDetailScreen(kind, build); });
    if (!page || !drive([page] { return !page->loading(); })) return nullptr;
    settle();
    return page;
  }
  // Settles after the click, so on return the test has already reached listening or its failure
  // and the caller can check the page at once.
  void pressTest(SttEngineDetailScreen* page) {
    click(find(page, "stt-detail-test"));
    settle();
  }
  // Shared with the builder, so a change made here after the page is open, such as clearing a
  // message between two tests, reaches the next engine too.
  std::shared_ptr<SttEngineScript> script = std::make_shared<SttEngineScript>();
};

TEST_F(EnginePagesTest, TheListShowsTheAvailableEnginesForTheSignInState) {
  VoiceEnginePriorityScreen* page = openOrder();
  ASSERT_TRUE(page);
  // Signed out and with no stored order, the cloud engine has no row at all. A stored order that
  // names it gives a different result, checked in the next test.
  EXPECT_EQ(engineRows(page), (QStringList{"stt_system", "stt_whisperCli"}));
  EXPECT_EQ(textsOf(page->list()->rowWidget(0), "voice-engine-title"), QStringList{"System (built-in)"});

  signIn();
  // The page is opened again after signing in, so this checks what a fresh load lists and not
  // whether an open page updates itself.
  page = openOrder();
  ASSERT_TRUE(page);
  EXPECT_EQ(engineRows(page), (QStringList{"stt_system", "stt_whisperCli", "stt_backendCloud"}));
}

TEST_F(EnginePagesTest, AStoredUnavailableEngineIsShownWithItsReasonInTheErrorColour) {
  // The stored order names the cloud engine first while nobody is signed in, and leaves out
  // whisperCli. The page should keep the stored places, show the cloud engine although it can't be
  // used, and add the missing engine at the end.
  ASSERT_TRUE(Preferences::instance().setStringList(VoiceSttService::priorityPreference, {"backendCloud", "system"}));
  VoiceEnginePriorityScreen* page = openOrder();
  ASSERT_TRUE(page);
  EXPECT_EQ(engineRows(page), (QStringList{"stt_backendCloud", "stt_system", "stt_whisperCli"}));
  QLabel* cloud = find<QLabel>(page->list()->rowWidget(0), "voice-engine-subtitle");
  ASSERT_TRUE(cloud);
  EXPECT_TRUE(cloud->text().contains("Sign in to your Halvix account")) << cloud->text().toStdString();
  QLabel* system = find<QLabel>(page->list()->rowWidget(1), "voice-engine-subtitle");
  // The two colours are compared with each other and not with a fixed value, so the check does not
  // depend on the theme's exact shades.
  EXPECT_NE(cloud->palette().color(QPalette::WindowText), system->palette().color(QPalette::WindowText));
}

// A subtitle is drawn from its first line, at most three lines of it, the
// third cut with an ellipsis; the label keeps its whole text.
TEST_F(EnginePagesTest, AnEnginesSubtitleShowsItsFirstThreeLines) {
  VoiceEnginePriorityScreen* page = openOrder();
  ASSERT_TRUE(page);
  QLabel* system = find<QLabel>(page->list()->rowWidget(0), "voice-engine-subtitle");
  ASSERT_TRUE(system);
  EXPECT_TRUE(system->text().endsWith("its quality is basic.")) << "the whole text is kept";
  EXPECT_TRUE(system->alignment() & Qt::AlignTop) << "its first line at the top of its box";
  const QFont font = system->font();
  const int lineSpacing = QFontMetrics(font).lineSpacing();
  // Three line spacings is the cap on the label's box, with two pixels of slack. With a spacing of
  // 16, for example, up to 50 pixels would pass.
  EXPECT_LE(system->maximumHeight(), lineSpacing * 3 + 2);

  const int width = 300;
  // Sixty words of four letters and a space make 299 characters once the last space is trimmed.
  // They hold no line break, so any lines after the first come from wrapping at the width and not
  // from the text.
  const QString longText = "Languages installed here\n" + QString("word ").repeated(60).trimmed();
  // In each case, cut tells whether the text is too long for three lines. Uncut texts must come
  // back unchanged, and cut ones must pass the three checks at the end of the loop.
  struct Case {
    const char* what;
    QString text;
    bool cut;
  };
  const Case cases[] = {
      {"a short text is drawn whole", "All languages (auto-detect)\nSame Whisper accuracy.", false},
      {"three short lines are drawn whole", "one\ntwo\nthree", false},
      {"a fourth line is left out", "one\ntwo\nthree\nfour", true},
      {"a long text is cut on its third line", longText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same font, width and line limit are used here and in the measurement below. If they
    // differed, the height check would say nothing about this cut.
    const QString shown = voice_page::clampedText(c.text, font, width, 3);
    if (!c.cut) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    // The character is the single ellipsis, not three full stops, so chopping one character below
    // removes it whole.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Drops the ellipsis and keeps the first two lines, which must open the original text. If the
    // fourth case line gives "one", "two" and "three…", the part compared is "one" and "two". The
    // third line is left out of the comparison because that is where the cut falls.
    EXPECT_TRUE(c.text.startsWith(shown.chopped(1).section(u'\n', 0, 1))) << "from its start";
    // A real label with word wrap measures the result, so lines made by wrapping count as well as
    // those made by line breaks.
    QLabel drawn(shown);
    drawn.setFont(font);
    drawn.setWordWrap(true);
    EXPECT_LE(drawn.heightForWidth(width), lineSpacing * 3 + 2) << "three lines at most";
  }
}

TEST_F(EnginePagesTest, AMoveStoresTheShownOrderAndDropsHiddenEngines) {
  // Five entries, of which two can be shown: whisper appears twice and windowsUwp once, and none
  // of these three gets a row. The two that remain keep their stored order, whisperCli before
  // system.
  ASSERT_TRUE(Preferences::instance().setStringList(VoiceSttService::priorityPreference,
                                                    {"whisper", "whisperCli", "windowsUwp", "system", "whisper"}));
  VoiceEnginePriorityScreen* page = openOrder();
  ASSERT_TRUE(page);
  EXPECT_EQ(engineRows(page), (QStringList{"stt_whisperCli", "stt_system"}));
  // The count still includes the duplicate and the entries without a row, so loading the page does
  // not tidy the stored list.
  EXPECT_EQ(storedEngineOrder()->size(), 5) << "nothing is stored before a move";
  // Dragged to below the last row: the list reports slot 2, the engine's
  // position after the move is 1.
  emit page->list()->reorderRequested(0, 2);
  settle();
  EXPECT_EQ(engineRows(page), (QStringList{"stt_system", "stt_whisperCli"}));
  // The stored list is now exactly the rows shown. The three entries without a row are gone, so a
  // move is the point at which they are lost.
  EXPECT_EQ(storedEngineOrder(), (QStringList{"system", "whisperCli"}));
}

TEST_F(EnginePagesTest, TheListeningLineNamesTheStoredLanguage) {
  // The spaces around the tag are deliberate input: the page must trim them before it uses the tag
  // as an id or looks up its name.
  ASSERT_TRUE(Preferences::instance().setString(VoiceSttService::localePreference, " fa-IR "));
  VoiceEnginePriorityScreen* page = openOrder();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->localeId(), "fa-IR");
  const QStringList lines = textsOf(page, "voice-engine-listening-text");
  // This has to be an ASSERT, because lines[0] below would be out of range on an empty list.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(sttLanguageDisplayName("fa-IR") + " (fa-IR)")) << lines[0].toStdString();
}

// Needs no fixture: both functions are static and take the stored language as an argument, so
// neither a page nor a preference is involved.
TEST(SttLanguageOptions, AStoredLanguageSelectsItsBuiltInOptionOrAddsItsOwn) {
  // For a stored language this holds the option that should be selected, the length of the list
  // and the id at its head. The last two show whether an extra option was added.
  struct Case {
    std::optional<QString> stored;
    std::optional<QString> selected;
    int count;
    QString first;
  };
  // A match needs the language but not the region: fa finds fa-IR, and pt-PT settles for pt-BR. No
  // built-in option speaks sw, so sw-KE is put in front of the 18, which makes 19. With nothing
  // stored, nothing is selected and the list stays as it is.
  const Case cases[] = {
      {QStringLiteral("fa"), QStringLiteral("fa-IR"), 18, "en-US"},
      {QStringLiteral("pt-PT"), QStringLiteral("pt-BR"), 18, "en-US"},
      {QStringLiteral("en-GB"), QStringLiteral("en-US"), 18, "en-US"},
      {QStringLiteral("sw-KE"), QStringLiteral("sw-KE"), 19, "sw-KE"},
      {std::nullopt, std::nullopt, 18, "en-US"},
  };
  for (const Case& c : cases) {
    // The options are built from the stored language first and then matched against that same
    // list. For sw-KE the match depends on this order, since the option it finds is the one just
    // added.
    const QList<SttLanguageOption> options = SttEngineDetailScreen::languageOptions(c.stored);
    const std::string label = c.stored.value_or("none").toStdString();
    EXPECT_EQ(options.size(), c.count) << label;
    EXPECT_EQ(options.first().id, c.first) << label;
    EXPECT_EQ(SttEngineDetailScreen::matchOption(c.stored, options), c.selected) << label;
  }
  // The added option takes its name from the language alone, sw, and not from the full tag sw-KE.
  EXPECT_EQ(SttEngineDetailScreen::languageOptions(QStringLiteral("sw-KE")).first().name, sttLanguageDisplayName("sw"));
}

TEST_F(EnginePagesTest, TheSignedOutCloudEngineCanBeViewedButNotTestedOrMadeDefault) {
  SttEngineDetailScreen* page = openEngine(SttEngineKind::backendCloud);
  ASSERT_TRUE(page);
  // The status texts are joined before the search, so the check does not depend on how many labels
  // carry them.
  EXPECT_TRUE(textsOf(page, "stt-detail-status").join("").contains("Sign in"));
  auto* test = find<HalvixButton>(page, "stt-detail-test");
  ASSERT_TRUE(test);
  EXPECT_FALSE(test->isEnabled());
  // The two controls behave differently: Test stays visible but disabled, while the button for the
  // default is not there at all.
  EXPECT_FALSE(find(page, "stt-detail-set-default"));
}

TEST_F(EnginePagesTest, SetDefaultPutsTheEngineFirstAndTheOrderPageShowsIt) {
  SttEngineDetailScreen* page = openEngine(SttEngineKind::whisperCli);
  ASSERT_TRUE(page);
  // With nothing stored the system engine is the default, so whisperCli starts out as an engine
  // that can still be promoted.
  EXPECT_EQ(page->defaultKind(), SttEngineKind::system);
  click(find(page, "stt-detail-set-default"));
  settle();
  EXPECT_EQ(page->defaultKind(), SttEngineKind::whisperCli);
  EXPECT_FALSE(find(page, "stt-detail-set-default"));
  // The chosen engine moves to the front and the former first one stays behind it, so system
  // remains in the stored order.
  EXPECT_EQ(storedEngineOrder(), (QStringList{"whisperCli", "system"}));
  // The choice is stored in two places, the order and this single-engine preference. Both must
  // change together, or their readers would disagree about the default.
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::enginePreference), "whisperCli");
  EXPECT_EQ(snacks.lastText(), AppLocalizations::of(page).text(tx::settingsSttDefaultEngineSet, QStringLiteral("Whisper (downloadable)")));
}

TEST_F(EnginePagesTest, ANeverReadyEngineShowsItsOwnMessageElseTheGenericOne) {
  // Set before the page is opened, so the engine built when Test is pressed finds it.
  script->ready = false;
  script->notReadyMessage = QStringLiteral("Whisper CLI is not configured yet.");
  SttEngineDetailScreen* page = openEngine(SttEngineKind::system);
  ASSERT_TRUE(page);
  pressTest(page);
  EXPECT_EQ(page->testError(), script->notReadyMessage);
  EXPECT_EQ(textsOf(page, "stt-detail-test-error"), QStringList{script->notReadyMessage});
  // The failure comes before listening: an engine that does not become ready is not asked to
  // listen.
  EXPECT_EQ(script->listens, 0);
  EXPECT_TRUE(find<HalvixButton>(page, "stt-detail-test")->isEnabled()) << "Test can be pressed again";

  // Without a message of its own, the engine leaves the page to supply the generic text. The same
  // page is used again, which also shows that a failed test can be repeated.
  script->notReadyMessage.clear();
  pressTest(page);
  EXPECT_EQ(page->testError(), AppLocalizations::of(page).text(tx::settingsSttEngineCouldNotStart));
  // One and not two: the second test's engine is still held by the page at this point.
  EXPECT_EQ(script->disposed, 1) << "the first test's engine went when the second began";
}

TEST_F(EnginePagesTest, PartialsThenStopThenTheFinalTranscriptStillArrives) {
  // The scripted engine delivers this text when it is asked to finish, which is what Stop should
  // do.
  script->finalOnFinish = QStringLiteral("hello world");
  SttEngineDetailScreen* page = openEngine(SttEngineKind::system);
  ASSERT_TRUE(page);
  pressTest(page);
  ASSERT_TRUE(page->listening());
  // The whole list is compared, so this also proves that the engine was asked to listen once, in
  // the page's selected language.
  EXPECT_EQ(script->locales, QStringList{page->selectedLocale().value_or(QString())});
  EXPECT_TRUE(find(page, "stt-detail-stop"));
  // A partial result is shown while listening goes on. The final text later replaces it and is not
  // appended: the transcript goes from "hello" to "hello world".
  script->partial(QStringLiteral("hello"));
  settle();
  EXPECT_EQ(textsOf(page, "stt-detail-transcript"), QStringList{QStringLiteral("“hello”")});
  click(find(page, "stt-detail-stop"));
  settle();
  EXPECT_FALSE(page->listening());
  // Stop goes through finish and not cancel. A cancelled engine would have no reason to deliver
  // its last words, and the page would be left with the partial.
  EXPECT_EQ(script->finishes, 1);
  EXPECT_EQ(page->transcript(), "hello world");
  EXPECT_TRUE(page->hasTestEngine()) << "stopping keeps the engine";
  EXPECT_EQ(script->cancels, 0);

  leavePage();
  // The engine that Stop had kept is released here: it is cancelled once and disposed once, so
  // leaving the page does not leak it or end it twice.
  EXPECT_EQ(script->cancels, 1) << "leaving cancels the test engine";
  EXPECT_EQ(script->disposed, 1);
}

TEST_F(EnginePagesTest, AMessageAfterReadinessEndsListeningAndIsShown) {
  SttEngineDetailScreen* page = openEngine(SttEngineKind::whisperCli);
  ASSERT_TRUE(page);
  pressTest(page);
  ASSERT_TRUE(page->listening());
  // The engine has already become ready and is listening, so this takes another path than an
  // engine that is never ready. The page must leave the listening state by itself, without a press
  // on Stop.
  script->fail(QStringLiteral("The recording could not start."));
  settle();
  EXPECT_FALSE(page->listening());
  EXPECT_EQ(textsOf(page, "stt-detail-test-error"), QStringList{"The recording could not start."});
  // The general help appears beside the engine's own message, not in place of it.
  EXPECT_EQ(textsOf(page, "stt-detail-test-help"), QStringList{AppLocalizations::of(page).text(tx::settingsSttTestHelp)});
  EXPECT_TRUE(find(page, "stt-detail-test"));
}

TEST_F(EnginePagesTest, AFailureToStartListeningIsATestFailure) {
  // Here the listen call itself throws, after the engine has become ready.
  script->throwOnListen = true;
  SttEngineDetailScreen* page = openEngine(SttEngineKind::system);
  ASSERT_TRUE(page);
  pressTest(page);
  EXPECT_FALSE(page->listening());
  // The exception's text is placed inside the page's own failure message, so the user sees the
  // cause and no exception leaves the page.
  EXPECT_EQ(page->testError(), AppLocalizations::of(page).text(tx::settingsSttTestFailed, "the microphone is busy"));
}

// Whisper's command-line engine is ready only with its program and a model:
// the page says which is missing, its program step keeps a whisper-cli that
// runs and refuses a file that does not, and the model is what remains.
TEST_F(EnginePagesTest, WhisperIsReadyOnlyOnceAChosenProgramRunsAndAModelIsHere) {
  QTemporaryDir own;
  const QString program = own.filePath("whisper-cli");
  {
    // The inner block closes the file before the page runs it. Linux refuses to execute a file
    // that is still open for writing.
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(FakeWhisperCli::kScriptHead) + FakeWhisperCli::kHelpLines + FakeWhisperCli::kScriptTail);
    // The owner's execute right is needed because the page really starts this file as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Plain text without an execute right, so trying to run it fails.
  const QString notAProgram = own.filePath("notes.txt");
  {
    QFile file(notAProgram);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program\n");
  }
  // What the chooser returns on its next call; no value stands for a cancelled dialog. It is
  // captured by reference, so a new answer set between two presses takes effect.
  std::optional<QString> answer;
  int asked = 0;
  // Replaces the file dialog for the whole class, not for one page, and refers to locals of this
  // test.
  SttEngineDetailScreen::setProgramChooser([&](QWidget*) -> QCoro::Task<std::optional<QString>> {
    ++asked;
    co_return answer;
  });
  // value(0) gives an empty string when there is no status label, so a missing label fails the
  // comparison instead of reading past the list.
  const auto status = [](SttEngineDetailScreen* page) { return textsOf(page, "stt-detail-status").value(0); };
  // Presses the button and waits until it no longer shows that it is busy, since the chosen file
  // is tried in a real process. The button is looked up again on each check, so no pointer to it
  // is held while the page may change.
  const auto choose = [&](SttEngineDetailScreen* page) {
    click(find(page, "stt-detail-choose-program"));
    (void)drive([&] { return !find<HalvixButton>(page, "stt-detail-choose-program")->isLoading(); }, 10000);
    settle();
  };

  SttEngineDetailScreen* page = openEngine(SttEngineKind::whisperCli);
  ASSERT_TRUE(page);
  const AppLocalizations& t = AppLocalizations::of(page);
  EXPECT_FALSE(page->ready());
  EXPECT_EQ(status(page), t.text(tx::settingsWhisperNeedsProgram));
  EXPECT_EQ(textsOf(page, "stt-detail-program-path"), QStringList{t.text(tx::settingsWhisperNoProgram)});

  // Cancelled: nothing is asked of the program, nothing changes.
  choose(page);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Preferences::instance().getString(WhisperCliSetup::binPathPreference).has_value());

  // A file that does not run is refused and named.
  answer = notAProgram;
  choose(page);
  // The refused path is part of the message, and the status below still asks for a program: a
  // refused file does not count as a choice.
  EXPECT_EQ(textsOf(page, "stt-detail-program-error"), QStringList{t.text(tx::settingsWhisperProgramRefused, notAProgram)});
  EXPECT_EQ(status(page), t.text(tx::settingsWhisperNeedsProgram));

  // whisper-cli that answers is kept; the model is what remains.
  answer = program;
  choose(page);
  EXPECT_TRUE(textsOf(page, "stt-detail-program-error").isEmpty());
  EXPECT_EQ(textsOf(page, "stt-detail-program-path"), QStringList{program});
  // The status now names the other missing part. A program alone does not make the engine ready.
  EXPECT_EQ(status(page), t.text(tx::settingsWhisperNeedsModel));
  EXPECT_FALSE(page->ready());

  QFile model(own.filePath("ggml-base.en.bin"));
  ASSERT_TRUE(model.open(QIODevice::WriteOnly));
  // One byte above the minimum is enough. Resizing gives the file its length without a real model
  // in it, so readiness here rests on size and not on content.
  ASSERT_TRUE(model.resize(WhisperCliSetup::kMinModelBytes + 1));
  model.close();
  ASSERT_TRUE(runTask(WhisperCliSetup::setModelPath(model.fileName())));
  // The model was stored through the setup class and not through the open page, so a new page is
  // opened to read it.
  SttEngineDetailScreen* again = openEngine(SttEngineKind::whisperCli);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ready());
  EXPECT_EQ(status(again), t.text(tx::settingsSttReadyOnDevice));
  // Takes the chooser back while the locals it refers to still exist; a later call through it
  // would use dead references.
  SttEngineDetailScreen::setProgramChooser({});
}
