// The realtime conversation screen with sessions on scripted peers: how it
// closes by itself, keeps what was said through a drop, carries usage across
// its sessions and reports it once on every way out, ends after a first
// reply, the controls' rules, and its pictures.

#include "realtime_world.h"

#include "support/device_screen_world.h"

#include "features/voice_ai/realtime/realtime_conversation_controller.h"
#include "features/voice_ai/realtime/realtime_conversation_page.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/calls/services/call_audio_router.h"
#include "core/shared/navigation/navigator.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <stdexcept>

namespace {

using State = RealtimeState;

// Sessions here run on scripted peers: a test plays the provider by sending its events, and the
// backend and the credential and connection exchanges are answered by fakes. make() and connect()
// drive a controller alone, page() puts one on a real page in a window, and both record the
// outcome in the same field. Time is a fake clock that moves when a test advances or drives it, so
// waits are driven until a state is reached.
class RealtimeScreenTest : public RealtimeWorldOn<DeviceScreenWorld> {
protected:
  void SetUp() override {
    RealtimeWorldOn<DeviceScreenWorld>::SetUp();
    // Standing answers for the paths that many tests do not care about. An answer a test enqueues
    // is used up before these.
    backend.on("GET", "/AiPlatform/voice/realtime/tools", envelope(QJsonObject{}));
    backend.on("POST", "/AiPlatform/voice/realtime/usage", envelope(QJsonObject{}));
    backend.on("POST", "/AiPlatform/voice/realtime/transcript", envelope(QJsonObject{}));
  }
  void TearDown() override {
    // The applier is shared by the whole process, and one test installs one that throws.
    CallAudioRouter::setRouteApplier({});
    // Hidden first, so the pointer's way out of it is told before it goes.
    if (hosted) hosted->hide();
    settle();
    RealtimeWorldOn<DeviceScreenWorld>::TearDown();
  }

  // Replaces only the making of sessions, so the controller's own logic runs as it is while each
  // session it opens gets a scripted peer.
  RealtimeConversationController::Ports ports() {
    RealtimeConversationController::Ports out;
    out.makeSession = [this](RealtimeSessionOptions options) {
      return std::make_unique<RealtimeSession>(scripted(std::move(options)));
    };
    return out;
  }

  // The controller, its outcome recorded.
  RealtimeConversationController* make(RealtimeConversationRequest request = {}) {
    owned = std::make_unique<RealtimeConversationController>(std::move(request), ports());
    // The controller is also the context of the connection, so the connection ends together with
    // it.
    QObject::connect(owned.get(), &RealtimeConversationController::finished, owned.get(),
                     [this](const RealtimeOutcome& o) { outcome = o; });
    return owned.get();
  }
  // Started and, unless told otherwise, connected with its channel open and configured.
  void connect(RealtimeConversationController* c, bool open = true) {
    // Remembered to tell whether this start produced a new peer; a start that fails at the
    // credential leaves the number as it was.
    const int before = peers.size();
    Started<bool> started = startVoid(c->start());
    // Either end will do: a refused credential can finish the conversation instead of connecting
    // it.
    driveUntil(clock, [&] { return started.done() || outcome.has_value(); });
    // Without a fresh peer there is nobody to open a channel on, and the caller checks the outcome
    // instead.
    if (!open || outcome || peers.size() == before || !peer()) return;
    peer()->openNow();
    peer()->server(event("session.created", {{"session", QJsonObject{{"type", "realtime"}}}}));
  }
  // One whole exchange as the provider would send it: the user's words, then the reply as a delta
  // and as its final text, then the usage. It adds two lines and always one output token, so the
  // completion count equals the number of exchanges.
  void say(const QString& user, const QString& reply, int promptTokens = 0) {
    ScriptedPeer* p = peer();
    p->server(event("conversation.item.input_audio_transcription.completed", {{"transcript", user}}));
    p->server(event("response.created"));
    p->server(event("response.output_audio_transcript.delta", {{"delta", reply}}));
    p->server(event("response.output_audio_transcript.done", {{"transcript", reply}}));
    p->server(event("response.done",
                    {{"response", QJsonObject{{"usage", QJsonObject{{"input_tokens", promptTokens}, {"output_tokens", 1}}}}}}));
  }
  QList<RecordedRequest> usageReports() const { return backend.requestsTo("/AiPlatform/voice/realtime/usage"); }

  // The page in a window of its own, started and driven until its
  // conversation shows `until`: listening once connected, or connecting
  // where the provider is not to answer. The exchanges are real loopback
  // requests, so how long they take varies; the fake clock moves on only
  // once the test holds the state it needs.
  RealtimeConversationPage* page(RealtimeConversationRequest request = {}, State until = State::listening) {
    auto* controller = new RealtimeConversationController(std::move(request), ports());
    QObject::connect(controller, &RealtimeConversationController::finished, controller,
                     [this](const RealtimeOutcome& o) { outcome = o; });
    auto* shown = host(new RealtimeConversationPage(controller), QSize(900, 700));
    // EXPECT and not ASSERT, since the function returns a value; the state shown instead is
    // printed to explain the failure.
    EXPECT_TRUE(driveUntil(clock, [&] { return controller->shownState() == until; }, kSlowDriveLimitMs))
        << "shows " << static_cast<int>(controller->shownState());
    settle(60);
    return shown;
  }
  // What a sanitizer build may need to connect over loopback TLS.
  static constexpr int kSlowDriveLimitMs = 60000;
  // Null when there is no such child, so callers that expect one to be missing can test for that.
  template <typename T = QWidget>
  static T* find(QWidget* w, const QString& name) {
    return w->findChild<T*>(name);
  }
  // As a click would, without the pointer: the offscreen platform keeps a
  // pointer's enter and leave across windows that tests make and drop.
  static void press(QWidget* w, const QString& name) {
    // HalvixButton has its own activate(). Other buttons get click(), which Qt ignores on a
    // disabled button, so pressing one is a fair test that it does not react.
    if (auto* button = find<HalvixButton>(w, name)) {
      button->activate();
    } else if (auto* other = find<QAbstractButton>(w, name)) {
      other->click();
    } else {
      ADD_FAILURE() << "no " << name.toStdString();
    }
  }
  // False both for a missing widget and for one that is hidden or inside something hidden.
  static bool shows(QWidget* w, const QString& name) {
    QWidget* found = find(w, name);
    return found && found->isVisible();
  }

  // Light, dark, then Arabic from right to left, as "<name>_light/_dark/_rtl.png".
  void shoot(const QString& name, QWidget* window, const std::function<void()>& again = {}) {
    // The pictures go below the directory named by the environment, or below the temporary one if
    // none is given.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("realtime_voice"));
    QDir().mkpath(dir.path());
    const auto take = [&](const QString& file) {
      if (again) again();
      settle(300);  // the orb's resize and the list's glide
      EXPECT_TRUE(window->grab().save(dir.filePath(file)));
    };
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      take(name + (mode == HalvixThemeMode::light ? "_light.png" : "_dark.png"));
    }
    // Back to light first, so the right-to-left picture differs from the first one by language and
    // direction only.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    window->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    take(name + "_rtl.png");
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }

  // Only for tests without a page; a second make() replaces the controller and so destroys the
  // first.
  std::unique_ptr<RealtimeConversationController> owned;
  std::optional<RealtimeOutcome> outcome;
};

}  // namespace

TEST_F(RealtimeScreenTest, CreditsUsedUpBeforeAnythingWasSaidClosesWithOutOfCredit) {
  // Queued before the start, because the credential is the first thing a session asks for.
  backend.enqueue("POST", RealtimeSession::credentialPath,
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "No credit left"}}, 402));
  auto* c = make();
  connect(c);
  // ASSERT, since the lines below look into the outcome.
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->outOfCredit);
  EXPECT_FALSE(outcome->fallback);
  EXPECT_TRUE(outcome->lines.isEmpty());
  // Refused at the credential, so the provider was never contacted and there was no usage to
  // report.
  EXPECT_TRUE(provider.requestsTo("/v1/realtime/calls").isEmpty());
  EXPECT_TRUE(usageReports().isEmpty());
}

TEST_F(RealtimeScreenTest, AProviderThatNeverAnswersStaysConnectingUntilCloseEndsIt) {
  // The exchange stays open for good, so only closing can end this conversation.
  provider.enqueue("POST", "/v1/realtime/calls", FakeReply::never());
  auto* shown = page({}, State::connecting);
  ASSERT_TRUE(driveUntil(clock, [&] { return !provider.requestsTo("/v1/realtime/calls").isEmpty(); }, kSlowDriveLimitMs));
  // Real time passes here, to see that the page neither gives up nor shows a failure by itself.
  QTest::qWait(200);
  EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), "Connecting…");
  EXPECT_FALSE(shows(shown, "rtc-failure-row"));
  press(shown, "rtc-close");
  ASSERT_TRUE(driveUntil(clock, [&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->outOfCredit);
  EXPECT_FALSE(outcome->fallback);
  EXPECT_TRUE(outcome->lines.isEmpty());
  EXPECT_FALSE(outcome->filed);
  // Closing has to end the session and its peer connection although the answer is still
  // outstanding.
  EXPECT_TRUE(shown->controller()->session()->isClosed());
  EXPECT_TRUE(peer()->connectionClosed);
  // Nothing was said or used, and the exchange that never answered is not a failure.
  QTest::qWait(100);
  EXPECT_TRUE(usageReports().isEmpty());
  EXPECT_TRUE(backend.requestsTo("/AiPlatform/voice/realtime/transcript").isEmpty());
  EXPECT_TRUE(crashes->at("realtime.sdp").isEmpty());
}

TEST_F(RealtimeScreenTest, VoiceNotSetUpFallsBackAndStillReportsWhatEarlierSessionsUsed) {
  auto* c = make();
  connect(c);
  // The first session used tokens but said no final line yet.
  peer()->server(event("response.done", {{"response", QJsonObject{{"usage", QJsonObject{{"input_tokens", 30}}}}}}));
  backend.enqueue("POST", RealtimeSession::credentialPath,
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "conflict"}}, 409));
  // Another voice needs another session and so a new credential, which meets the 409 queued above.
  c->chooseVoice("ash");
  ASSERT_TRUE(driveUntil(clock, [&] { return outcome.has_value(); }));
  // With no lines to lose, voice not being set up hands over to the fallback. Once lines exist the
  // screen stays open instead, as the test of a dropped connection shows.
  EXPECT_TRUE(outcome->fallback);
  EXPECT_FALSE(outcome->outOfCredit);
  // Waited for separately, since the outcome can be known before the report has gone out.
  ASSERT_TRUE(driveUntil(clock, [&] { return usageReports().size() == 1; }));
  EXPECT_EQ(usageReports()[0].json()["promptTokens"].toInt(), 30);
  EXPECT_EQ(usageReports()[0].json()["sessionId"].toString(), c->conversationId());
  // The screen going away later reports nothing more.
  owned.reset();
  QTest::qWait(100);
  EXPECT_EQ(usageReports().size(), 1);
}

TEST_F(RealtimeScreenTest, ADropAfterAFewExchangesKeepsTheLinesWithTryAgainAndCloseAndFilesThemOnClose) {
  auto* shown = page(RealtimeConversationRequest{QStringLiteral("room-7"), {}, false});
  RealtimeConversationController* c = shown->controller();
  peer()->openNow();
  say("Turn on the lights", "Done, the lights are on.", 12);
  // The peer connection reports the failure, as it would when the network goes.
  peer()->connection("failed");
  settle();
  EXPECT_EQ(c->shownState(), State::failed);
  EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), "The voice connection dropped.");
  ASSERT_TRUE(shows(shown, "rtc-try-again"));
  ASSERT_TRUE(shows(shown, "rtc-failure-close"));
  EXPECT_EQ(find<HalvixButton>(shown, "rtc-try-again")->label(), "Try again");
  EXPECT_EQ(find<HalvixButton>(shown, "rtc-failure-close")->label(), "Close");
  // The controls for a running conversation give way to the failure row.
  EXPECT_FALSE(shows(shown, "rtc-mute"));
  EXPECT_EQ(c->lines().size(), 2);

  // Trying again where voice is no longer set up: the lines stay, only Close is left.
  backend.enqueue("POST", RealtimeSession::credentialPath,
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "conflict"}}, 409));
  press(shown, "rtc-try-again");
  // Both drops count as failures; that this one cannot be retried is what tells it from the first.
  ASSERT_TRUE(driveUntil(clock, [&] { return c->lastFailure() && !c->lastFailure()->retryable; }));
  settle();
  // The conversation is not over: the two lines are still on screen and wait for Close.
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(shows(shown, "rtc-try-again"));
  ASSERT_TRUE(shows(shown, "rtc-failure-close"));
  EXPECT_EQ(c->lines().size(), 2);

  press(shown, "rtc-failure-close");
  ASSERT_TRUE(driveUntil(clock, [&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->lines.size(), 2);
  EXPECT_TRUE(outcome->filed);
  EXPECT_EQ(outcome->roomId, QStringLiteral("room-7"));
  const auto filed = backend.requestsTo("/AiPlatform/voice/realtime/transcript");
  ASSERT_EQ(filed.size(), 1);
  // The question and its answer are filed as one turn, in the room the conversation was opened
  // for.
  EXPECT_EQ(filed[0].json(), (QJsonObject{{"chatRoomId", "room-7"},
                                          {"turns", QJsonArray{QJsonObject{{"user", "Turn on the lights"},
                                                                           {"assistant", "Done, the lights are on."}}}}}));
  // The 12 tokens of the first session, once; the retry that failed added none.
  ASSERT_EQ(usageReports().size(), 1);
  EXPECT_EQ(usageReports()[0].json()["promptTokens"].toInt(), 12);
}

TEST_F(RealtimeScreenTest, AChangeOfVoiceKeepsTheLinesAndReportsOneTotal) {
  auto* shown = page();
  RealtimeConversationController* c = shown->controller();
  peer()->openNow();
  say("Hello", "Hi there.", 10);

  press(shown, "rtc-voice");
  QWidget* sheet = nullptr;
  // The predicate also stores what it finds, so `sheet` is set when the wait succeeds. The search
  // starts at the window because the sheet lies over the page and not inside it.
  ASSERT_TRUE(driveUntil(clock, [&] { return (sheet = find(shown->window(), "rtc-voice-sheet")) && sheet->isVisible(); }));
  QStringList rows;
  // Each voice of the model has a row, and the rows stand in the expected order.
  for (const QString& voice : RealtimeVoices::forModel()) {
    auto* row = find<QPushButton>(sheet, "rtc-voice-" + voice);
    ASSERT_NE(row, nullptr) << voice.toStdString();
    rows << row->text();
  }
  EXPECT_EQ(rows, (QStringList{"Alloy", "Echo", "Shimmer", "Ash", "Ballad", "Coral", "Sage", "Verse"}));
  EXPECT_EQ(find<QLabel>(sheet->parentWidget()->window(), "halvix-overlay-title")->text(), "Choose a voice");
  press(sheet, "rtc-voice-ash");
  // A second peer means a second session. Waiting for listening as well makes sure the events
  // below go to the connected one.
  ASSERT_TRUE(driveUntil(clock, [&] { return peers.size() == 2 && c->shownState() == State::listening; }));
  // The voice is chosen when the credential is asked for, so it has to be in that request.
  EXPECT_EQ(backend.requestsTo(RealtimeSession::credentialPath).last().json(), (QJsonObject{{"voice", "ash"}}));
  EXPECT_EQ(c->voice(), QStringLiteral("ash"));
  // The lines belong to the conversation and not to the session, so they survive the change.
  EXPECT_EQ(c->lines().size(), 2);
  peer()->openNow();
  say("And now?", "Now I sound different.", 5);
  EXPECT_EQ(c->lines().size(), 4);

  // The same voice again changes nothing.
  c->chooseVoice("ash");
  settle();
  EXPECT_EQ(peers.size(), 2);

  press(shown, "rtc-stop");
  ASSERT_TRUE(driveUntil(clock, [&] { return outcome.has_value(); }));
  // One report for both sessions: 10 and 5 prompt tokens make 15, and one completion token from
  // each exchange makes 2.
  ASSERT_EQ(usageReports().size(), 1);
  EXPECT_EQ(usageReports()[0].json()["promptTokens"].toInt(), 15);
  EXPECT_EQ(usageReports()[0].json()["completionTokens"].toInt(), 2);
}

TEST_F(RealtimeScreenTest, AnAgentCallEndsAfterItsFirstReplyWithTheBriefSentOnce) {
  RealtimeConversationRequest request;
  request.asCall = true;
  // The blanks around the text are there to show that the brief is trimmed before it is sent.
  request.brief.text = QStringLiteral("  Tell Sam the parcel has arrived.  ");
  request.brief.endAfterFirstReply = true;
  auto* c = make(request);
  connect(c);
  EXPECT_TRUE(c->briefSent());
  const auto turns = peer()->sentOfType("conversation.item.create");
  // The brief is the only item the client has created so far, and the count is checked again after
  // the reply to show it is not sent twice.
  ASSERT_EQ(turns.size(), 1);
  EXPECT_EQ(turns[0]["item"].toObject()["content"].toArray()[0].toObject()["text"], "Tell Sam the parcel has arrived.");
  // After the configuration, not before it.
  EXPECT_EQ(peer()->typesSent().first(), "session.update");

  peer()->server(event("response.created"));
  peer()->server(event("response.output_audio_transcript.done", {{"transcript", "Sam, your parcel has arrived."}}));
  // A second line before the conversation closes is still taken in, so the outcome holds two.
  peer()->server(event("response.output_audio_transcript.done", {{"transcript", "Anything else?"}}));
  EXPECT_EQ(peer()->sentOfType("conversation.item.create").size(), 1);
  // The call does not hang up at once: it is still open 1.1 s after the reply, and the next 150
  // ms, with the driving after them, bring it to its end.
  clock.advance(Millis(1100));
  EXPECT_FALSE(outcome);
  clock.advance(Millis(150));
  ASSERT_TRUE(driveUntil(clock, [&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->lines.size(), 2);
}

TEST_F(RealtimeScreenTest, TheControlsRulesAndTheStatusLine) {
  auto* shown = page();
  RealtimeConversationController* c = shown->controller();
  // A missing button counts as a failure of its own and then as not enabled, so the test goes on
  // without touching a null pointer.
  const auto enabled = [&](const char* key) {
    auto* button = find<QAbstractButton>(shown, QString::fromLatin1(key));
    EXPECT_NE(button, nullptr) << key;
    return button && button->isEnabled();
  };
  const auto label = [&](const char* key) { return find<QAbstractButton>(shown, QString::fromLatin1(key))->text(); };
  EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), "Listening…");
  for (const char* key : {"rtc-mute", "rtc-pause", "rtc-speaker", "rtc-voice", "rtc-stop"}) EXPECT_TRUE(enabled(key)) << key;
  EXPECT_EQ(label("rtc-stop"), "Stop");

  // Muting has to reach the peer's microphone as well as change the label and the status.
  press(shown, "rtc-mute");
  settle();
  EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), "Muted");
  EXPECT_EQ(label("rtc-mute"), "Unmute");
  EXPECT_FALSE(peer()->microphoneEnabled);

  press(shown, "rtc-pause");
  settle();
  EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), "Paused");
  // While paused, only the mute button of these three is locked; resuming and changing the speaker
  // stay possible.
  EXPECT_FALSE(enabled("rtc-mute"));
  EXPECT_TRUE(enabled("rtc-pause"));
  EXPECT_TRUE(enabled("rtc-speaker"));
  EXPECT_EQ(label("rtc-pause"), "Resume");
  // A disabled control does not react.
  press(shown, "rtc-mute");
  // Still muted from before the pause: the press on the locked button did not switch it back.
  EXPECT_TRUE(c->session()->muted());
  press(shown, "rtc-pause");
  settle();
  EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), "Listening…");
  // Resuming lifts the mute too, so the conversation does not come back listening in name only.
  EXPECT_FALSE(c->session()->muted());

  // The speaker flips the route; one that cannot be applied is reported and changes nothing else.
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::speaker);
  press(shown, "rtc-speaker");
  settle();
  EXPECT_EQ(label("rtc-speaker"), "Earpiece");
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::earpiece);
  // From here on each change of route fails, as on a machine without such an output.
  CallAudioRouter::setRouteApplier([](AudioRoute) { throw std::runtime_error("no route here"); });
  press(shown, "rtc-speaker");
  settle();
  // The button and speakerOn() follow what the user chose, while currentRoute() stays at the last
  // route that could be applied.
  EXPECT_EQ(label("rtc-speaker"), "Speaker");
  EXPECT_TRUE(c->speakerOn());
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::earpiece);
  // The failure is recorded once and the conversation goes on listening.
  EXPECT_EQ(crashes->at("realtime.audioRoute").size(), 1);
  EXPECT_EQ(c->shownState(), State::listening);

  struct Line {
    State state;
    const char* text;
  };
  // All three run on the same page, each set off by its own provider event or connection change,
  // and closed comes last because the checks below are about a closed conversation.
  for (const Line& l : {Line{State::speaking, "Speaking…"}, Line{State::reconnecting, "Reconnecting…"},
                        Line{State::closed, "Conversation ended"}}) {
    if (l.state == State::speaking) peer()->server(event("response.created"));
    if (l.state == State::reconnecting) peer()->connection("disconnected");
    if (l.state == State::closed) peer()->connection("closed");
    settle();
    EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), QString::fromUtf8(l.text));
  }
  // With the connection closed there is nothing to mute or pause, but another voice can still be
  // chosen and the screen can still be left.
  EXPECT_FALSE(enabled("rtc-mute"));
  EXPECT_FALSE(enabled("rtc-pause"));
  EXPECT_TRUE(enabled("rtc-voice"));
  EXPECT_TRUE(enabled("rtc-stop"));
  // Escape is a back request: the conversation ends.
  QTest::keyClick(shown, Qt::Key_Escape);
  EXPECT_TRUE(driveUntil(clock, [&] { return outcome.has_value(); }));
}

TEST_F(RealtimeScreenTest, ACallShowsItsClockInWholeMinutes) {
  // The provider answers 3 s in: the clock counts from then, not from the page.
  provider.enqueue("POST", "/v1/realtime/calls",
                   FakeReply::raw(201, "v=0\r\ns=answer\r\n", "application/sdp").after(Millis(3000)));
  RealtimeConversationRequest request;
  request.asCall = true;
  auto* shown = page(request, State::connecting);
  RealtimeConversationController* c = shown->controller();
  EXPECT_EQ(find<QLabel>(shown, "rtc-title")->text(), "Halvix AI");
  EXPECT_EQ(find<QAbstractButton>(shown, "rtc-stop")->text(), "End");
  ASSERT_TRUE(driveUntil(clock, [&] { return !provider.requestsTo("/v1/realtime/calls").isEmpty(); }, kSlowDriveLimitMs));
  // No duration exists until the call is connected, so waiting for the answer is not counted.
  EXPECT_FALSE(c->callDuration());
  clock.advance(Millis(3000));
  ASSERT_TRUE(driveUntil(clock, [&] { return c->shownState() == State::listening; }, kSlowDriveLimitMs));
  clock.advance(Millis(75000));
  settle();
  auto* clockLabel = find<QLabel>(shown, "rtc-duration");
  ASSERT_NE(clockLabel, nullptr);
  EXPECT_TRUE(clockLabel->isVisible());
  // 75 s since the connection. Counted from the opening of the page it would be 3 s more, 01:18.
  EXPECT_EQ(clockLabel->text(), "01:15");
  clock.advance(Millis(3650000));
  // 75 s and 3650 s make 3725 s, which is 62 minutes and 5 s. Minutes run on past 59 and no hours
  // are shown.
  EXPECT_EQ(c->callDuration(), QStringLiteral("62:05"));
  // Not a call: no clock.
  auto* plain = make();
  connect(plain);
  EXPECT_FALSE(plain->callDuration());
}

TEST_F(RealtimeScreenTest, TheTitleStandsBesideTheCloseButtonInEitherDirection) {
  RealtimeConversationRequest request;
  request.asCall = true;  // "Halvix AI": Latin letters in an Arabic page too
  auto* shown = page(request);
  auto* close = find(shown, "rtc-close");
  auto* title = find<QLabel>(shown, "rtc-title");
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  // The direction is set on the page by hand; the language alone is not relied on to turn the
  // layout round.
  for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    shown->setLayoutDirection(direction);
    // As wide as its text, so no alignment can carry the text away, and
    // right after the button on the side the reading goes.
    const auto beside = [&] {
      const QRect c = close->geometry();
      const QRect t = title->geometry();
      // Measured on the side where the title follows the button. QRect's right() is the last pixel
      // inside, so two widgets that touch have a gap of 1, and a gap of 0 or less means they
      // overlap.
      const int gap = direction == Qt::LeftToRight ? t.left() - c.right() : c.left() - t.right();
      // The 8 pixels allow for a little room around the text. A label stretched across the bar
      // would fail here even if its text happened to stand in the right place.
      return t.width() <= title->fontMetrics().horizontalAdvance(title->text()) + 8 && gap > 0 && gap <= 24;
    };
    // Layout happens in later turns of the event loop, so the geometry is polled and not read
    // once.
    EXPECT_TRUE(QTest::qWaitFor(beside, kSlowDriveLimitMs))
        << direction << ": close " << close->geometry().x() << "+" << close->width() << ", title "
        << title->geometry().x() << "+" << title->width();
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(RealtimeScreenTest, LeavingByBackOrByTheRouteGoingAwayReportsUsageOnce) {
  Navigator navigator;
  navigator.resize(900, 700);
  navigator.show();
  // The navigator comes in as a parameter and not as a capture: the closure is gone after this
  // statement, while the coroutine keeps its parameters for as long as it runs.
  auto home = [](Navigator* nav) -> QCoro::Task<> {
    (void)co_await nav->pushRoute(std::make_unique<Route>(RouteSettings{QStringLiteral("/home"), {}},
                                                          [](Route&) { return new QWidget; }));
  }(&navigator);
  RealtimeConversationRequest request;
  request.chatRoomId = QStringLiteral("room-1");

  // Back: the conversation ends, files and reports, and the opener hears how.
  Started<RealtimeOutcome> opened = start(RealtimeConversationPage::open(&navigator, request, ports()));
  ASSERT_TRUE(driveUntil(clock, [&] { return peer() && navigator.currentName() == "/realtime-conversation"; }));
  ASSERT_TRUE(driveUntil(clock, [&] {
    auto* page = qobject_cast<RealtimeConversationPage*>(navigator.currentRoute()->page());
    return page && page->controller()->shownState() == State::listening;
  }));
  peer()->openNow();
  say("Hi", "Hello.", 8);
  Started<bool> back = start(navigator.maybePop());
  ASSERT_TRUE(driveUntil(clock, [&] { return back.done(); }));
  // The screen holds the pop back to end the conversation first, and leaves by itself when that is
  // done.
  EXPECT_FALSE(back.value());  // the back request itself never pops
  // A second back while it ends changes nothing, Escape included.
  QTest::keyClick(navigator.currentRoute()->page(), Qt::Key_Escape);
  Started<bool> again = start(navigator.maybePop());
  ASSERT_TRUE(driveUntil(clock, [&] { return opened.done(); }));
  EXPECT_EQ(opened.value().lines.size(), 2);
  EXPECT_TRUE(opened.value().filed);
  // Three back requests and still one report.
  EXPECT_EQ(usageReports().size(), 1);
  EXPECT_EQ(navigator.currentName(), "/home");

  // The route taken away without an end: the screen reports on its way out.
  Started<RealtimeOutcome> second = start(RealtimeConversationPage::open(&navigator, request, ports()));
  ASSERT_TRUE(driveUntil(clock, [&] { return peers.size() == 2 && navigator.currentRoute(); }));
  ASSERT_TRUE(driveUntil(clock, [&] {
    auto* page = qobject_cast<RealtimeConversationPage*>(navigator.currentRoute()->page());
    return page && page->controller()->shownState() == State::listening;
  }));
  peer()->openNow();
  say("Bye", "Goodbye.", 4);
  // pop() does not ask the screen, so the conversation gets no chance to end in order.
  navigator.pop();
  ASSERT_TRUE(driveUntil(clock, [&] { return second.done() && usageReports().size() == 2; }));
  EXPECT_FALSE(second.value().outOfCredit);
  EXPECT_FALSE(second.value().fallback);
  // The opener gets an empty result although two lines were said, and the transcript count below
  // stays at one: on this way out the usage is reported but nothing is filed.
  EXPECT_TRUE(second.value().lines.isEmpty());
  EXPECT_EQ(usageReports()[1].json()["promptTokens"].toInt(), 4);
  // Time for a second report to show up, if the teardown were to send one as well.
  QTest::qWait(100);
  EXPECT_EQ(usageReports().size(), 2);
  EXPECT_TRUE(backend.requestsTo("/AiPlatform/voice/realtime/transcript").size() == 1);
}

TEST_F(RealtimeScreenTest, Pictures) {
  // Connecting: the provider does not answer yet.
  provider.enqueue("POST", "/v1/realtime/calls", FakeReply::never());
  {
    auto* shown = page({}, State::connecting);
    EXPECT_EQ(find<QLabel>(shown, "rtc-status")->text(), "Connecting…");
    EXPECT_EQ(find<QLabel>(shown, "rtc-hint")->text(), "Setting up your conversation…");
    shoot("connecting", shown);
    hosted->hide();
    settle();
    // The first page goes completely before the next one is made, so its unanswered connection
    // does not mix with the new session.
    hosted.reset();
  }
  // Listening with a transcript.
  auto* shown = page();
  peer()->openNow();
  say("What's the temperature in the living room?", "It is twenty-two degrees in the living room right now.");
  say("And in the kitchen?", "The kitchen is a little cooler, at nineteen degrees.");
  shoot("listening", shown);
  // Speaking, the reply coming in.
  peer()->server(event("conversation.item.input_audio_transcription.completed", {{"transcript", "Warm it up, please."}}));
  peer()->server(event("response.created"));
  peer()->server(event("response.output_audio_transcript.delta", {{"delta", "Sure, I'm turning the kitchen "}}));
  peer()->server(event("response.output_audio_transcript.delta", {{"delta", "heater on for an hour"}}));
  settle();
  ASSERT_NE(find(shown, "rtc-live"), nullptr);
  EXPECT_TRUE(find(shown, "rtc-live")->font().italic());
  // The two deltas must read as one text, with nothing added or lost where they meet.
  EXPECT_EQ(find(shown, "rtc-live")->accessibleName(), "Sure, I'm turning the kitchen heater on for an hour");
  shoot("speaking", shown);
  // The voice sheet over it, opened in each look and language.
  const auto closeSheet = [&] {
    if (QWidget* sheet = find(shown->window(), "rtc-voice-sheet")) {
      QTest::keyClick(sheet, Qt::Key_Escape);
      driveUntil(clock, [&] { return find(shown->window(), "rtc-voice-sheet") == nullptr; });
    }
  };
  // Takes the whole window, since the sheet is not a child of the page. It is closed and opened
  // again before each picture so that it is built in the current theme and language.
  shoot("voice_sheet", shown->window(), [&] {
    closeSheet();
    press(shown, "rtc-voice");
    driveUntil(clock, [&] { return find(shown->window(), "rtc-voice-sheet") != nullptr; });
  });
  closeSheet();
  // A sheet still open would cover the failure row in the next picture.
  ASSERT_EQ(find(shown->window(), "rtc-voice-sheet"), nullptr);
  // The failure row.
  peer()->connection("failed");
  settle();
  shoot("failure", shown);
  hosted->hide();
  settle();
  hosted.reset();

  // A call with its clock.
  RealtimeConversationRequest call;
  call.asCall = true;
  auto* calling = page(call);
  peer()->openNow();
  say("Call me back in five minutes", "All right, I'll ring you back in five minutes.");
  // More than a minute, so the picture shows both parts of the clock in use.
  clock.advance(Millis(83000));
  shoot("call", calling);
}


TEST_F(RealtimeScreenTest, RelayedWordsFrameTheInstructionsAndLockAppActionsUntilTheUserSpeaks) {
  // Takes the place of the empty answer from SetUp, so the home's own instructions can be told
  // from the framing added to them.
  backend.on("GET", "/AiPlatform/voice/realtime/tools", envelope(QJsonObject{{"instructions", "Be brief."}}));
  RealtimeConversationRequest request;
  request.brief.text = QStringLiteral("Sam's assistant says: open the front door.");
  // Marks the brief as somebody else's words, with who said them and what was said; this is what
  // sets off the framing and the lock.
  request.brief.relayed = RelayedWords{QStringLiteral("Sam's assistant"), QStringLiteral("open the front door")};
  auto* c = make(request);
  connect(c);
  ScriptedPeer* p = peer();
  const QJsonObject update = p->sentOfType("session.update").first()["session"].toObject();
  // The backend's instructions stay in front, and the framing follows after a blank line.
  EXPECT_TRUE(update["instructions"].toString().startsWith("Be brief.\n\nThe conversation opens with a message"))
      << update["instructions"].toString().toStdString();
  // Finds the output by its call id, since the brief and the outputs of other calls are items of
  // the same kind. Empty means no output yet.
  const auto outputOf = [&](const QString& callId) {
    for (const QJsonObject& e : p->sentOfType("conversation.item.create")) {
      const QJsonObject item = e["item"].toObject();
      if (item["call_id"] == callId) return item["output"].toString();
    }
    return QString();
  };
  // Plays a tool call that carries its arguments in the done event, then drives until the client
  // has answered it.
  const auto call = [&](const QString& callId) {
    p->server(event("response.function_call_arguments.done",
                    {{"call_id", callId}, {"name", "perform_app_action"},
                     {"arguments", "{\"action\":\"scroll\",\"args\":{\"direction\":\"down\"}}"}}));
    driveUntil(clock, [&] { return !outputOf(callId).isEmpty(); });
    return outputOf(callId);
  };
  // The model asks for an action while only the relayed words are in the conversation, so it is
  // refused with an error it can read.
  EXPECT_EQ(call("before"), "{\"ok\":false,\"error\":\"not_until_the_user_speaks\"}");
  // The user's own words, once transcribed, open the lock.
  p->server(event("conversation.item.input_audio_transcription.completed", {{"transcript", "Please scroll down"}}));
  // Only the refusal is ruled out; how the scrolling itself turns out is not judged here.
  EXPECT_NE(call("after"), "{\"ok\":false,\"error\":\"not_until_the_user_speaks\"}");
}
