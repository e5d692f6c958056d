// Calls from another process ring in the running shell: a call_peer_node
// (a whole call manager of "u2") calls the signed-in user over the fake
// backend's call hub (TLS); the card shows above the page with the name the
// user knows the caller by, the desktop is asked for attention, and the
// card's buttons answer (media flows both ways) or decline.

#include "call_overlay_world.h"

#include "calls/call_node.h"
#include "support/fake_call_hub.h"
#include "support/fake_notifier.h"
#include "support/recording_presenter.h"

#include "core/i18n/locale_controller.h"
#include "core/services/app_lock/app_lock.h"
#include "features/calls/services/call_manager.h"
#include "core/shared/services/auth/account_store.h"
#include "features/calls/presentation/widgets/cross_account_call_prompt.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/services/storage/preferences.h"
#include "core/theme/app_theme.h"
#include "features/calls/presentation/widgets/call_layer_widgets.h"
#include "features/calls/presentation/widgets/locked_call_surface_view.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/window_call_attention.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/app_data_cache.h"
#include "features/calls/presentation/widgets/desktop_incoming_call_card.h"
#include "features/calls/presentation/widgets/global_call_overlay.h"
#include "features/calls/presentation/widgets/halvix_call_console.h"
#include "features/calls/presentation/widgets/let_ai_answer_panel.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "l10n/keys/ai.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <cmath>

namespace {

// Fixture for calls between two processes: the shell runs here on the simulated clock, the
// caller's CallNode runs in real time elsewhere, and both meet at the hub in calls. SetUp seeds
// tokens, profiles and the cached connections, a test then opens the shell with open(), brings a
// node up with up(), and uses wait() for whatever depends on the other side.
class OverlayCallsTest : public CallOverlayWorld {
protected:
  // A test source instead of a microphone and loopback addresses only, so the media can flow
  // between two processes on one machine and the tests can measure a known tone.
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  void SetUp() override {
    CallOverlayWorld::SetUp();
    // With no ICE servers in the list the peers have only their own local candidates to connect
    // with, so no STUN or TURN server is contacted.
    calls.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
    // Requests and hub connections that carry this token count as "me". The profile handler below
    // and the tests that count a user's hub invocations rely on this mapping.
    calls.setUserForToken("access-1", "me");
    // The profiles the call hub's users have; the caller's own name differs
    // from the one the user's connections know.
    backend.on("GET", "/User/get", [this](const RecordedRequest& r) {
      // The reply depends on who asks, so one route serves both processes: each side reads its own
      // profile. The markup in u3's first name is there for the escaping test.
      const QString user = calls.userOfRequest(r);
      if (user == u"me") return ok(QJsonObject{{"id", "me"}, {"firstName", "Ada"}, {"lastName", "Lovelace"}});
      if (user == u"u3") return ok(QJsonObject{{"id", "u3"}, {"firstName", "<b>x</b>"}});
      return ok(QJsonObject{{"id", user}, {"firstName", "G."}});
    });
    // The connections hold u2 under the full name, while u2's own profile says only "G.", so a
    // card that reads "Grace Hopper" proves which source wins. u3 is left out and is therefore
    // shown by its own profile name. The cache is filled before the shell exists, so the first
    // ring already finds it.
    const QJsonObject grace{{"userId", "u2"}, {"firstName", "Grace"}, {"lastName", "Hopper"}};
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(
        CallerIdentityResolver::cacheKeyFor("me"), QJsonObject{{"connected", QJsonArray{QJsonObject{{"user", grace}}}}})));
  }
  // The shell, on the dashboard or, after a long pause, under the app lock.
  void open(bool locked = false) {
    // The lock is decided from stored state when the shell starts, so the remembered sign-in and
    // the last active time have to be written before MyApp is created.
    if (locked) {
      (void)runTask(SecureCredentials::rememberSignInNameOnly("me", "ada@example.com"));
      // 31 minutes are 1,860,000 ms, counted back from the simulated clock and not from the
      // machine's time, because the app compares against the same clock.
      Preferences::instance().setInt(AppLock::lastActiveKey, clock.nowMsSinceEpoch() - 31 * 60 * 1000);
    }
    app = std::make_unique<MyApp>();
    app->resize(1000, 700);
    app->show();
    ASSERT_TRUE(wait(
        [&] {
          // The page or the lock alone is not enough: a call sent before the user's hub connection
          // is up would have nobody to ring, so both conditions must hold.
          const bool ready = locked ? AppLock::instance().locked().value()
                                    : app->navigator()->currentName() == "/dashboard";
          return ready && CallManager::instance().hub().isConnected();
        },
        20000));
  }
  // The shell goes first, while the hub, the notifier and the world's fakes that it uses still
  // exist.
  void TearDown() override {
    app.reset();
    CallOverlayWorld::TearDown();
  }
  // Real time for the media and the other process, the app's clock in small steps.
  bool wait(const std::function<bool()>& done, int ms = 15000) {
    // Polls done() while this thread's event loop turns, up to ms of real time. Each poll moves
    // the app's clock by 20 ms, so timers in the app fire although nothing else advances it. A
    // condition that stays false turns the call into a plain pause, as the callers with 300 ms use
    // it.
    int step = 0;
    return QTest::qWaitFor(
        [&] {
          // Every fifth poll, that is every 100 ms of the app's clock, the hub pings its
          // connections, so a long wait does not look like a silent server to the clients.
          if (++step % 5 == 0) calls.hub().ping();
          clock.advance(Millis(20));
          return done();
        },
        ms);
  }
  // Another account's whole call manager in a process of its own.
  static CallNode caller(const QString& user) { return CallNode(user, FakeCallHub::jwtFor(user), "tone-880", "blue"); }
  // The hub the node connects to is served by this process, so the wait must keep the event loop
  // here turning. A call command sent before this returns true would come from a node without a
  // connection.
  bool up(CallNode& node) {
    return wait([&] { return node.call().value("hub").toBool(); }, 20000);
  }
  // Looked up afresh at each use, since the card comes and goes with the ringing: null means that
  // no card is up. Needs open() first, because the overlay is attached by the shell.
  DesktopIncomingCallCard* card() const { return GlobalCallOverlay::attached()->card(); }
  // Clicks the middle of a button found by its object name. A failed ASSERT leaves only this
  // helper, so the calling test runs on after it.
  void press(const char* name) {
    ASSERT_TRUE(card());
    QWidget* b = card()->findChild<QWidget*>(name);
    ASSERT_TRUE(b && b->isVisible()) << name;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }

  // Light, dark, then Arabic from right to left.
  void shots(const QString& name) {
    // The pictures go to the directory in HALVIX_SHOT_DIR, or to the temporary directory when it
    // is unset, in a subdirectory made on demand.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("call_overlay"));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      (void)runTask(AppTheme::setMode(mode));
      (void)wait([] { return false; }, 300);
      // The pause before each picture gives the new theme time to reach the widgets; grabbing at
      // once could catch the old colours.
      EXPECT_TRUE(app->grab().save(dir.filePath(name + (mode == HalvixThemeMode::light ? "_light.png" : "_dark.png"))));
    }
    (void)runTask(AppTheme::setMode(HalvixThemeMode::light));
    (void)runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    app->setLayoutDirection(Qt::RightToLeft);
    (void)wait([] { return false; }, 300);
    EXPECT_TRUE(app->grab().save(dir.filePath(name + "_rtl.png")));
    (void)runTask(LocaleController::instance().setLocale(std::nullopt));
    // Language, direction and theme are put back because the tests go on after the pictures and
    // compare English texts.
    app->setLayoutDirection(Qt::LeftToRight);
    (void)runTask(AppTheme::setMode(HalvixThemeMode::system));
  }

  // Declared before app, so members are destroyed in the right order too: the shell before the hub
  // and the notifier it talks to.
  FakeCallHub calls{backend};
  FakeNotifier notifier;
  std::unique_ptr<MyApp> app;
};

// Follows one voice call through ringing, answer, media in both directions and the caller's
// hang-up. Each step waits for the state of the far process as well as the local one, because
// either side may get there first.
TEST_F(OverlayCallsTest, ACallRingsAboveThePageAndTheCardAnswersIt) {
  open();
  CallNode grace = caller("u2");
  ASSERT_TRUE(up(grace)) << grace.process().standardError().right(2000).constData();
  // Leaving the dashboard shows that the card does not depend on the page, and makes the later
  // move to the messages page a change that can be observed.
  app->navigator()->pushNamed("/dashboard/devices");
  grace.send({{"cmd", "call"}, {"to", "me"}, {"video", false}});
  // Waits for the name and not just for the card, as the caller is looked up asynchronously and
  // the card may be up before the result is.
  ASSERT_TRUE(wait([&] { return card() && card()->shownLabel() == "Grace Hopper"; }))
      << (card() ? card()->shownLabel().toStdString() : "no card");
  EXPECT_TRUE(card()->isVisible());
  EXPECT_EQ(card()->statusLine(), "Incoming voice call");
  EXPECT_TRUE(CallManager::instance().ringing().chime().isPlaying());
  // The desktop's attention: the window forward and one notification.
  ASSERT_TRUE(wait([&] { return notifier.shown.size() == 1; }));
  EXPECT_EQ(notifier.shown[0].summary, "Incoming voice call");
  EXPECT_TRUE(app->isActiveWindow());

  press("incoming-call-accept");
  ASSERT_TRUE(wait([&] { return grace.status() == "Connected" && CallManager::instance().phase() == CallPhase::inCall; }))
      << grace.statuses().join(" | ").toStdString();
  EXPECT_FALSE(card()) << "no card while the call runs";
  // Ringing stopped: its notification is closed.
  EXPECT_TRUE(wait([&] { return notifier.closed.contains(notifier.shown[0].id); }));
  // Still one after the closing: answering took the notification away without raising another.
  EXPECT_EQ(notifier.shown.size(), 1);
  // The call console was asked for, and the media flows: the far side
  // counts our packets and hears our tone.
  EXPECT_TRUE(wait([&] { return app->navigator()->currentName() == "/dashboard/messages"; }));
  // isVisible() stays true for a widget that others cover completely, so the visible region is
  // checked as well; it is empty when nothing of the console can be seen.
  const auto consoleShown = [&] {
    for (HalvixCallConsole* console : app->findChildren<HalvixCallConsole*>())
      if (console->isVisible() && !console->visibleRegion().isEmpty()) return true;
    return false;
  };
  EXPECT_TRUE(wait(consoleShown, 5000)) << "the console is on screen";
  const Heard heard = grace.listen(2);
  // WebRTC voice usually comes in 20 ms packets, so more than 20 of them are over 0.4 s of sound:
  // a stream and not a few stray packets.
  EXPECT_GT(heard.audioPackets, 20) << "RTP from the answering side";
  EXPECT_GT(heard.level, -30.0) << "our test tone is heard";
  // And on our side the caller's voice arrives: its packets counted and its
  // 880 Hz tone heard loud.
  WebRtcPeerConnection* pc = CurrentCall::peerConnection(&CallManager::instance());
  ASSERT_TRUE(pc);
  // Starts far below the -30 dB limit, so the wait cannot succeed before the first measurement has
  // arrived.
  double level = -200;
  double peakHz = 0;
  // With the shell as context object the slot runs on the shell's thread, where the wait below
  // reads both values.
  QObject::connect(pc, &WebRtcPeerConnection::remoteAudioLevel, app.get(), [&](const QString&, double db, double hz) {
    level = db;
    peakHz = hz;
  });
  // Loudness alone could be any sound, so the strongest frequency must also lie between 850 and
  // 910 Hz, around the 880 Hz tone that caller() gives the node.
  EXPECT_TRUE(wait([&] { return level > -30.0 && std::abs(peakHz - 880) < 30; }, 5000))
      << level << " dB, loudest at " << peakHz << " Hz";
  // Stops the test here when no inbound stream exists, since reading element 0 of an empty list is
  // not allowed.
  ASSERT_FALSE(pc->inboundRtpPackets().isEmpty());
  EXPECT_GT(pc->inboundRtpPackets().at(0), 20u) << "RTP from the caller";
  grace.send({{"cmd", "hangup"}});
  EXPECT_TRUE(wait([&] { return CallManager::instance().phase() == CallPhase::idle; }));
}

// A message for a conversation that is not open is handed to the local
// notifications; where the platform has none, no hand-over is tried, so no
// message ends as a reported failure.
TEST_F(OverlayCallsTest, AMessageAlertIsOnlyTriedWhereNotificationsCanBeShown) {
  open();
  GlobalCallOverlay* overlay = GlobalCallOverlay::attached();
  ASSERT_TRUE(overlay);
  // The two kinds of message carry their text under different keys, "body" for the direct one and
  // "text" for the group one, and the group's title comes from its name and not from the sender.
  const QJsonObject direct{{"id", "m1"}, {"from", "u2"}, {"fromName", "Grace"}, {"body", "hi"}};
  const QJsonObject group{{"groupId", "g1"}, {"groupName", "Book club"}, {"from", "u2"}, {"text", "hey"}};
  overlay->handleIncomingMessage(direct);
  overlay->handleIncomingGroupMessage(group);
  ASSERT_TRUE(wait([&] { return notifications->shown.size() == 2; }));
  EXPECT_EQ(notifications->shown[0].body, "hi");
  EXPECT_EQ(notifications->shown[1].title, "Book club");

  // The recorder was handed over with its ownership, so once it is replaced the borrowed pointer
  // must not be used again and is cleared with it.
  LocalNotifications::setInstance(nullptr);
  notifications = nullptr;
  overlay->handleIncomingMessage(direct);
  overlay->handleIncomingGroupMessage(group);
  (void)wait([] { return false; }, 300);
  // Alerts run in the background and their failures land in this log instead of reaching the
  // caller, so the test pauses first and then looks for an entry.
  EXPECT_TRUE(crashes->at("global_call_overlay.alert_quietly").isEmpty());
}

TEST_F(OverlayCallsTest, DeclineEndsTheCallAndEachRingIsOneEscapedNotification) {
  open();
  CallNode stranger = caller("u3");
  ASSERT_TRUE(up(stranger)) << stranger.process().standardError().right(2000).constData();
  stranger.send({{"cmd", "call"}, {"to", "me"}, {"video", true}});
  ASSERT_TRUE(wait([&] { return card() != nullptr; }));
  ASSERT_TRUE(wait([&] { return notifier.shown.size() == 1; }));
  EXPECT_EQ(notifier.shown[0].summary, "Incoming video call");
  // Desktop notification bodies may be read as markup, so the brackets arrive as entities, while
  // the card shows plain text and gets the name unchanged.
  EXPECT_EQ(notifier.shown[0].body, "&lt;b&gt;x&lt;/b&gt;") << "the caller's name is never markup";
  EXPECT_EQ(card()->shownLabel(), "<b>x</b>") << "shown as typed";
  press("incoming-call-decline");
  // Both ends are checked: the caller must learn of the refusal through the hub, and the card here
  // must go.
  ASSERT_TRUE(wait([&] { return stranger.phase() == "idle" && !card(); })) << stranger.statuses().join(" | ").toStdString();
  EXPECT_TRUE(wait([&] { return notifier.closed.contains(notifier.shown[0].id); }));

  // A ring while the last notification is still up replaces it.
  WindowCallAttention& attention = static_cast<WindowCallAttention&>(DesktopCallAttention::instance());
  attention.raiseForIncomingCall("Ana", "Incoming voice call");
  // The id comes back from the notifier asynchronously. Without waiting for it, the next ring
  // would have no id to replace and would put up a second notification.
  ASSERT_TRUE(wait([&] { return notifier.shown.size() == 2 && attention.shownNotification().has_value(); }));
  attention.raiseForIncomingCall("Ben", "Incoming voice call");
  ASSERT_TRUE(wait([&] { return notifier.shown.size() == 3; }));
  EXPECT_EQ(notifier.shown[2].replacesId, notifier.shown[1].id);
  // A replacement keeps the id: Ana's entry at index 1 and Ben's at index 2 are the same
  // notification on screen, so the single clear() below leaves none open.
  EXPECT_EQ(notifier.shown[2].id, notifier.shown[1].id);
  attention.clear();
  EXPECT_TRUE(wait([&] { return notifier.open.isEmpty(); }));
}

TEST_F(OverlayCallsTest, UnderTheLockAVideoCallIsAnsweredOnceAsVoiceAndTheLockStays) {
  open(true);
  // Searched for each time, because the surface exists only while there is a call; a null result
  // is the expected state before and after it.
  const auto surface = [&] { return app->findChild<LockedCallSurfaceView*>("locked-call-surface"); };
  EXPECT_FALSE(surface()) << "nothing without a call";
  CallNode grace = caller("u2");
  ASSERT_TRUE(up(grace)) << grace.process().standardError().right(2000).constData();
  grace.send({{"cmd", "call"}, {"to", "me"}, {"video", true}});
  ASSERT_TRUE(wait([&] { return surface() && surface()->incomingCard(); }));
  DesktopIncomingCallCard* ringing = surface()->incomingCard();
  EXPECT_EQ(ringing->statusLine(), "Incoming voice call") << "the lock always answers as voice";
  // Under the lock the card offers only answering by the user, so the assistant's button must be
  // missing.
  EXPECT_FALSE(ringing->hasLetAiAnswer());
  ASSERT_TRUE(surface()->lockedNote());
  EXPECT_EQ(surface()->lockedNote()->text(), "Halvix stays locked during this call.");
  const QRect card = surface()->geometry();
  // QRect::right() is the last column inside the rectangle, x + width - 1. In a window 1000 wide a
  // card that touches the edge has right() = 999, and 1000 - 999 - 1 = 0; bottom() works the same
  // way.
  EXPECT_EQ(app->width() - card.right() - 1, 0) << "in the bottom-right corner";
  EXPECT_EQ(app->height() - card.bottom() - 1, 0);
  shots("locked_ringing");

  // Two quick taps: one answer.
  QWidget* accept = ringing->findChild<QWidget*>("incoming-call-accept");
  // Both clicks go out before the test waits again, so the second one arrives while the first
  // answer is still under way and has to be ignored by the card or the call manager.
  QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
  QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
  ASSERT_TRUE(wait([&] { return grace.status() == "Connected" && surface() && surface()->inCallCard(); }))
      << grace.statuses().join(" | ").toStdString();
  // Counted at the hub and filtered by user, so the number shows what was really sent by this
  // side, whatever the widgets display.
  int answers = 0;
  for (const HubInvocation& i : calls.hub().invocations())
    if (i.target == "SendAnswer" && calls.userOf(i.connection) == "me") ++answers;
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(CallManager::instance().isVideoCall());
  EXPECT_TRUE(AppLock::instance().locked().value()) << "answering unlocks nothing";
  EXPECT_EQ(surface()->lockedNote()->text(), "Halvix stays locked during this call.");

  LockedInCallCard* live = surface()->inCallCard();
  EXPECT_EQ(live->peerLine(), "Grace Hopper");
  // Reaching one second proves that the line is updated during the call and is not just the text
  // from the moment of answering.
  ASSERT_TRUE(wait([&] { return surface()->inCallCard()->secondLine() == "00:01"; }, 5000));
  EXPECT_EQ(live->muteButton()->iconAsset(), "assets/icons/mic.svg");
  QTest::mouseClick(live->muteButton(), Qt::LeftButton, {}, live->muteButton()->rect().center());
  ASSERT_TRUE(wait([&] { return CurrentCall::micMuted(&CallManager::instance()); }));
  // The card is fetched through the surface again, so the check also holds if the change of state
  // gave it a new card.
  EXPECT_EQ(surface()->inCallCard()->muteButton()->iconAsset(), "assets/icons/mic-off.svg");
  shots("locked_in_call");
  QWidget* end = surface()->inCallCard()->hangUpButton();
  QTest::mouseClick(end, Qt::LeftButton, {}, end->rect().center());
  ASSERT_TRUE(wait([&] { return grace.phase() == "idle" && !surface(); }));
  EXPECT_TRUE(AppLock::instance().locked().value());
}

// The call is answered first and the assistant is asked in afterwards, so a refusal must cost only
// the assistant. Whether the refusal comes from the missing room or from the service depends on
// the run, and the checks accept both ways.
TEST_F(OverlayCallsTest, LetAiAnswerAnswersFirstAndARefusedAiLeavesTheUserInTheCall) {
  RecordingPresenter snacks;
  HalvixOverlayPresenter::setInstance(&snacks);
  // The request itself succeeds and the refusal sits inside the data, so the app has to read
  // accepted and reasonCode and cannot go by success alone.
  backend.on("POST", "/api/AiCall/group/join",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"accepted", false}, {"reasonCode", "no_credits"}}}}));
  open();
  CallNode grace = caller("u2");
  ASSERT_TRUE(up(grace)) << grace.process().standardError().right(2000).constData();
  grace.send({{"cmd", "call"}, {"to", "me"}, {"video", false}});
  ASSERT_TRUE(wait([&] { return card() != nullptr; }));
  press("incoming-let-ai-answer");
  GlobalCallOverlay* overlay = GlobalCallOverlay::attached();
  ASSERT_TRUE(wait([&] { return overlay->aiPanel() != nullptr; }));
  QWidget* sheet = overlay->aiPanel()->findChild<QWidget*>("ai-group-join-sheet");
  ASSERT_TRUE(sheet);
  sheet->findChild<QRadioButton*>("ai-group-floor-ai-and-me")->setChecked(true);
  // The spaces around the text are deliberate: the request must carry the instruction trimmed.
  sheet->findChild<QPlainTextEdit*>("ai-group-instruction")->setPlainText("  Ask what it is about  ");
  QWidget* cta = sheet->findChild<QWidget*>("ai-group-join-cta");
  QTest::mouseClick(cta, Qt::LeftButton, {}, cta->rect().center());
  // Checked straight after the click without a wait, so the panel has to close within the click
  // itself and not when the call connects.
  EXPECT_FALSE(overlay->aiPanel()) << "the panel closes before the call is answered";
  EXPECT_TRUE(overlay->isAiAnswering());
  ASSERT_TRUE(wait([&] { return grace.status() == "Connected" && !overlay->isAiAnswering(); }))
      << grace.statuses().join(" | ").toStdString();
  // Without a room for the assistant the AI is refused before it is asked;
  // with one, the AI-call service refuses and the room is given up.
  bool roomOpened = false;
  for (const HubInvocation& i : calls.hub().invocations())
    if (i.target == "JoinCallRoom" && calls.userOf(i.connection) == "me") roomOpened = true;
  const AppLocalizations& t = AppLocalizations::of(app.get());
  // Only the service's answer carries the reason no_credits. Without a room it was never asked, so
  // the text for an unknown reason is shown.
  EXPECT_EQ(snacks.lastText(), roomOpened ? t.text(tx::aiCallsBlockedNoCredits) : t.text(tx::aiCallsBlockedUnknown));
  if (roomOpened) {
    ASSERT_FALSE(backend.requestsTo("/api/AiCall/group/join").isEmpty());
    EXPECT_EQ(backend.requestsTo("/api/AiCall/group/join").last().json().value("instruction").toString(),
              "Ask what it is about");
  }
  EXPECT_EQ(CallManager::instance().phase(), CallPhase::inCall) << "the call stays answered";
  EXPECT_FALSE(CurrentCall::micMuted(&CallManager::instance())) << "with the AI and me the user keeps the microphone";
  grace.send({{"cmd", "hangup"}});
  EXPECT_TRUE(wait([&] { return CallManager::instance().phase() == CallPhase::idle; }));
  // The shell is destroyed before the presenter is taken away, so nothing can still report to
  // snacks, which ends with this function.
  app.reset();
  HalvixOverlayPresenter::setInstance(nullptr);
}

// The other saved account's call: its prompt, and an answer that switches
// to that account, where the caller's next resend of the offer rings and is
// answered at once.
TEST_F(OverlayCallsTest, AnotherAccountsCallIsAnsweredOnThatAccountAfterTheSwitch) {
  // Gives the second account its own identity at the hub; it must be known before the shell opens
  // a connection with that token.
  calls.setUserForToken("work-token", "work");
  // Stores the running session of "me" as a saved account first, so that adding "work" makes two
  // accounts and not one.
  ASSERT_TRUE(runTask(AccountStore::captureActiveSession()));
  SavedAccount work;
  work.userId = "work";
  work.token = "work-token";
  work.refreshToken = "refresh-work";
  work.displayName = "Work";
  work.email = "work@example.com";
  // One hour ahead by the simulated clock, so the saved session counts as unexpired when the shell
  // compares it with that clock.
  work.expireDate = clock.nowUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(work)));
  open();
  // The inactive account holds a hub connection of its own; without it the call to "work" would
  // have nowhere to arrive.
  ASSERT_TRUE(wait([&] { return !calls.connectionsOf("work").isEmpty(); }, 20000));
  CallNode grace = caller("u2");
  ASSERT_TRUE(up(grace)) << grace.process().standardError().right(2000).constData();
  grace.send({{"cmd", "call"}, {"to", "work"}, {"video", false}});
  GlobalCallOverlay* overlay = GlobalCallOverlay::attached();
  ASSERT_TRUE(wait([&] { return overlay->prompt() != nullptr; }));
  EXPECT_TRUE(overlay->prompt()->accountLine().startsWith("Call for Work"));
  EXPECT_FALSE(card()) << "the active account's card does not ring for it";
  QWidget* answer = overlay->prompt()->findChild<QWidget*>("cross-account-call-answer");
  ASSERT_TRUE(answer);
  QTest::mouseClick(answer, Qt::LeftButton, {}, answer->rect().center());
  // The longer limit covers the whole chain: switching the account, connecting as "work" and
  // waiting for the caller's next offer.
  ASSERT_TRUE(wait([&] { return grace.status() == "Connected"; }, 30000)) << grace.statuses().join(" | ").toStdString();
  EXPECT_EQ(AccountSession::current().userId(), "work");
  EXPECT_EQ(CallManager::instance().phase(), CallPhase::inCall);
  grace.send({{"cmd", "hangup"}});
  EXPECT_TRUE(wait([&] { return CallManager::instance().phase() == CallPhase::idle; }));
}

// Hours appear only from 3600 s on and are not padded, while minutes and seconds always have two
// digits. 247 s are 4 * 60 + 7, so "04:07"; 3723 s are 3600 + 2 * 60 + 3, so "1:02:03". A negative
// time, as from a clock set back, reads as zero.
TEST(LockedInCallCardTest, ElapsedTimes) {
  struct Case {
    int seconds;
    const char* text;
  };
  for (const Case& c : {Case{-5, "00:00"}, Case{0, "00:00"}, Case{59, "00:59"}, Case{247, "04:07"}, Case{3599, "59:59"},
                        Case{3600, "1:00:00"}, Case{3723, "1:02:03"}, Case{36000, "10:00:00"}})
    EXPECT_EQ(LockedInCallCard::formatElapsed(c.seconds), c.text) << c.seconds;
}

}  // namespace
