// The support chat offscreen, found by objectName: a typed turn from the
// member's bubble through the spinner row to the reply or the warning line,
// the actions a reply may run, reading aloud, voice turns, a visit closed
// mid-turn, the help sheet's e-mail, the support call and its launcher,
// and pictures of the page.

#include "support_chat/support_voice_fakes.h"

#include "support/device_screen_world.h"
#include "support/recording_clip_player.h"
#include "support/recording_url_launcher.h"
#include "support/voice_engine_fakes.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/theme/app_theme.h"
#include "features/calls/services/call_manager.h"
#include "features/support/data/support_voice_service.h"
#include "features/support/presentation/screens/support_screen.h"
#include "features/support/presentation/widgets/support_chat_list.h"
#include "features/support/presentation/widgets/support_help_sheet.h"
#include "features/support/support_call.h"
#include "platform/url_launcher.h"
#include "shell/navigation/app_route_table.h"
#include "support/call_test_host.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <vector>

namespace {

// The start reply in SetUp hands out "job-1" each time, so all turns of a test poll this one job
// path and requests on it add up from turn to turn.
constexpr const char* startPath = "/conversation/turn-async";
constexpr const char* jobPath = "/conversation/result/job-1";

// The fixture gives the screen two fake servers: ai answers the chat and voice turns, while
// backend from the base fixture takes calls such as /Call/logs. Text turns move on the fake clock,
// so a test queues the poll's answer, sends, and then advances the clock itself.
class SupportScreenTest : public DeviceScreenWorld {
protected:
  // ai is a plain member, so it is already constructed, and its address known, before SetUp runs.
  QJsonObject extraSettings() const override { return {{"supportAiBaseUrl", ai.baseUrl().toString()}}; }

  void SetUp() override {
    DeviceScreenWorld::SetUp();
    players.install();
    auto launcher = std::make_unique<RecordingUrlLauncher>();
    // The raw pointer is taken before the move, because the launcher belongs to UrlLauncher from
    // then on and the tests only borrow it to read what was opened.
    urls = launcher.get();
    UrlLauncher::setInstance(std::move(launcher));
    ai.on("POST", startPath, FakeReply::json(QJsonObject{{"job_id", "job-1"}}));
  }
  void TearDown() override {
    DeviceScreenWorld::TearDown();
    UrlLauncher::setInstance(nullptr);
  }

  // Hosts a screen whose recorder and voices are fakes. Both factories capture the fixture, so the
  // screen must not outlive it, and recorder stays null until the voice factory has run.
  SupportScreen* open(QSize size = QSize(1280, 720)) {
    SupportScreenParts parts;
    parts.voice = [this] {
      auto owned = std::make_unique<ClipRecorder>();
      recorder = owned.get();
      return std::make_unique<SupportVoiceService>(std::move(owned));
    };
    // The scripted voices get the fixture's handle and store, which is what lets spokenCount see
    // what the screen read aloud.
    parts.tts = [this] { return std::make_unique<VoiceTtsService>(scriptedVoices(handle, store)); };
    auto* screen = host(new SupportScreen(parts), size);
    settle();
    return screen;
  }
  // A finished poll answer. The conversation id is fixed at "c-1", so a test can tell a text
  // conversation from a voice one, which uses "v-7".
  static FakeReply done(const QString& text, const QJsonArray& actions = {}) {
    return FakeReply::json(QJsonObject{
        {"status", "done"}, {"reply", QJsonObject{{"conversation_id", "c-1"}, {"text", text}, {"client_actions", actions}}}});
  }
  // A null widget fails the test here instead of crashing in rect(). The assertion returns from
  // this helper only, so the caller carries on after the failure.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  void type(SupportScreen* s, const QString& text) {
    auto* composer = child<QPlainTextEdit>(s, "support-composer-field");
    ASSERT_TRUE(composer);
    // Replaces the whole text rather than adding to it, so typing "" empties the field.
    composer->setPlainText(text);
    settle(10);
  }
  // Sends the composer's text and lets the one poll of the turn happen.
  void sendAndPoll(SupportScreen* s, int turn) {
    // Needs non-blank text in the composer, since the send button is hidden otherwise, and a poll
    // answer queued beforehand. turn is the running total of text turns in the test, not a count
    // of calls to this helper: for turn 2 it waits for the second start request and the second
    // poll, which holds as long as each earlier turn took exactly one poll.
    click(child<QWidget>(s, "support-send"));
    ASSERT_TRUE(ai.waitForRequest(startPath, Millis(5000), turn));
    // The start reply has to reach the screen before the clock moves. Advanced too early, the
    // clock would pass before the poll was waiting on it, and no poll would come.
    settle();
    clock.advance(Millis(2500));
    ASSERT_TRUE(ai.waitForRequest(jobPath, Millis(5000), turn));
    // An arrived poll only shows that the question reached the service; the turn is over when the
    // screen has handled the answer and is no longer busy.
    ASSERT_TRUE(waitFor([&] { return !s->state().isBusy(); }));
    settle();
  }
  // Reads the rows from the list's model, not from painted pixels. The waiting row becomes
  // "<spinner>", so one list comparison checks the texts, the order and whether the screen still
  // waits.
  static QStringList shownLines(SupportScreen* s) {
    QStringList out;
    SupportChatModel* m = s->conversation()->chatModel();
    for (int i = 0; i < m->rowCount(); ++i)
      out << (m->index(i).data(SupportChatModel::spinnerRole).toBool() ? QStringLiteral("<spinner>")
                                                                        : m->index(i).data(SupportChatModel::textRole).toString());
    return out;
  }
  QString snack() const { return presenter.lastText(); }
  // Adds up what the handle and the store recorded, so the count holds whichever of the two did
  // the speaking.
  int spokenCount() const { return static_cast<int>(handle->spoken().size() + store.spoken.size()); }

  FakeBackend ai;
  ClipPlayerLog players;
  RecordingUrlLauncher* urls = nullptr;
  ClipRecorder* recorder = nullptr;
  std::shared_ptr<HandleScript> handle = std::make_shared<HandleScript>();
  FixedVoiceStore store;
};

TEST_F(SupportScreenTest, ATurnShowsTheMembersLineTheSpinnerAndTheReplyOrAWarning) {
  SupportScreen* s = open();
  EXPECT_TRUE(child<QLabel>(s, "support-empty")->isVisible());
  EXPECT_TRUE(child<QWidget>(s, "support-mic")->isVisible());
  EXPECT_FALSE(child<QWidget>(s, "support-send")->isVisible());
  type(s, "   ");
  EXPECT_FALSE(child<QWidget>(s, "support-send")->isVisible()) << "blank text shows no send button";
  // The spaces at both ends are deliberate: the member's line is expected below without them.
  type(s, "  my plug won't connect ");
  EXPECT_TRUE(child<QWidget>(s, "support-send")->isVisible());
  EXPECT_FALSE(child<QWidget>(s, "support-mic")->isVisible());

  ai.enqueue("GET", jobPath, done("Unplug it for ten seconds."));
  click(child<QWidget>(s, "support-send"));
  ASSERT_TRUE(ai.waitForRequest(startPath));
  settle();
  // The clock has not moved yet, so no poll is due and the spinner must still stand below the
  // member's line.
  EXPECT_EQ(shownLines(s), (QStringList{"my plug won't connect", "<spinner>"}));
  EXPECT_TRUE(child<QPlainTextEdit>(s, "support-composer-field")->toPlainText().isEmpty());
  EXPECT_FALSE(child<QWidget>(s, "support-mic")->isEnabled());
  clock.advance(Millis(2500));
  ASSERT_TRUE(waitFor([&] { return !s->state().isBusy(); }));
  settle();
  EXPECT_EQ(shownLines(s), (QStringList{"my plug won't connect", "Unplug it for ten seconds."}));
  EXPECT_EQ(s->state().conversationId(), "c-1");

  // The service's own sentence differs from the line expected below, so the check fails if the raw
  // error ever reaches the reader.
  ai.enqueue("GET", jobPath, FakeReply::json(QJsonObject{{"status", "error"}, {"error", "No such device."}}));
  type(s, "and the lamp?");
  // This is turn 2 although the helper runs here for the first time: the turn above was sent by
  // hand and already made one start request and one poll.
  sendAndPoll(s, 2);
  // What the service said stays in the log; the reader gets our words.
  EXPECT_EQ(shownLines(s).last(), QStringLiteral("\u26A0\uFE0F The support request failed."));
  EXPECT_TRUE(child<QWidget>(s, "support-mic")->isEnabled());
  // Index 1 is the second start request. It must carry the id that came with the first reply, even
  // though the second turn itself ends in an error.
  EXPECT_TRUE(ai.requestsTo(startPath)[1].json().value("conversation_id").toString() == "c-1");
}

TEST_F(SupportScreenTest, ReplyActionsCountOnlyWhatRanAndNeverOpenTheCall) {
  SupportScreen* s = open();
  ai.enqueue("GET", jobPath,
             done("Done.", QJsonArray{QJsonObject{{"action", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}},
                                      QJsonObject{{"action", "set_design"}, {"args", QJsonObject{{"design", "frost"}}}}}));
  type(s, "make it dark and frosty");
  sendAndPoll(s, 1);
  // Both actions ran, so the count is 2. The message is waited for because it may follow the
  // moment the turn stops being busy.
  ASSERT_TRUE(waitFor([&] { return snack() == "Support applied 2 changes for you."; })) << snack().toStdString();
  EXPECT_EQ(AppTheme::mode(), HalvixThemeMode::dark);

  presenter.shown.clear();
  // Three actions come back but only the theme change may count, so the message says 1: opening
  // the call page and opening a link are both left out.
  ai.enqueue("GET", jobPath,
             done("Calling.", QJsonArray{QJsonObject{{"action", "navigate"}, {"args", QJsonObject{{"route", "/dashboard/support-call"}}}},
                                         QJsonObject{{"action", "open_url"}, {"args", QJsonObject{{"url", "https://x.test"}}}},
                                         QJsonObject{{"action", "set_theme_mode"}, {"args", QJsonObject{{"mode", "light"}}}}}));
  type(s, "call me");
  sendAndPoll(s, 2);
  ASSERT_TRUE(waitFor([&] { return snack() == "Support applied 1 change for you."; })) << snack().toStdString();
  // Starting a support call posts a call log, as the support call test below checks, so an empty
  // list means that no call was started.
  EXPECT_TRUE(backend.requestsTo("/Call/logs").isEmpty());
}

TEST_F(SupportScreenTest, SpeakRepliesSpeaksEachNonBlankReplyOnce) {
  SupportScreen* s = open();
  click(child<QWidget>(s, "support-speak-replies"));
  EXPECT_EQ(snack(), "Support will read replies aloud in your chosen voice.");
  EXPECT_TRUE(s->state().speaksReplies());
  ai.enqueue("GET", jobPath, done("Hello there"));
  type(s, "hi");
  sendAndPoll(s, 1);
  ASSERT_TRUE(waitFor([&] { return spokenCount() >= 1; }));
  ai.enqueue("GET", jobPath, done("   "));
  type(s, "again");
  sendAndPoll(s, 2);
  // Something that must not happen can't be waited for, so the test gives a wrong second utterance
  // 100 ms to show up before it counts.
  settle(100);
  // Exactly 1 covers both turns: the first reply was spoken once and the blank one not at all.
  EXPECT_EQ(spokenCount(), 1) << handle->spoken().join("|").toStdString();

  // The same button switches speaking off again; the count must then stay at 1 through a third,
  // non-blank reply.
  click(child<QWidget>(s, "support-speak-replies"));
  EXPECT_EQ(snack(), "Spoken replies off.");
  ai.enqueue("GET", jobPath, done("Quiet now"));
  type(s, "more");
  sendAndPoll(s, 3);
  settle(100);
  EXPECT_EQ(spokenCount(), 1);
}

TEST_F(SupportScreenTest, AVoiceTurnShowsTwoVoiceLinesAndPlaysTheAnswerWithSpeakingOff) {
  SupportScreen* s = open();
  auto* composer = child<QPlainTextEdit>(s, "support-composer-field");
  click(child<QWidget>(s, "support-mic"));
  ASSERT_TRUE(waitFor([&] { return s->state().isRecording(); }));
  settle();
  EXPECT_FALSE(composer->isEnabled());
  EXPECT_EQ(composer->placeholderText(), "Recording a voice message…");
  EXPECT_TRUE(child<QWidget>(s, "support-recording-line")->isVisible());

  // The transcript is left empty on purpose: the member's line must still appear, as a voice line
  // with an empty text.
  ai.enqueue("POST", "/voice/turn",
             FakeReply::json(QJsonObject{{"conversation_id", "v-7"}, {"transcript", ""}, {"reply_text", "Sure."},
                                         {"audio_base64", QString::fromLatin1(silentWav(40).toBase64())}}));
  // The first click on the microphone starts the recording, the second ends it and sends the turn.
  click(child<QWidget>(s, "support-mic"));
  // Both conditions are needed: not being busy alone could also describe a moment before the two
  // lines exist.
  ASSERT_TRUE(waitFor([&] { return !s->state().isBusy() && s->state().lines().size() == 2; }));
  const QList<SupportLine>& lines = s->state().lines();
  EXPECT_TRUE(lines[0].voice && lines[0].fromMember && lines[0].audioPath);
  EXPECT_TRUE(lines[1].voice && !lines[1].fromMember && lines[1].audioPath);
  EXPECT_EQ(s->state().conversationId(), "v-7");
  // Speaking replies was never switched on here. The answer's own audio plays all the same, once,
  // and the speech voices stay unused, as the zero spokenCount further down confirms.
  EXPECT_EQ(players.count("support_voice", "play"), 1);
  EXPECT_EQ(s->conversation()->chatModel()->index(0).data(SupportChatModel::textRole).toString(), "");

  // A text reply's id never reaches the next voice turn.
  ai.enqueue("GET", jobPath, done("Text answer"));
  type(s, "typed");
  // This reply sets the text conversation's id to "c-1", so the next voice turn would show it if
  // the two ids were mixed.
  sendAndPoll(s, 1);
  // The microphone is shown only while the composer holds no text, so the field is emptied before
  // the next recording.
  type(s, "");
  ai.enqueue("POST", "/voice/turn", FakeReply::json(QJsonObject{{"reply_text", "Again."}}));
  click(child<QWidget>(s, "support-mic"));
  ASSERT_TRUE(waitFor([&] { return s->state().isRecording(); }));
  click(child<QWidget>(s, "support-mic"));
  ASSERT_TRUE(waitFor([&] { return ai.requestsTo("/voice/turn").size() == 2 && !s->state().isBusy(); }));
  const RecordedRequest second = ai.requestsTo("/voice/turn")[1];
  const QList<FormPart> parts = formParts(second.header("content-type"), second.body);
  ASSERT_FALSE(parts.isEmpty());
  EXPECT_EQ(parts[0].name, "conversation_id");
  EXPECT_EQ(parts[0].body, "v-7") << "the voice service keeps its own id";
  EXPECT_EQ(spokenCount(), 0);

  // The list is copied out first, because resetting hosted destroys the screen and its state; s
  // must not be touched after that.
  const QStringList files = s->state().voice().visitFiles();
  ASSERT_FALSE(files.isEmpty());
  hosted.reset();
  for (const QString& f : files) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
}

TEST_F(SupportScreenTest, ClosingMidTurnLeavesNoTrace) {
  SupportScreen* s = open();
  click(child<QWidget>(s, "support-speak-replies"));
  // Switching speaking on shows a message of its own. It is cleared so that the final check sees
  // only what came after the close.
  presenter.shown.clear();
  // The late reply would leave a trace in three ways: spoken text, a dark theme and a message
  // about the applied change. Each has its own check below.
  ai.on("GET", jobPath, done("Too late", QJsonArray{QJsonObject{{"action", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}}}));
  type(s, "hello");
  click(child<QWidget>(s, "support-send"));
  ASSERT_TRUE(ai.waitForRequest(startPath));
  settle();
  // The screen goes away after the start request has arrived but before the first poll is due.
  hosted.reset();
  settle();
  // Four steps of 2500 ms make 10 seconds on the fake clock, room for several polls if the closed
  // turn were still running.
  for (int i = 0; i < 4; ++i) {
    clock.advance(Millis(2500));
    settle();
  }
  EXPECT_TRUE(ai.requestsTo(jobPath).isEmpty());
  EXPECT_EQ(spokenCount(), 0);
  EXPECT_NE(AppTheme::mode(), HalvixThemeMode::dark);
  EXPECT_TRUE(presenter.shown.empty()) << presenter.lastText().toStdString();
}

TEST_F(SupportScreenTest, EmailUsOpensTheMailLink) {
  SupportScreen* s = open();
  click(child<QWidget>(s, "support-help"));
  QWidget* email = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // The sheet is looked for among all widgets of the application, not under the screen, and the
    // search repeats until the button is visible because the sheet takes a moment to open.
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("support-help-email") && w->isVisible()) email = w;
    return email != nullptr;
  }));
  click(email);
  ASSERT_EQ(urls->opened.size(), 1);
  // The fully encoded form keeps the space in the subject as %20, which a prettier form of the
  // address could show as a plain space.
  EXPECT_EQ(urls->opened[0].toString(QUrl::FullyEncoded), "mailto:support@halvix.com?subject=Halvix%20support");
}

// The questions are untranslated English: in a right-to-left sheet they
// keep reading left to right, while the sheet's own texts follow the sheet.
TEST_F(SupportScreenTest, HelpQuestionsReadLeftToRightInARightToLeftSheet) {
  // Builds the sheet's content directly, without the screen. The callback is empty because nothing
  // is clicked here.
  auto* sheet = host(SupportHelpSheet::build(720, [](const QString&) {}), QSize(640, 504));
  sheet->setLayoutDirection(Qt::RightToLeft);
  for (const char* name : {"support-help-toggle-0", "support-help-answer-4"}) {
    auto* w = child<QWidget>(sheet, name);
    ASSERT_TRUE(w) << name;
    // Qt passes a parent's direction on to children that have not set their own, so these widgets
    // stay left to right only if they set it themselves.
    EXPECT_TRUE(w->isLeftToRight()) << name;
  }
  auto* title = child<QWidget>(sheet, "support-help-title");
  ASSERT_TRUE(title);
  // The title takes the sheet's direction. This also proves that the sheet really turned; without
  // it the checks above would pass on a sheet that stayed left to right.
  EXPECT_TRUE(title->isRightToLeft());
}

TEST_F(SupportScreenTest, SupportCallLabelsLogsAndCallsTheAssistant) {
  backend.on("POST", "/Call/logs", envelope(QJsonObject{{"id", "log-1"}}));
  auto owned = std::make_unique<CallTestHost>("u1", "access-1", backend.baseUrl().toString());
  // Taken before the move; the manager owns the host afterwards, and the pointer is good for as
  // long as the manager lives.
  CallTestHost* callHost = owned.get();
  CallManager manager(std::move(owned));
  ASSERT_TRUE(runTask(support::SupportCall::start(manager)));
  EXPECT_EQ(manager.labels().labelFor("halvix-ai"), "Halvix Support");
  EXPECT_EQ(callHost->aiCallsOpened, 1);
  const auto log = backend.waitForRequest("/Call/logs");
  ASSERT_TRUE(log);
  const QJsonObject body = log->json();
  EXPECT_EQ(body.value("PeerUserId").toString(), "halvix-ai");
  EXPECT_EQ(body.value("PeerFirstName").toString(), "Halvix Support");
  EXPECT_EQ(body.value("Direction").toString(), "outgoing");
  EXPECT_EQ(body.value("CallType").toString(), "voice");
  EXPECT_EQ(body.value("Outcome").toString(), "pending");
  // The trailing Z marks the start time as UTC.
  EXPECT_TRUE(body.value("StartedAt").toString().endsWith("Z"));
}

// The launcher leaves whatever the call manager made of the call: no
// assistant to open in this build, or a call already live, which it keeps.
TEST_F(SupportScreenTest, TheLauncherPopsItself) {
  // Without the registration the route table could not be relied on to build the support page that
  // is pushed by name below.
  SupportScreen::registerRoute();
  backend.on("POST", "/Call/logs", envelope(QJsonObject{{"id", "log-1"}}));
  struct Case {
    const char* name;
    bool liveCall;
    QString message;
  };
  const std::vector<Case> cases = {
      {"assistant unavailable", false, "Halvix AI can't answer right now."},
      {"already on a call", true, "You're already on a call."},
  };
  // This is the shared instance, so a call state set by one case lasts beyond it. That is why the
  // live case puts the phase back to idle at its end.
  CallManager& calls = CallManager::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.shown.clear();
    if (c.liveCall) calls.setCallState(CallPhase::inCall, "u-peer");
    // Hosted, so the call manager's message reaches a window.
    Navigator& nav = *host(new Navigator, QSize(900, 700));
    nav.setRouteFactory([](const RouteSettings& rs) { return AppRoutes::build(AppRouteTable::resolve(rs)); });
    nav.pushNamed("/dashboard/support");
    settle();
    nav.pushNamed("/dashboard/support-call");
    // The launcher may pop itself before the wait first looks, so being back on the support page
    // already counts as well.
    EXPECT_TRUE(waitFor([&] { return nav.currentName() == "/dashboard/support-call"; }) ||
                nav.currentName() == "/dashboard/support");
    // One remaining route shows that the launcher was popped, not covered by a second support
    // page.
    EXPECT_TRUE(waitFor([&] { return nav.currentName() == "/dashboard/support" && nav.routes().size() == 1; }))
        << nav.currentName().toStdString() << " " << nav.routes().size() << " " << presenter.lastText().toStdString();
    EXPECT_TRUE(waitFor([&] { return presenter.lastText() == c.message; })) << presenter.lastText().toStdString();
    if (c.liveCall) {
      EXPECT_EQ(calls.phase(), CallPhase::inCall) << "the live call goes on";
      EXPECT_EQ(calls.peerUserId(), "u-peer");
      calls.setCallState(CallPhase::idle, {});
    } else {
      EXPECT_TRUE(backend.waitForRequest("/Call/logs"));
    }
  }
}

TEST_F(SupportScreenTest, Shots) {
  SupportScreen* s = open(QSize(1280, 720));
  shots("support_chat", "empty", s, {}, "ar");
  ai.enqueue("GET", jobPath, FakeReply::json(QJsonObject{{"status", "error"}, {"error", "Support AI is busy right now."}}));
  type(s, "My plug won't connect");
  sendAndPoll(s, 1);
  ai.enqueue("POST", "/voice/turn",
             FakeReply::json(QJsonObject{{"transcript", "It still says offline"}, {"reply_text", "Let's re-pair it."},
                                         {"audio_base64", QString::fromLatin1(silentWav(40).toBase64())}}));
  type(s, "");
  click(child<QWidget>(s, "support-mic"));
  ASSERT_TRUE(waitFor([&] { return s->state().isRecording(); }));
  click(child<QWidget>(s, "support-mic"));
  // Four lines are the text turn's two, question and warning, plus the voice turn's two.
  ASSERT_TRUE(waitFor([&] { return s->state().lines().size() == 4 && !s->state().isBusy(); }));
  // A third click starts another recording and leaves it running, so the picture shows the
  // composer while it records.
  click(child<QWidget>(s, "support-mic"));
  ASSERT_TRUE(waitFor([&] { return s->state().isRecording(); }));
  settle();
  shots("support_chat", "recording", s, {}, "ar");
  // The sheet's content as the sheet shows it. It takes its texts when it
  // opens, so each look builds it again in the language of the moment.
  auto* frame = new QWidget;
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  const auto rebuild = [frameLayout] {
    // takeAt only detaches the item from the layout, so the old sheet and its item are both
    // deleted by hand. On the first run the layout is empty, takeAt returns null and nothing is
    // deleted.
    if (QLayoutItem* old = frameLayout->takeAt(0)) {
      delete old->widget();
      delete old;
    }
    QWidget* sheet = SupportHelpSheet::build(720, [](const QString&) {});
    frameLayout->addWidget(sheet);
    // A widget added to a parent that is already visible stays hidden until it is shown, which
    // matters on each rebuild after the frame is hosted.
    sheet->show();
    // Applies the layout at once, so the new sheet has its size before the picture is taken.
    frameLayout->activate();
  };
  rebuild();
  // Closes the chat screen, still recording, before the frame takes its place; s is gone from here
  // on.
  hosted.reset();
  host(frame, QSize(640, 504));
  shots("support_chat", "help_sheet", frame, rebuild, "ar");
}

}  // namespace
