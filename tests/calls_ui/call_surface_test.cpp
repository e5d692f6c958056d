// The Messages screen's calls with the call manager driven through every
// phase: placing a call and its log, the page after an unanswered call, which
// page shows, minimising and expanding, the renderers' bindings and nudges,
// the group renderers, and adding people.

#include "calls_ui_world.h"

#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/messages/presentation/controller/call_surface_controller.h"

#include <QHash>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

// Counts what it is asked and shows frames only when told; its start-up
// takes `initDelay` on the fake clock.
class FakeRenderer : public CallVideoRenderer {
public:
  explicit FakeRenderer(Millis initDelay) : m_initDelay(initDelay) {}
  // The hook runs in the destructor body, while the members still exist, so it can read
  // `disposed`.
  ~FakeRenderer() override {
    if (onGone) onGone(this);
  }
  // The flag turns true only after the delay, which leaves a window in which other work can run
  // while this renderer is still starting.
  QCoro::Task<> initialize() override {
    co_await delay(m_initDelay);
    m_initialized = true;
  }
  bool isInitialized() const override { return m_initialized; }
  const std::optional<CallMediaStream>& source() const override { return m_source; }
  // Clearing the source counts as an assignment but not as a stream assignment. A reset that
  // clears and then sets the stream therefore adds 2 to `assignments` and 1 to
  // `streamAssignments`.
  void setSource(std::optional<CallMediaStream> stream) override {
    ++assignments;
    if (stream) ++streamAssignments;
    m_source = std::move(stream);
  }
  QSize lastFrameSize() const override { return frame; }
  void dispose() override { disposed = true; }

  int assignments = 0;
  int streamAssignments = 0;
  QSize frame;
  bool disposed = false;
  // Told when the surface lets go of it, so nothing reads it afterwards.
  std::function<void(FakeRenderer*)> onGone;

private:
  Millis m_initDelay;
  bool m_initialized = false;
  std::optional<CallMediaStream> m_source;
};

class FakeTransport : public GroupCallTransport {
public:
  // Answers for whatever id it is given, so the renderers that come to exist are decided by the
  // lists passed to setGroupCall and not by this fake.
  std::optional<CallMediaStream> remoteStreamFor(const QString& id) const override {
    return CallMediaStream{"cam-" + id, {{"v-" + id, true}}, {}};
  }
  std::optional<CallMediaStream> remoteScreenStreamFor(const QString& id) const override {
    return CallMediaStream{"screen-" + id, {{"s-" + id, true}}, {}};
  }
};

// Audio track ids are made from the stream's id: stream("s1", {"a", "b"}, 2) has video tracks a
// and b and audio tracks s1-a0 and s1-a1.
CallMediaStream stream(const QString& id, QStringList videoIds, int audio = 1) {
  CallMediaStream s{id, {}, {}};
  for (const QString& v : videoIds) s.videoTracks.append({v, true});
  for (int i = 0; i < audio; ++i) s.audioTracks.append({id + "-a" + QString::number(i), true});
  return s;
}

class CallSurfaceWorld : public CallsUiWorld {
protected:
  void SetUp() override {
    CallsUiWorld::SetUp();
    backend.on("POST", "/Call/logs", ok(record("new", "dana", 0)));
    makeSurface();
  }
  void TearDown() override {
    // The surface has to go before the fixture's members do. It is declared first among them, so
    // left to the destructor it would be destroyed last, after the lists its renderers' onGone
    // hooks write to.
    surface.reset();
    CallsUiWorld::TearDown();
  }
  // Tests call this again to get a fresh surface, either after dropping the old one or to give the
  // renderers a slow start. Recorded messages, names and counters are kept across such a call.
  void makeSurface(Millis initDelay = Millis(0)) {
    surface.reset();
    renderers.clear();
    surface = std::make_unique<CallSurfaceController>();
    CallSurfaceController::Ports ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    ports.profileFor = [this](const QString& id) { return profiles.value(id).toMap(); };
    ports.connections = [this] { return connections; };
    ports.self = [] { return CallSurfaceController::Self{"me", "", "", ""}; };
    ports.scheduleHistoryRefresh = [this] { ++historyRefreshes; };
    ports.afterFrame = [this](std::function<void()> f) { frames.push_back(std::move(f)); };
    // The page is answered at once with the choice the test has set. The reason for the missing
    // answer is folded into the recorded name, so one list shows both who was called and why the
    // page came.
    ports.noAnswer = [this](QString name, std::optional<QString>,
                            CallUnanswered why) -> QCoro::Task<std::optional<CallNoAnswerAction>> {
      noAnswerNames.append(why == CallUnanswered::busy ? name + " (busy)" : name);
      const std::optional<CallNoAnswerAction> choice = noAnswerChoice;
      co_return choice;
    };
    ports.openChat = [this](QVariantMap user) -> QCoro::Task<> {
      openedChats.append(user);
      co_return;
    };
    ports.pickConnections = [this](QVariantList candidates) -> QCoro::Task<std::optional<QStringList>> {
      offered = candidates;
      const std::optional<QStringList> choice = picked;
      co_return choice;
    };
    // Each lookup is recorded, but a name reaches the cache only if the test has put one in
    // `resolvedNames`. An unknown person therefore stays nameless after the lookup, and
    // cachedCallerName keeps returning an empty string.
    ports.resolveCaller = [this](QString id) -> QCoro::Task<> {
      lookups.append(id);
      if (resolvedNames.contains(id)) cachedNames.insert(id, resolvedNames.value(id));
      co_return;
    };
    ports.cachedCallerName = [this](const QString& id) { return cachedNames.value(id); };
    ports.refreshCallers = [this] { ++callerRefreshes; };
    // Ownership passes to the surface; the fixture keeps only a raw pointer, which the onGone hook
    // removes when the renderer is deleted.
    ports.makeRenderer = [this, initDelay] {
      auto r = std::make_unique<FakeRenderer>(initDelay);
      renderers.push_back(r.get());
      r->onGone = [this](FakeRenderer* gone) {
        // Only the address is kept, for comparing later. The object is about to be gone, so
        // entries of `released` must not be dereferenced.
        if (gone->disposed) released.insert(gone);
        renderers.erase(std::remove(renderers.begin(), renderers.end(), gone), renderers.end());
      };
      return r;
    };
    // The three group ports write their steps into one list, so a test can check the order across
    // them as well as the arguments.
    ports.upgradeToGroup = [this](QString id, QVariantMap info) -> QCoro::Task<std::optional<QString>> {
      groupSteps.append("upgrade " + id + " as " + info.value("inviterName").toString());
      co_return QStringLiteral("room-1");
    };
    ports.inviteToGroup = [this](QString id, QVariantMap) -> QCoro::Task<> {
      groupSteps.append("invite " + id);
      co_return;
    };
    ports.startGroupCall = [this](QStringList ids, QVariantMap info, bool video) -> QCoro::Task<std::optional<QString>> {
      groupSteps.append("start " + ids.join(',') + " as " + info.value("inviterName").toString() +
                        (video ? " with video" : ""));
      co_return QStringLiteral("room-2");
    };
    // The ports go in before start(), which already asks for renderers. Their start-up runs on the
    // fake clock, so the clock has to be driven before a test can count on them.
    surface->setPorts(std::move(ports));
    surface->start();
    (void)driveUntil(clock, [this] { return surface->localRenderer().isInitialized(); });
  }
  void runFrames() {
    // The queue is moved out first, so a callback that asks for another frame lands in the next
    // round and does not disturb the loop. The drive that follows has a condition that is never
    // met: it just gives the coroutines begun by these callbacks time to finish.
    auto pending = std::move(frames);
    frames.clear();
    for (auto& f : pending) f();
    (void)driveUntil(clock, [] { return false; }, 30);
  }
  // The manager is a singleton and keeps its phase when a surface is destroyed, so a test that
  // replaces the surface has to end the call itself.
  CallManager& calls() { return CallManager::instance(); }
  // The cast holds because makeRenderer creates nothing but FakeRenderer objects.
  FakeRenderer& fake(CallVideoRenderer& r) { return static_cast<FakeRenderer&>(r); }
  // Searches from the newest request backwards and skips those to the same path that are not a
  // POST. Without any POST it returns an empty object, so lookups in it give undefined values.
  QJsonObject lastLogBody() {
    const auto sent = backend.requestsTo("/Call/logs");
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->method == "POST") return it->json();
    return {};
  }

  std::unique_ptr<CallSurfaceController> surface;
  std::vector<FakeRenderer*> renderers;  // those alive
  std::set<const FakeRenderer*> released;  // disposed and then deleted
  std::vector<std::function<void()>> frames;
  QStringList shown, noAnswerNames, lookups, groupSteps;
  QList<QVariantMap> openedChats;
  // With cancel the page closes without a follow-up; tests set another choice before ending the
  // call.
  std::optional<CallNoAnswerAction> noAnswerChoice = CallNoAnswerAction::cancel;
  // Starts as no value, which is a different answer from an empty list; both mean that nobody was
  // picked.
  std::optional<QStringList> picked;
  QVariantList offered, connections;
  QVariantMap profiles;
  QHash<QString, QString> resolvedNames, cachedNames;
  int historyRefreshes = 0;
  int callerRefreshes = 0;
};

TEST_F(CallSurfaceWorld, PlacingACallLogsItFirstAndAFailedSetUpIsShown) {
  ASSERT_TRUE(drive(surface->startCall("dana", false)));
  ASSERT_TRUE(backend.waitForRequest("/Call/logs"));
  const QJsonObject body = lastLogBody();
  // Dana has no profile here, so no name fields are sent. QJsonObject returns its keys sorted,
  // which fixes the order of this list.
  EXPECT_EQ(body.keys(), (QStringList{"CallType", "Direction", "Outcome", "PeerUserId", "StartedAt"}));
  EXPECT_EQ(body.value("CallType"), "voice");
  EXPECT_EQ(body.value("Outcome"), "pending");
  EXPECT_TRUE(body.value("StartedAt").toString().endsWith('Z'));
  // This world has no microphone: the set-up fails and the user is told.
  EXPECT_EQ(shown, QStringList{"Failed to start call: no microphone can be opened"});

  profiles.insert("eli", QVariantMap{{"firstName", "Eli"}, {"email", "eli@example.com"}});
  ASSERT_TRUE(drive(surface->startCall("eli", true)));
  // The first call's request is already recorded, so the wait asks for two; otherwise it could end
  // before Eli's log is sent.
  ASSERT_TRUE(backend.waitForRequest("/Call/logs", Millis(5000), 2));
  EXPECT_EQ(lastLogBody().value("CallType"), "video");
  EXPECT_EQ(lastLogBody().value("PeerFirstName"), "Eli");
  // A profile without a last name leaves the key out of the body instead of sending it empty.
  EXPECT_FALSE(lastLogBody().contains("PeerLastName"));
}

TEST_F(CallSurfaceWorld, AnUnansweredCallOffersItsChoicesOnceAfterTheNextFrame) {
  profiles.insert("dana", QVariantMap{{"firstName", "Dana"}, {"lastName", "Ray"}});
  calls().setCallState(CallPhase::calling, "dana", true, QStringLiteral("Calling…"));
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("No answer"));
  // The history refresh is scheduled as soon as the call ends and does not wait for the frame that
  // brings the page.
  EXPECT_EQ(historyRefreshes, 1);
  EXPECT_TRUE(noAnswerNames.isEmpty()) << "not before the next frame";
  // A second unanswered end while it is scheduled shows nothing more.
  calls().setCallState(CallPhase::calling, "dana", true);
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("No answer"));
  runFrames();
  EXPECT_EQ(noAnswerNames, QStringList{"Dana Ray"});
  // The page's guard is free again once a choice is made; the later calls in this test rely on
  // that to get a page of their own.
  EXPECT_FALSE(surface->isNoAnswerShown());

  // Calling again after a video call places a video call.
  noAnswerChoice = CallNoAnswerAction::callAgain;
  calls().setCallState(CallPhase::calling, "dana", true);
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("No answer"));
  runFrames();
  ASSERT_TRUE(backend.waitForRequest("/Call/logs"));
  EXPECT_EQ(lastLogBody().value("CallType"), "video");

  noAnswerChoice = CallNoAnswerAction::message;
  calls().setCallState(CallPhase::calling, "dana", false);
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("No answer"));
  runFrames();
  ASSERT_EQ(openedChats.size(), 1);
  // The chat gets the person's id together with a display name joined from the profile's first and
  // last names.
  EXPECT_EQ(openedChats.first().value("userId"), "dana");
  EXPECT_EQ(openedChats.first().value("displayName"), "Dana Ray");

  // A callee on another call: the same page says so, and offers to write.
  noAnswerNames.clear();
  calls().setCallState(CallPhase::calling, "dana", false);
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("On another call"));
  runFrames();
  EXPECT_EQ(noAnswerNames, QStringList{"Dana Ray (busy)"});
  // The choice is still to write a message, so the busy page opens a second chat.
  EXPECT_EQ(openedChats.size(), 2);
}

TEST_F(CallSurfaceWorld, ACallWhoseMediaNeverCameBackSaysSoOnceItsScreenIsGone) {
  calls().setCallState(CallPhase::inCall, "dana", true, QStringLiteral("Reconnecting…"));
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("Call ended — connection lost"));
  // The message waits for the next frame, like the no-answer page, so the frames have to be run
  // before it can be seen.
  runFrames();
  EXPECT_EQ(shown, QStringList{"Call ended — connection lost"});
  EXPECT_TRUE(noAnswerNames.isEmpty());
  // A call ended any other way says nothing of it.
  calls().setCallState(CallPhase::inCall, "dana", true, QStringLiteral("Connected"));
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("Call ended"));
  EXPECT_EQ(shown.size(), 1);
}

TEST_F(CallSurfaceWorld, OtherEndsAndABusyManagerShowNoChoices) {
  // The phases go from calling to idle exactly as for an unanswered call, so it is the status text
  // alone that keeps the page away.
  for (const char* status : {"Call declined", "Call ended", "Cancelled"}) {
    calls().setCallState(CallPhase::calling, "dana", false);
    calls().setCallState(CallPhase::idle, {}, false, QString::fromLatin1(status));
    runFrames();
  }
  EXPECT_TRUE(noAnswerNames.isEmpty());
  // An offer arriving before the frame skips the page and frees the guard.
  calls().setCallState(CallPhase::calling, "dana", false);
  calls().setCallState(CallPhase::idle, {}, false, QStringLiteral("No answer"));
  // The offer is looked at when the frame runs and not when the page is scheduled, which is why
  // one arriving in between still counts.
  calls().setPendingIncoming(PendingCallOffer{false, "eli", "c9"});
  runFrames();
  EXPECT_TRUE(noAnswerNames.isEmpty());
  EXPECT_FALSE(surface->isNoAnswerShown());
}

TEST_F(CallSurfaceWorld, AnOfferShowsWhenAskedAndAGroupInviteAtOnce) {
  calls().setPendingIncoming(PendingCallOffer{true, "dana", "c1"});
  // A one-to-one offer alone is not enough: the in-app page also needs the request made through
  // CallPushBridge.
  EXPECT_FALSE(surface->shouldShowInAppIncoming());
  CallPushBridge::requestIncomingCallPage();
  EXPECT_TRUE(surface->shouldShowInAppIncoming());
  // Taking the request clears the flag, so it does not carry over to a later offer.
  EXPECT_FALSE(CallPushBridge::incomingCallPageRequested().value()) << "the request is taken";
  const auto page = surface->incoming();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, "Incoming video call...");
  EXPECT_FALSE(page->group);
  // Answered: the console replaces the page.
  calls().setPendingIncoming(std::nullopt);
  calls().setCallState(CallPhase::connecting, "dana", true);
  EXPECT_FALSE(surface->shouldShowInAppIncoming());
  EXPECT_TRUE(surface->showsLiveCall());
  calls().setCallState(CallPhase::idle, {});
  EXPECT_FALSE(surface->isIncomingPageVisible());

  // The details go in before the invitation is flagged, so they are there when the page is built.
  // The upper-case call type is still read as video.
  calls().groups().setPendingGroupInviteDetails("eli", {{"callType", "VIDEO"}});
  calls().setPendingIncoming(std::nullopt, true);
  EXPECT_TRUE(surface->shouldShowInAppIncoming());
  EXPECT_EQ(surface->incoming()->status, "Incoming group video call...");
  ASSERT_TRUE(drive(surface->declineIncoming()));
  EXPECT_FALSE(surface->isIncomingPageVisible());
}

TEST_F(CallSurfaceWorld, TheCallPageIsMarkedVisibleExactlyWhileLiveAndNotMinimised) {
  auto& visible = CallPushBridge::callPageVisibleNotifier();
  const CallMediaStream mine = stream("local", {"cam"});
  const CallMediaStream theirs = stream("remote", {"v1"});
  calls().setCallState(CallPhase::calling, "dana", true);
  CallMediaState media;
  media.localStream = mine;
  media.remoteStream = theirs;
  calls().setMediaState(media);
  // A call that is still ringing out counts as live, so the page is marked visible before anyone
  // has answered.
  EXPECT_TRUE(visible.value());
  // The first camera frame is awaited: the renderer is nudged and bound again at the first check.
  clock.advance(Millis(200));
  // The 200 ms pass the first check at 180 ms, and the stream has to be bound again after that
  // nudge.
  EXPECT_TRUE(surface->localRenderer().source());

  surface->minimizeCall();
  EXPECT_FALSE(visible.value());
  EXPECT_TRUE(CallPushBridge::minimizedNotifier().value());
  EXPECT_FALSE(surface->localRenderer().source());
  EXPECT_FALSE(surface->remoteRenderer().source());
  // The signature is dropped together with the stream. Binding is skipped when the signature is
  // unchanged, so one left behind would stop the same stream from being bound again on expanding.
  EXPECT_FALSE(surface->signatureOf(surface->localRenderer()));
  EXPECT_FALSE(surface->showsLiveCall());

  // A minimised call that starts connecting comes back.
  calls().setCallState(CallPhase::connecting, "dana", true);
  EXPECT_FALSE(surface->isCallMinimized());
  EXPECT_TRUE(visible.value());
  // No frame has run since the phase changed: coming back this way binds the streams at once,
  // unlike expanding from the overlay.
  EXPECT_TRUE(surface->remoteRenderer().source());

  // Minimised again, then expanded from the overlay: bound after the next frame.
  surface->minimizeCall();
  // The overlay has no direct call into the surface; it sets the shared flag, and the surface
  // expands the call in response.
  CallPushBridge::markCallPageVisible(true);
  EXPECT_FALSE(surface->isCallMinimized());
  EXPECT_FALSE(surface->remoteRenderer().source());
  runFrames();
  EXPECT_EQ(surface->remoteRenderer().source()->id, "remote");
  EXPECT_TRUE(surface->showsLiveCall());
  // And again 160 ms after expanding, even when no frame came in between
  // (once the blank-video checks of the call's start are over).
  clock.advance(Millis(1300));
  surface->minimizeCall();
  CallPushBridge::markCallPageVisible(true);
  // Dropping the queued callback leaves the timer as the only thing that can bind the stream, so
  // the two checks around 160 ms measure the timer alone.
  frames.clear();
  clock.advance(Millis(159));
  EXPECT_FALSE(surface->remoteRenderer().source());
  clock.advance(Millis(1));
  EXPECT_EQ(surface->remoteRenderer().source()->id, "remote");

  calls().setCallState(CallPhase::idle, {});
  EXPECT_FALSE(visible.value());
  EXPECT_FALSE(surface->localRenderer().source());
}

TEST_F(CallSurfaceWorld, AScreenClosedDuringALiveCallLeavesThePageMarkedHidden) {
  // Whether the call was minimised first or not, the floating picture reads the flag.
  for (const bool minimisedFirst : {false, true}) {
    SCOPED_TRACE(minimisedFirst ? "minimised first" : "on the call page");
    calls().setCallState(CallPhase::inCall, "dana", true);
    if (minimisedFirst) surface->minimizeCall();
    EXPECT_EQ(CallPushBridge::isCallPageVisible(), !minimisedFirst);
    // Destroying the surface in mid-call has to clear the flag, since the flag belongs to
    // CallPushBridge and outlives the surface.
    surface.reset();
    EXPECT_FALSE(CallPushBridge::isCallPageVisible());
    EXPECT_FALSE(CallPushBridge::callPageVisibleNotifier().value());
    // The call is ended while no surface exists, so the next one starts from idle and sees the
    // call of the next round begin.
    calls().setCallState(CallPhase::idle, {});
    makeSurface();
  }
}

TEST_F(CallSurfaceWorld, ARendererIsResetOnlyWhenItsStreamsTracksChange) {
  // The signature holds the stream's id, the number of video tracks, their ids and the number of
  // audio tracks. Audio tracks enter by count alone, so their ids play no part in deciding on a
  // reset.
  EXPECT_EQ(CallSurfaceController::streamSignature(stream("s1", {"a", "b"}, 2)), "s1|v=2|vid=a,b|a=2");
  calls().setCallState(CallPhase::inCall, "dana", true);
  FakeRenderer& remote = fake(surface->remoteRenderer());
  surface->bindRenderer(remote, stream("remote", {"v1"}));
  // This is a new stream object with the same signature, so the binding is skipped and the count
  // stays at 1.
  surface->bindRenderer(remote, stream("remote", {"v1"}));
  EXPECT_EQ(remote.assignments, 1);
  surface->bindRenderer(remote, stream("remote", {"v1", "v2"}));
  // One assignment from the first binding, one that clears the source and one that sets the new
  // stream make 3.
  EXPECT_EQ(remote.assignments, 3) << "none, then the stream again";
  EXPECT_EQ(surface->signatureOf(remote), "remote|v=2|vid=v1,v2|a=1");
  surface->bindRenderer(remote, std::nullopt);
  EXPECT_FALSE(remote.source());
  EXPECT_FALSE(surface->signatureOf(remote));

  // The screen renderer prefers the peer's share to mine.
  CallMediaState media;
  media.isScreenSharing = true;
  media.screenShareStream = stream("my-screen", {"s"});
  calls().setMediaState(media);
  EXPECT_EQ(surface->screenRenderer().source()->id, "my-screen");
  // My own share is still on in this state, so both streams are present and the order of
  // preference decides.
  media.remoteScreenSharing = true;
  media.remoteScreenStream = stream("their-screen", {"t"});
  calls().setMediaState(media);
  EXPECT_EQ(surface->screenRenderer().source()->id, "their-screen");
  calls().setMediaState({});
  EXPECT_FALSE(surface->screenRenderer().source());
}

TEST_F(CallSurfaceWorld, ABlankRendererIsNudgedAtItsFourChecksUntilAFrameComes) {
  calls().setCallState(CallPhase::inCall, "dana", true);
  CallMediaState media;
  media.remoteStream = stream("remote", {"v1"});
  calls().setMediaState(media);
  FakeRenderer& remote = fake(surface->remoteRenderer());
  // Setting the media state has already bound and nudged the renderer, so the later counts are
  // taken relative to this value.
  const int afterNudge = remote.streamAssignments;
  clock.advance(Millis(179));
  EXPECT_EQ(remote.streamAssignments, afterNudge);
  clock.advance(Millis(1));
  EXPECT_EQ(remote.streamAssignments, afterNudge + 1);
  // The second check falls at 450 ms: 179 + 1 + 270.
  clock.advance(Millis(270));
  EXPECT_EQ(remote.streamAssignments, afterNudge + 2);
  // A frame size that is not empty is how a renderer shows that video has arrived.
  remote.frame = QSize(640, 360);
  clock.advance(Millis(800));
  EXPECT_EQ(remote.streamAssignments, afterNudge + 2) << "a frame ends the checks";
  // Further notifications do not nudge again in the same call.
  calls().setMediaState(CallMediaState{.remoteStream = stream("remote", {"v1", "v2"})});
  clock.advance(Millis(1300));
  // The added track v2 changes the signature, which costs one stream assignment. The 1300 ms
  // outlast a full round of checks, so a second nudge would have raised the count further.
  EXPECT_EQ(remote.streamAssignments, afterNudge + 3) << "only the rebinding of the changed tracks";

  // The camera off: the local checks do nothing.
  calls().setCallState(CallPhase::idle, {});
  // Going through idle starts a new call, which may nudge again; within the earlier call the
  // nudging was already used up.
  calls().setCallState(CallPhase::inCall, "dana", true);
  FakeRenderer& local = fake(surface->localRenderer());
  calls().setMediaState(CallMediaState{.localStream = stream("local", {"cam"})});
  calls().setMediaState(CallMediaState{.localStream = stream("local", {"cam"}), .localVideoOff = true});
  // The count is taken after the camera goes off, so what is measured is only what the pending
  // checks do.
  const int localAfterNudge = local.streamAssignments;
  clock.advance(Millis(1300));
  EXPECT_EQ(local.streamAssignments, localAfterNudge);
}

TEST_F(CallSurfaceWorld, GroupRenderersFollowTheParticipantsAndOverlappingSyncsMakeOneEach) {
  // The 50 ms start-up keeps the first sync unfinished while the next two notifications arrive.
  makeSurface(Millis(50));
  // The group call holds a plain pointer to this local object, so the test ends by passing nullptr
  // before the object goes out of scope.
  FakeTransport transport;
  calls().setCallState(CallPhase::inCall, {}, true);
  // Three notifications while the renderers start up.
  calls().groups().setGroupCall(&transport, {"ann", "bo"}, {}, {"bo"});
  calls().groups().setGroupCall(&transport, {"ann", "bo"}, {}, {"bo"});
  calls().groups().setGroupCall(&transport, {"ann", "bo", "cy"}, {}, {"bo"});
  ASSERT_TRUE(driveUntil(clock, [&] { return surface->groupCameraRenderers().size() == 3; }));
  (void)driveUntil(clock, [] { return false; }, 300);
  EXPECT_EQ(surface->groupCameraRenderers().size(), 3);
  EXPECT_EQ(surface->groupScreenRenderers().size(), 1);
  // The maps alone would not show a spare renderer made by an overlapping sync and never disposed,
  // so the renderers still alive are counted too.
  int live = 0;
  for (FakeRenderer* r : renderers)
    if (!r->disposed) ++live;
  // The four are the cameras of ann, bo and cy and the screen of bo, which with the three fixed
  // ones makes 7.
  EXPECT_EQ(live, 3 + 4) << "three fixed renderers, one camera each, one screen";
  EXPECT_EQ(surface->groupScreenRenderers().at("bo")->source()->id, "screen-bo");

  // The pointers are taken while bo is still in the call, since the maps no longer hold his
  // renderers afterwards.
  FakeRenderer* boCamera = static_cast<FakeRenderer*>(surface->groupCameraRenderers().at("bo").get());
  FakeRenderer* boScreen = static_cast<FakeRenderer*>(surface->groupScreenRenderers().at("bo").get());
  calls().groups().setGroupCall(&transport, {"ann", "cy"});
  ASSERT_TRUE(driveUntil(clock, [&] { return surface->groupCameraRenderers().size() == 2; }));
  // `released` is asked first, so a renderer that was disposed and then deleted is recognised by
  // its address without being read.
  EXPECT_TRUE(released.count(boCamera) || boCamera->disposed) << "disposed before it went";
  EXPECT_TRUE(released.count(boScreen) || boScreen->disposed);
  EXPECT_TRUE(surface->groupScreenRenderers().empty());

  calls().groups().setGroupCall(nullptr, {});
  // The maps are empty right after the call, without driving the clock: ending the group call
  // clears them at once.
  EXPECT_TRUE(surface->groupCameraRenderers().empty());
}

TEST_F(CallSurfaceWorld, AddingPeopleToAOneToOneCallUpgradesWithTheFirstAndInvitesTheRest) {
  // The list holds the user and the current peer on purpose, to see them left out of what the
  // picker offers.
  connections = {QVariantMap{{"userId", "me"}}, QVariantMap{{"userId", "dana"}}, QVariantMap{{"userId", "ann"}},
                 QVariantMap{{"userId", "bo"}}};
  calls().setCallState(CallPhase::inCall, "dana", false);
  picked = QStringList{"ann", "bo"};
  ASSERT_TRUE(drive(surface->showAddPeoplePicker()));
  QStringList offeredIds;
  for (const QVariant& c : offered) offeredIds << c.toMap().value("userId").toString();
  EXPECT_EQ(offeredIds, (QStringList{"ann", "bo"})) << "neither the peer nor I";
  // The upgrade takes one person and returns the room, so the rest are invited after it. The user
  // in this world has no name, so the invitation carries the fallback name.
  EXPECT_EQ(groupSteps, (QStringList{"upgrade ann as Halvix Caller", "invite bo"}));
  EXPECT_EQ(callerRefreshes, 1) << "the caller index is rebuilt for the picker";

  // The call ended while the picker was open: a group call with everyone picked.
  groupSteps.clear();
  calls().setCallState(CallPhase::idle, {});
  offered.clear();
  ASSERT_TRUE(drive(surface->showAddPeoplePicker()));
  // Four connections without the user leave three: dana, ann and bo.
  EXPECT_EQ(offered.size(), 3) << "with the call over, the former peer may be picked";
  EXPECT_EQ(groupSteps, QStringList{"start ann,bo as Halvix Caller"});

  // Nobody picked: nothing.
  groupSteps.clear();
  // An empty list stands for a picker that was confirmed with nobody chosen.
  picked = QStringList{};
  ASSERT_TRUE(drive(surface->showAddPeoplePicker()));
  EXPECT_TRUE(groupSteps.isEmpty());
}

TEST_F(CallSurfaceWorld, ParticipantsWithoutANameShowAsGuestsLookedUpOnce) {
  profiles.insert("kim", QVariantMap{{"email", "kim@example.com"}});
  struct Case {
    QString id;
    QString name;
  };
  // An id of 24 characters is cut to its first six behind "Guest", one of 8 characters is shown
  // whole, and an empty one leaves just "Guest". A profile without a name falls back to its email
  // address.
  const QList<Case> cases = {{"0a1b2c3d4e5f6a7b8c9d0e1f", "Guest 0a1b2c"},
                             {"abc12345", "abc12345"},
                             {"", "Guest"},
                             {"kim", "kim@example.com"}};
  for (const Case& c : cases) EXPECT_EQ(surface->groupParticipantName(c.id), c.name) << c.id.toStdString();
  EXPECT_EQ(surface->groupParticipantName("0a1b2c3d4e5f6a7b8c9d0e1f"), "Guest 0a1b2c");
  (void)driveUntil(clock, [] { return false; }, 50);
  // Asking twice for the first id gave one lookup. The empty id and kim, whose profile has
  // something to show, gave none.
  EXPECT_EQ(lookups, (QStringList{"0a1b2c3d4e5f6a7b8c9d0e1f", "abc12345"})) << "a short id is no name either";

  // Ids that are not hexadecimal, as the demo's: what is made of the id is
  // no name, so the person is looked up and then shown by name.
  lookups.clear();
  resolvedNames.insert("demo-riley", "Riley Park");
  resolvedNames.insert("demo-kit", "Kit Rowe");
  // The id has ten characters and is cut to six, while "demo-kit" with its eight stays whole; both
  // are looked up all the same.
  EXPECT_EQ(surface->groupParticipantName("demo-riley"), "Guest demo-r");
  EXPECT_EQ(surface->groupParticipantName("demo-kit"), "demo-kit");
  (void)driveUntil(clock, [] { return false; }, 50);
  EXPECT_EQ(lookups, (QStringList{"demo-riley", "demo-kit"}));
  // The name now comes from the cache that the lookup filled, read through the cachedCallerName
  // port.
  EXPECT_EQ(surface->groupParticipantName("demo-riley"), "Riley Park");
  EXPECT_EQ(surface->groupParticipantName("demo-kit"), "Kit Rowe");

  // A lookup that finds the person: the next ask shows the name it found.
  resolvedNames.insert("f00dfeed0123", "Noor Haddad");
  EXPECT_EQ(surface->groupParticipantName("f00dfeed0123"), "Guest f00dfe");
  (void)driveUntil(clock, [] { return false; }, 50);
  EXPECT_EQ(surface->groupParticipantName("f00dfeed0123"), "Noor Haddad");
  // Finding the name in the cache starts no second lookup.
  EXPECT_EQ(lookups.count("f00dfeed0123"), 1);
}

// The new call dialog's group call: the people picked are rung together with
// the user's name on the invitation; nobody picked starts nothing.
TEST_F(CallSurfaceWorld, AGroupCallFromTheDialogRingsThePeoplePicked) {
  const QVariantList candidates = {QVariantMap{{"userId", "ann"}}, QVariantMap{{"userId", "bo"}}};
  picked = QStringList{"bo", "ann"};
  ASSERT_TRUE(drive(surface->startGroupCallFromPicker(candidates, true)));
  // The dialog's candidates reach the picker as they are, without the filtering that adding people
  // to a running call applies.
  EXPECT_EQ(offered, candidates);
  // The ids keep the order in which they were picked, bo before ann, not that of the candidates.
  EXPECT_EQ(groupSteps, QStringList{"start bo,ann as Halvix Caller with video"});
  EXPECT_EQ(callerRefreshes, 1);

  groupSteps.clear();
  // Covers both ways of picking nobody: no answer from the picker, and an empty answer.
  for (const std::optional<QStringList>& none : {std::optional<QStringList>(), std::optional(QStringList{})}) {
    picked = none;
    ASSERT_TRUE(drive(surface->startGroupCallFromPicker(candidates, false)));
  }
  EXPECT_TRUE(groupSteps.isEmpty());
}

}  // namespace
