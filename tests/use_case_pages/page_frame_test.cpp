// The frame the use-case pages share, and the language-model pages on it:
// titles, colours, slots and failure snacks per page; the engine that this
// build lacks; overlapping choices; the chat's composer and conversation;
// the scribe's clock and banner; the prompt lab's output.

#include "use_case_pages/use_case_support.h"

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "features/local_ai/presentation/use_cases/ask_image/ask_image_page.h"
#include "features/local_ai/presentation/use_cases/audio_scribe/audio_scribe_page.h"
#include "features/local_ai/presentation/use_cases/chat/chat_input.h"
#include "features/local_ai/presentation/use_cases/chat/chat_messages_view.h"
#include "features/local_ai/presentation/use_cases/chat/chat_page.h"
#include "features/local_ai/presentation/use_cases/prompt_lab/prompt_lab_page.h"
#include "features/local_ai/presentation/use_cases/stt/stt_page.h"
#include "features/local_ai/presentation/use_cases/tts/tts_page.h"
#include "core/services/voice/voice_recorder_service.h"
#include "features/local_ai/services/model_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

#include <functional>
#include <memory>

namespace localai {
namespace {

using PageMaker = std::function<UseCasePageFrame*(LocalChatController::Opener)>;

// What one page is expected to show, with the function that builds it, so that a single test body
// can run over all the pages. The slot is also the end of the preference key under which the page
// stores its chosen model, and snackMs is how long its failure message stays.
struct PageCase {
  const char* name;
  PageMaker make;
  const char* title;
  QColor color;
  const char* slot;
  qint64 snackMs;
};

// Each maker returns a new page without a parent, so the caller must own it. The two speech pages
// ignore the opener because they take none. The audio scribe is the one whose failure message
// lasts 6000 ms instead of 8000.
const PageCase kPages[] = {
    {"chat", [](auto o) { return new ChatPage(nullptr, o); }, "AI Chat", QColor(0x0E, 0x4A, 0xC0), "chat", 8000},
    {"ask image", [](auto o) { return new AskImagePage(nullptr, o); }, "Ask Image", QColor(0x0E, 0x4A, 0xC0), "ask_image", 8000},
    {"audio scribe", [](auto o) { return new AudioScribePage(nullptr, o); }, "Audio Scribe", QColor(0x7A, 0x0C, 0x23), "audio_scribe",
     6000},
    {"prompt lab", [](auto o) { return new PromptLabPage(nullptr, o); }, "Prompt Lab", QColor(0x0E, 0x4A, 0xC0), "prompt_lab", 8000},
    {"stt", [](auto) { return new SttPage(); }, "Speech to Text", QColor(0x8E, 0x44, 0xAD), "stt", 8000},
    {"tts", [](auto) { return new TtsPage(); }, "Text to Speech", QColor(0xE6, 0x7E, 0x22), "tts", 8000},
};

class PageFrameTest : public UseCasePageTest {};

TEST_F(PageFrameTest, EveryPageHasItsTitleColourSlotAndSnackAndOpensOnItsModelList) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.name);
    // Owned by the loop, so one page is gone before the next is built.
    std::unique_ptr<UseCasePageFrame> page(c.make(loads()));
    page->show();
    settle();
    EXPECT_EQ(named<QLabel>(*page, "halvix-app-bar-title")->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(named<QLabel>(*page, "halvix-app-bar-title")->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(page->traits().color, c.color);
    // Checked on its own so that a see-through accent colour is caught with a clear message.
    EXPECT_EQ(page->traits().color.alpha(), 255);
    EXPECT_EQ(page->traits().slotKey(), QString::fromLatin1(c.slot));
    EXPECT_EQ(page->traits().failureSnack.count(), c.snackMs);
    EXPECT_EQ(named(*page, "use-case-divider")->height(), 1);
    EXPECT_TRUE(shows(*page, "use-case-model-bar"));
    EXPECT_TRUE(shows(*page, "use-case-model-list"));
    EXPECT_FALSE(page->isBusy());
  }
}

TEST_F(PageFrameTest, AnOnDeviceModelSaysItIsNotHereAndLeadsOnOnEveryLanguageModelPage) {
  // One entry with all four language tasks and three kinds of input, so the same model is listed
  // on each page the loop visits.
  const ModelEntry lm = pageModel("lm-1", {ModelTask::chat, ModelTask::askImage, ModelTask::audioScribe, ModelTask::promptLab},
                                  {ModelModality::text, ModelModality::image, ModelModality::audio});
  addUserModels({lm});
  for (const PageCase& c : kPages) {
    // The speech pages are left out because they are not language-model pages. The static_cast to
    // LanguageModelPage near the end of the loop is valid only thanks to this line.
    if (QString::fromLatin1(c.slot) == "stt" || QString::fromLatin1(c.slot) == "tts") continue;
    SCOPED_TRACE(c.name);
    // The presenter outlives the pages in this loop, so messages from the page before must go or
    // the emptiness check below would fail.
    presenter.shown.clear();
    // An empty opener, where other tests pass loads(). The page is left to its own way of opening
    // a model, which is what reports that the model cannot run here.
    std::unique_ptr<UseCasePageFrame> page(c.make({}));
    page->show();
    settle();
    // The row says so before anyone tries: no Download, no Retry, and the
    // local engines and the cloud AI as the ways on.
    auto* row = named(*page, "model-row-lm-1");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(driveUntil(clock, [&] { return row->findChild<QWidget*>("model-row-not-here") != nullptr; }));
    EXPECT_EQ(row->findChild<QLabel*>("model-row-not-here-title")->text(), "Not available on this computer");
    for (const char* absent : {"model-row-download", "model-row-retry", "model-row-use", "model-row-error"})
      EXPECT_EQ(row->findChild<QWidget*>(absent), nullptr) << absent;
    EXPECT_EQ(row->findChild<HalvixButton*>("model-row-local-engines")->label(), "Local engines");
    EXPECT_EQ(row->findChild<HalvixButton*>("model-row-cloud-ai")->label(), "Cloud AI");
    EXPECT_TRUE(presenter.shown.empty());
    // A model chosen all the same (a saved choice) ends in the page's snack,
    // in words, without the failure's class.
    page->choose(lm);
    // Checked before any event is processed: the page has to be busy as soon as choose() returns,
    // or a second choice could slip in.
    EXPECT_TRUE(page->isBusy());
    ASSERT_TRUE(driveUntil(clock, [&] { return !presenter.shown.empty(); }));
    settle();
    EXPECT_EQ(presenter.lastText(), QStringLiteral("Could not load Model lm-1\n") + OnDeviceAiUnavailableException::userText());
    EXPECT_FALSE(presenter.lastText().contains("Exception"));
    EXPECT_EQ(presenter.shown.back().duration.count(), c.snackMs);
    EXPECT_FALSE(page->isBusy());
    // The failed attempt leaves no controller behind, and the page returns to its model list.
    EXPECT_EQ(static_cast<LanguageModelPage*>(page.get())->controller(), nullptr);
    EXPECT_TRUE(shows(*page, "use-case-model-list"));
    // The choice is stored although loading failed. For the chat page the key is
    // local_ai_active_model_chat.
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("local_ai_active_model_") + c.slot), std::optional<QString>("lm-1"));
  }
}

TEST_F(PageFrameTest, AChoiceDuringAnActivationIsIgnoredAndNoControllerOutlivesItsUse) {
  ModelEntry slow = pageModel("slow", {ModelTask::chat});
  ModelEntry other = pageModel("other", {ModelTask::chat});
  slow.modelType = other.modelType = CatalogModelType::platform;
  addUserModels({slow, other});
  // Opening a model waits on this, so the test decides when an activation ends. It is shared with
  // the opener because the opener may still be waiting on it.
  auto release = std::make_shared<Completer<bool>>();
  auto opens = std::make_shared<QStringList>();
  ChatPage page(nullptr, [release, opens](ModelEntry e) -> QCoro::Task<> {
    *opens << e.id;
    (void)co_await release->future();
  });
  int made = 0;
  // Shared, and captured by value, because the page is declared earlier and so is destroyed later
  // than this variable. Its last controller reports its end at that point, when a plain local int
  // would already be gone.
  auto alive = std::make_shared<int>(0);
  QObject::connect(&page, &LanguageModelPage::controllerCreated, &page, [&made, alive](LocalChatController* ctrl) {
    ++made;
    ++*alive;
    QObject::connect(ctrl, &QObject::destroyed, [alive] { --*alive; });
  });
  page.show();
  settle();
  ASSERT_TRUE(useRow(page, "slow"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return opens->size() == 1; }, 3000));
  ASSERT_TRUE(useRow(page, "other"));
  // A second way to choose while the first model is still opening. The call completes normally,
  // yet opens stays at one entry and no further controller is made.
  EXPECT_TRUE(runTask(page.activatePicked(QStringLiteral("other"))));
  settle();
  EXPECT_EQ(*opens, QStringList{"slow"});
  EXPECT_EQ(made, 1);
  // Lets the held activation finish; until then the page has no controller to show.
  release->complete(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.controller() != nullptr; }, 3000));
  settle();
  EXPECT_FALSE(page.isBusy());
  EXPECT_TRUE(shows(page, "chat-messages"));
  EXPECT_TRUE(named<QToolButton>(page, "chat-new-chat")->isEnabled());

  // Again with the model that is active: the old controller goes first and
  // the page passes through its model list.
  auto second = std::make_shared<Completer<bool>>();
  *release = *second;
  // The opener now holds a fresh completer, because the used one would let it through at once. The
  // task is kept and not awaited, which leaves the activation halfway for the checks below.
  auto task = page.activate(pageModel("slow", {ModelTask::chat}));
  settle();
  // The chat page gives up its old controller before the new model is ready, so nothing can be
  // sent to a model that is being replaced. The audio scribe does the opposite and keeps the old
  // one.
  EXPECT_EQ(page.controller(), nullptr);
  EXPECT_TRUE(shows(page, "use-case-model-list"));
  // Completes the activation through second, although the opener waits on the copy in release: the
  // copies share one state.
  second->complete(true);
  ASSERT_TRUE(runTask(std::move(task)));
  // Objects given to deleteLater are destroyed only when this event is delivered. Without the call
  // the old controller could still be counted, and alive would be 2.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(*alive, 1);
}

TEST_F(PageFrameTest, AnActivationThatEndsAfterThePageWentDisposesItsControllerAndSaysNothing) {
  // Both endings are tried, since a late success and a late failure leave the page's code by
  // different paths and either could touch a page that is gone.
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds);
    auto release = std::make_shared<Completer<bool>>();
    // A plain pointer, because the test deletes the page itself in the middle of the activation.
    auto* page = new PromptLabPage(nullptr, [release, succeeds](ModelEntry) -> QCoro::Task<> {
      (void)co_await release->future();
      if (!succeeds) throw std::runtime_error("late failure");
    });
    // Turns null when the controller is destroyed, which is how the test sees that it was disposed
    // of without keeping it alive.
    QPointer<LocalChatController> made;
    QObject::connect(page, &LanguageModelPage::controllerCreated, page, [&made](LocalChatController* c) { made = c; });
    page->show();
    auto task = page->activate(pageModel("late", {ModelTask::promptLab}));
    settle();
    ASSERT_TRUE(made);
    // The page goes while the opener is still waiting. Only then is the opener released, so the
    // rest of the activation is sure to run without its page.
    delete page;
    release->complete(true);
    ASSERT_TRUE(runTask(std::move(task)));
    // The controller may be waiting for deferred deletion, so that is carried out before checking
    // that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(made);
    EXPECT_TRUE(presenter.shown.empty());
  }
}

TEST_F(PageFrameTest, AVanishedPickIsRefusedAndNothingIsActivated) {
  ChatPage chat(nullptr, loads());
  SttPage stt;
  TtsPage tts;
  // The chat page reports an unknown id as std::out_of_range. The speech pages are held to a
  // std::logic_error with an exact text, checked below.
  EXPECT_THROW(runTask(chat.activatePicked(QStringLiteral("gone"))), std::out_of_range);
  // The list is typed by the base class because the two pages have different types, from which no
  // common pointer type would be deduced.
  for (UseCasePageFrame* page : std::initializer_list<UseCasePageFrame*>{&stt, &tts}) {
    try {
      runTask(page->activatePicked(QStringLiteral("gone")));
      ADD_FAILURE() << "a vanished id was accepted";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Picked id gone not in catalog");
    }
  }
  // No pick at all is not an error, unlike an unknown id: the call completes and nothing is
  // activated.
  EXPECT_TRUE(runTask(chat.activatePicked(std::nullopt)));
  EXPECT_EQ(chat.controller(), nullptr);
  EXPECT_FALSE(stt.isReady());
}

TEST_F(PageFrameTest, TheComposerSendsOnMainEnterAloneAndTypesEverythingElse) {
  ChatInput input({}, {}, false, true);
  QPlainTextEdit* field = input.field();
  // consumed means that the key sends the message. Where it is false the key is left to the text
  // field, which is why Shift+Enter can start a new line. A held Enter does not send either, so
  // one long press cannot send several times.
  const struct {
    const char* name;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool consumed;
  } cases[] = {
      {"Enter", QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, false, true},
      {"Shift+Enter", QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, false, false},
      {"keypad Enter", QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, false, false},
      {"repeat", QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true, false},
      {"key up", QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, false, false},
      {"a letter", QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QKeyEvent event(c.type, c.key, c.modifiers, QString(), c.autoRepeat);
    EXPECT_EQ(ChatInput::isSendKey(event), c.consumed);
  }
  // The events carry a carriage return as their text, as a real Enter key does. An Enter that got
  // past the composer would therefore change the field, and the empty text below shows that it did
  // not.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent shiftEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
  QApplication::sendEvent(field, &enter);
  EXPECT_EQ(field->toPlainText(), QString());
  QApplication::sendEvent(field, &shiftEnter);
  EXPECT_EQ(field->toPlainText(), QStringLiteral("\n"));

  // On the chat page the composer takes nothing: the engine is absent.
  ChatPage page(nullptr, loads());
  EXPECT_FALSE(named<QPlainTextEdit>(page, "chat-input-field")->isEnabled());
  EXPECT_FALSE(named<QToolButton>(page, "chat-input-send")->isEnabled());
  EXPECT_FALSE(named<QToolButton>(page, "chat-new-chat")->isEnabled());
}

TEST_F(PageFrameTest, TheConversationInvitesFirstAndEndsScrolledToItsLastMessage) {
  LocalChatController ctrl(loads());
  ChatMessagesView view(&ctrl);
  view.resize(400, 200);
  view.show();
  EXPECT_EQ(named<QLabel>(view, "chat-empty")->text(), QStringLiteral("Say something to start the conversation."));
  ASSERT_TRUE(runTask(ctrl.activate(pageModel("m", {ModelTask::chat}), std::nullopt)));
  // The controller keeps its turns private; the view reads what it holds.
  for (int i = 0; i < 30; ++i) const_cast<QList<LocalChatMessage>&>(ctrl.messages()).append({i % 2 ? ChatRole::assistant : ChatRole::user, QStringLiteral("line %1").arg(i)});
  // The lines above were added behind the controller's back, so no change was signalled and the
  // view has to be told to build itself again.
  view.rebuild();
  EXPECT_EQ(named(view, "chat-empty"), nullptr);
  // One surface per message, 30 for 30, so none is dropped or drawn twice.
  EXPECT_EQ(view.findChildren<HvSurface*>().size(), 30);
  // Scrolling to the end is animated in real time, so the wait is its full length plus 150 ms to
  // spare.
  QTest::qWait(ChatMessagesView::scrollMs + 150);
  // Proves that there is something to scroll. If all the lines fitted, the maximum would be 0 and
  // the next check would pass without any scrolling.
  EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST_F(PageFrameTest, TheScribeCountsToTheMinuteAndFlagsAModelWithoutAudio) {
  // Seconds are cut off and not rounded, so 59900 ms reads 00:59. Time beyond the limit is not
  // capped: 125000 ms is 125 seconds, or 2 times 60 plus 5, and reads 02:05.
  const struct {
    qint64 ms;
    const char* text;
  } clocks[] = {{0, "00:00 / 01:00"}, {59900, "00:59 / 01:00"}, {60000, "01:00 / 01:00"}, {125000, "02:05 / 01:00"}};
  for (const auto& c : clocks) EXPECT_EQ(AudioScribePage::elapsedText(Millis(c.ms), AudioScribePage::maxRecording), QString::fromLatin1(c.text));

  auto opens = std::make_shared<int>(0);
  AudioScribePage page(nullptr, [opens](ModelEntry) -> QCoro::Task<> {
    // The count is compared before it goes up, so the first two openings see 0 and 1 and succeed,
    // and the third sees 2 and fails.
    if ((*opens)++ == 2) throw std::runtime_error("engine gone");
    co_return;
  });
  page.show();
  // This entry is given no audio modality, which is what brings up the banner. It is a warning and
  // not a refusal, as the activation still succeeds.
  ASSERT_TRUE(runTask(page.activate(pageModel("text-only", {ModelTask::audioScribe}))));
  settle();
  ASSERT_NE(named<QLabel>(page, "audio-scribe-no-audio"), nullptr);
  EXPECT_TRUE(named<QLabel>(page, "audio-scribe-no-audio")->text().startsWith("Model text-only does not list audio"));
  EXPECT_EQ(named<QLabel>(page, "audio-scribe-elapsed")->text(), QStringLiteral("00:00 / 01:00"));
  EXPECT_EQ(named<QLabel>(page, "audio-scribe-record-label")->text(), QStringLiteral("Record"));
  EXPECT_FALSE(page.recorder().isRecording());
  EXPECT_EQ(named<QWidget>(page, "audio-scribe-transcription")->findChildren<QWidget*>().size(), 0);

  // The first model stays shown while the next loads, and stays when it fails.
  LocalChatController* first = page.controller();
  // A model that lists audio takes over, so the banner has to go along with the earlier
  // controller.
  ASSERT_TRUE(runTask(page.activate(pageModel("hears", {ModelTask::audioScribe}, {ModelModality::audio}))));
  settle();
  EXPECT_NE(page.controller(), first);
  EXPECT_EQ(named(page, "audio-scribe-no-audio"), nullptr);
  LocalChatController* second = page.controller();
  ASSERT_TRUE(runTask(page.activate(pageModel("broken", {ModelTask::audioScribe}))));
  settle();
  // The very same controller as before the failed attempt: this page replaces its model only once
  // the next one has loaded, so a failure costs the user nothing.
  EXPECT_EQ(page.controller(), second);
  EXPECT_EQ(presenter.lastText(), QStringLiteral("Could not load Model broken\nengine gone"));
  EXPECT_EQ(presenter.shown.back().duration, Millis(6000));
  EXPECT_TRUE(shows(page, "audio-scribe-view"));
}

TEST_F(PageFrameTest, ThePromptLabShowsItsPlaceholderUntilAnAnswerAndCopiesWhitespaceToo) {
  PromptLabPage page(nullptr, loads());
  page.show();
  ASSERT_TRUE(runTask(page.activate(pageModel("lab", {ModelTask::promptLab}))));
  settle();
  auto* output = named<QPlainTextEdit>(page, "prompt-lab-output");
  EXPECT_EQ(output->placeholderText(), QStringLiteral("Output appears here."));
  EXPECT_EQ(output->toPlainText(), QString());
  // There is no copy button until there is an answer, so an empty output cannot overwrite the
  // clipboard.
  EXPECT_EQ(named(page, "prompt-lab-copy"), nullptr);
  auto* prompt = named<QPlainTextEdit>(page, "prompt-lab-prompt");
  EXPECT_EQ(prompt->placeholderText(), QStringLiteral("Write a haiku about the sea…"));
  // The prompt field must be able to grow to at least ten lines of its own font, whatever that
  // font's size is.
  EXPECT_GE(prompt->maximumHeight(), prompt->fontMetrics().lineSpacing() * 10);

  // Two spaces count as an answer. If the page trimmed its output before testing for emptiness,
  // the copy button would never appear.
  const_cast<QList<LocalChatMessage>&>(page.controller()->messages()).append({ChatRole::assistant, QStringLiteral("  ")});
  // Adding to the list directly signals nothing, so the change is announced by hand for the page
  // to redraw.
  emit page.controller()->changed();
  settle();
  auto* copy = named<QToolButton>(page, "prompt-lab-copy");
  // Looked up again after the change, because the earlier search found no such button to keep.
  ASSERT_NE(copy, nullptr);
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  "));
  EXPECT_EQ(presenter.lastText(), QStringLiteral("Copied to clipboard"));
  // A confirmation stays for one second, much shorter than the 8000 ms this page gives a failure,
  // which has to be read.
  EXPECT_EQ(presenter.shown.back().duration, Millis(1000));
}

}  // namespace
}  // namespace localai
