// One-to-one calls between call managers in one process: the signed-in
// account's ("u1", the app's own host) and others' of their own ("u2", "u3",
// a second device of "u2"), on the fake backend's call hub over TLS, the real
// media engine with test capture, and the manager's timers on the fake clock.

#include "calls_fixture.h"

#include "core/config/app_env.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_manager.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/calls/presentation/widgets/call_stream_renderer.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "platform/gstreamer_init.h"
#include "platform/permission_adapter.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QJsonArray>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <memory>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Grants or refuses each permission, as a platform with prompts would.
class FixedPermissions final : public PermissionAdapter {
public:
  FixedPermissions(bool microphone, bool camera) : m_microphone(microphone), m_camera(camera) {}
  QCoro::Task<PermissionState> status(AppPermission p) override { co_return answer(p); }
  QCoro::Task<PermissionState> request(AppPermission p) override { co_return answer(p); }
  QCoro::Task<> openAppSettings() override { co_return; }

private:
  PermissionState answer(AppPermission p) const {
    const bool granted = p == AppPermission::microphone ? m_microphone : m_camera;
    return granted ? PermissionState::granted : PermissionState::denied;
  }
  bool m_microphone;
  bool m_camera;
};

class CallFlowsTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"email", user + "@example.com"}}; });
    signIn("u1", FakeCallHub::jwtFor("u1"));
    a = &CallManager::instance();
    b = other("u2");
    a->initialize();
    b->initialize();
    ASSERT_TRUE(waitFor([&] { return a->hub().isConnected() && b->hub().isConnected(); }, 10000));
    follow(*a, aStatuses);
    follow(*b, bStatuses);
  }
  void TearDown() override {
    PermissionAdapter::setInstance(nullptr);
    MessageService::setMessenger(nullptr);
    CallsFixture::TearDown();
  }

  std::unique_ptr<CallManager> other(const QString& user) {
    auto m = std::make_unique<CallManager>(
        std::make_unique<CallTestHost>(user, FakeCallHub::jwtFor(user), AppEnv::apiBaseUrl()));
    m->initialize();
    return m;
  }
  static CallTestHost& hostOf(CallManager& m) { return static_cast<CallTestHost&>(m.host()); }
  // Every status `m` showed, each once in a row.
  void follow(CallManager& m, QStringList& into) {
    QObject::connect(&m.changes(), &ChangeNotifier::changed, &listener, [&m, &into] {
      if (into.isEmpty() || into.last() != m.statusMessage()) into << m.statusMessage();
    });
  }
  // The fake clock moves on in seconds; the hub is pinged so that it stays up.
  void advance(Millis total) {
    for (qint64 done = 0; done < total.count(); done += 1000) {
      if ((done / 1000) % 5 == 0) calls.hub().ping();
      settle(10);
      clock.advance(Millis(std::min<qint64>(1000, total.count() - done)));
    }
    settle(30);
  }
  int sent(const QString& method, const QString& from) {
    int n = 0;
    for (const HubInvocation& i : calls.hub().invocations())
      if (i.target == method && calls.userOf(i.connection) == from) ++n;
    return n;
  }
  static bool connected(const CallManager& m) {
    return m.phase() == CallPhase::inCall && m.statusMessage() == QLatin1String("Connected");
  }
  // u1 calls u2 and u2 answers; both connected.
  void connectCall(bool video = true) {
    BackgroundTask<> start(a->startCall("u2", video));
    ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
    BackgroundTask<> answer(b->acceptCall(video));
    ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000))
        << aStatuses.join(" | ").toStdString() << " / " << bStatuses.join(" | ").toStdString();
  }
  void sendAs(CallManager& from, const QString& method, const QString& to, const QJsonObject& payload) {
    BackgroundTask<> send(from.hub().signaling().invoke(method, QJsonArray{to, payload}));
    ASSERT_TRUE(send.wait());
    settle(200);
  }

  FakeCallHub calls{backend};
  QObject listener;
  CallManager* a = nullptr;
  std::unique_ptr<CallManager> b;
  QStringList aStatuses, bStatuses;
};

TEST_F(CallFlowsTest, ADeclineStopsTheRingingAtOnceEvenWhenTheCallerCannotBeTold) {
  BackgroundTask<> start(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer() && a->statusMessage() == "Ringing…"; }));
  EXPECT_TRUE(b->ringing().alertActive());
  EXPECT_EQ(hostOf(*b).recordedAttention().raised, QStringList{"Incoming voice call: Ada Lovelace"});
  BackgroundTask<> decline(b->declineCall());
  ASSERT_TRUE(decline.wait());
  EXPECT_FALSE(decline.failed());
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }));
  EXPECT_EQ(aStatuses, (QStringList{"Calling…", "Ringing…", "Call declined"}));
  EXPECT_EQ(bStatuses, (QStringList{"Incoming voice call from Ada Lovelace", "Call declined"}));
  EXPECT_EQ(calls.hub().invocations().last().arguments.at(1).toObject().value("reason"), "declined");

  // The hub cannot take the decline: the ringing stops all the same, and
  // the caller's resends of that offer never ring again.
  calls.failNext("SendDecline", "Call hub not connected");
  BackgroundTask<> again(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  BackgroundTask<> refused(b->declineCall());
  ASSERT_TRUE(refused.wait());
  EXPECT_TRUE(refused.failed());
  EXPECT_FALSE(b->hasPendingIncomingOffer());
  EXPECT_FALSE(b->ringing().alertActive());
  EXPECT_FALSE(b->ringing().hasTimeout());
  EXPECT_EQ(b->phase(), CallPhase::idle);
  EXPECT_EQ(b->statusMessage(), "Call declined");
  const int resends = sent("SendOffer", "u1");
  advance(Millis(7000));
  EXPECT_GT(sent("SendOffer", "u1"), resends);
  EXPECT_FALSE(b->hasPendingIncomingOffer());
  EXPECT_EQ(a->phase(), CallPhase::calling);
}

TEST_F(CallFlowsTest, AThirdCallerIsDeclinedAsBusyWhileACallRings) {
  std::unique_ptr<CallManager> c = other("u3");
  ASSERT_TRUE(waitFor([&] { return c->hub().isConnected(); }));
  QStringList cStatuses;
  follow(*c, cStatuses);
  BackgroundTask<> start(a->startCall("u2", true));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  BackgroundTask<> third(c->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return c->phase() == CallPhase::idle && !cStatuses.isEmpty(); }));
  // The third caller is told the callee is on another call, not that it declined.
  EXPECT_EQ(cStatuses, (QStringList{"Calling…", "On another call"}));
  EXPECT_EQ(b->pendingOffer()->from, "u1");
  EXPECT_EQ(bStatuses, QStringList{"Incoming video call from Ada Lovelace"});
  ASSERT_EQ(hostOf(*b).whileBusy.size(), 1);
  EXPECT_EQ(hostOf(*b).whileBusy[0].peerId, "u3");
  EXPECT_FALSE(hostOf(*b).whileBusy[0].video);
  EXPECT_TRUE(hostOf(*b).missed.isEmpty());
}

TEST_F(CallFlowsTest, ACallThatComesInDuringAConnectedOneIsTurnedAwayAsBusyAndNotedOnce) {
  connectCall(false);
  std::unique_ptr<CallManager> c = other("u3");
  ASSERT_TRUE(waitFor([&] { return c->hub().isConnected(); }));
  QStringList cStatuses;
  follow(*c, cStatuses);
  // The third caller's offer, sent again as a resend would be: one note.
  const QJsonObject offer{{"sdp", "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"}, {"type", "offer"}, {"callId", "k-busy"},
                          {"callerName", "Sam Example"}};
  sendAs(*c, "SendOffer", "u1", offer);
  sendAs(*c, "SendOffer", "u1", offer);
  ASSERT_TRUE(waitFor([&] { return sent("SendDecline", "u1") == 2; }));
  for (const HubInvocation& i : calls.hub().invocations()) {
    if (i.target != "SendDecline") continue;
    EXPECT_EQ(i.arguments, (QJsonArray{"u3", QJsonObject{{"reason", "busy"}}}));
  }
  ASSERT_TRUE(waitFor([&] { return !CallHistoryStore::instance().logs().value().isEmpty(); }));
  settle(200);
  const QList<CallHistoryLog> logs = CallHistoryStore::instance().logs().value();
  ASSERT_EQ(logs.size(), 1);
  EXPECT_EQ(logs[0].id, "busy_k-busy");
  EXPECT_EQ(logs[0].peerId, "u3");
  EXPECT_EQ(logs[0].peerLabel, "Sam Example");
  EXPECT_EQ(logs[0].outcome, "busy");
  EXPECT_FALSE(logs[0].outgoing);
  EXPECT_TRUE(logs[0].isVideo);
  // The call in progress goes on.
  EXPECT_TRUE(connected(*a) && connected(*b));

  // A real call from the third caller ends at once, told the callee is busy.
  BackgroundTask<> third(c->startCall("u1", false));
  ASSERT_TRUE(waitFor([&] { return c->phase() == CallPhase::idle && cStatuses.size() >= 2; }));
  EXPECT_EQ(cStatuses, (QStringList{"Calling…", "On another call"}));
  EXPECT_TRUE(connected(*a));
}

TEST_F(CallFlowsTest, ASecondDeviceCallingThePersonTheFirstIsTalkingToEndsAtTheRingTimeOut) {
  std::unique_ptr<CallManager> first = other("u1");  // the account's other device
  ASSERT_TRUE(waitFor([&] { return first->hub().isConnected(); }));
  BackgroundTask<> start(first->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(b->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return connected(*first) && connected(*b); }, 15000));
  aStatuses.clear();
  BackgroundTask<> mine(a->startCall("u2", false));
  // The call holds "calling" from its first moment; its clock runs once the offer is out.
  ASSERT_TRUE(waitFor([&] { return a->call() && a->call()->isResendingOffer(); }));
  advance(Millis(30000));
  EXPECT_NE(a->phase(), CallPhase::idle) << aStatuses.join(" | ").toStdString();
  advance(Millis(31000));
  EXPECT_EQ(a->phase(), CallPhase::idle) << aStatuses.join(" | ").toStdString();
  EXPECT_TRUE(aStatuses.contains("No answer")) << aStatuses.join(" | ").toStdString();
  EXPECT_EQ(b->peerUserId(), "u1");
  EXPECT_EQ(first->phase(), CallPhase::inCall);
}

// The person answers what the account's first device offers (here a
// renegotiation of their call), and the hub hands the answer to every
// device of the account: the second device's ringing call is not answered
// by it (nor shown their screen), goes on offering, and still ends at its
// time-out.
TEST_F(CallFlowsTest, AnAnswerMeantForTheFirstDeviceLeavesTheSecondDeviceCallingUntilItsTimeOut) {
  std::unique_ptr<CallManager> first = other("u1");
  ASSERT_TRUE(waitFor([&] { return first->hub().isConnected(); }));
  BackgroundTask<> start(first->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(b->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return connected(*first) && connected(*b); }, 15000));
  aStatuses.clear();
  BackgroundTask<> mine(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::calling && a->call()->isResendingOffer(); }));
  const int answers = sent("SendAnswer", "u2");
  first->call()->renegotiation().request(false);
  ASSERT_TRUE(waitFor([&] { return sent("SendAnswer", "u2") > answers; }));
  settle(500);
  EXPECT_EQ(CurrentCall::peerConnection(a)->signalingState(), "have-local-offer");
  EXPECT_FALSE(aStatuses.contains("Remote answered")) << aStatuses.join(" | ").toStdString();
  EXPECT_TRUE(a->call()->isResendingOffer());
  // So does the person's word that they share their screen in that call.
  const QString theirs = CurrentCall::outgoingCallId(first.get()).value_or(QString());
  ASSERT_FALSE(theirs.isEmpty());
  sendAs(*b, "SendReaction", "u1", QJsonObject{{"type", "screenShare"}, {"sharing", true}, {"callId", theirs}});
  EXPECT_TRUE(waitFor([&] { return first->media().remoteScreenSharing; }));
  EXPECT_FALSE(a->media().remoteScreenSharing);
  advance(Millis(61000));
  EXPECT_EQ(a->phase(), CallPhase::idle) << aStatuses.join(" | ").toStdString();
  EXPECT_TRUE(aStatuses.contains("No answer")) << aStatuses.join(" | ").toStdString();
  EXPECT_EQ(first->phase(), CallPhase::inCall);
}

// The connection waits up to 4 s for its ICE servers before the offer can
// go: the 60 s count from the moment the call was placed all the same.
TEST_F(CallFlowsTest, TheRingTimeOutCountsFromThePlacingWhileTheIceServersKeepTheCallWaiting) {
  backend.on("GET", "/Call/ice-config", FakeReply::never());
  BackgroundTask<> start(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::calling; }));
  advance(Millis(59000));
  EXPECT_EQ(a->phase(), CallPhase::calling) << aStatuses.join(" | ").toStdString();
  advance(Millis(1500));
  EXPECT_EQ(a->phase(), CallPhase::idle) << aStatuses.join(" | ").toStdString();
  EXPECT_TRUE(aStatuses.contains("No answer")) << aStatuses.join(" | ").toStdString();
}

// A call placed to someone nothing named yet (a link, a second device's
// first call to them) is titled with the name their profile gives.
TEST_F(CallFlowsTest, ACallToSomeoneNotNamedYetIsTitledWithTheirProfileName) {
  UserProfile ada;
  ada.id = "u1";
  ada.firstName = "Ada";
  ada.lastName = "Lovelace";
  hostOf(*b).profileAnswer = ada;
  ASSERT_FALSE(b->labels().labelFor("u1"));
  BackgroundTask<> start(b->startCall("u1", false));
  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::calling; }));
  EXPECT_TRUE(waitFor([&] { return b->activeCallPeerLabel() == "Ada Lovelace"; }))
      << b->activeCallPeerLabel().value_or("none").toStdString();
  ASSERT_TRUE(runTask(b->endCall()));
}

TEST_F(CallFlowsTest, AnOfferNobodyAnswersRingsForSixtySecondsAndLeavesOneMissedCall) {
  BackgroundTask<> start(a->startCall("u2", true));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  const QString callId = CurrentCall::outgoingCallId(a).value_or(QString());
  advance(Millis(59000));
  EXPECT_TRUE(b->hasPendingIncomingOffer());
  EXPECT_EQ(a->phase(), CallPhase::calling);
  advance(Millis(2000));
  EXPECT_EQ(b->statusMessage(), "Call timed out");
  EXPECT_EQ(b->phase(), CallPhase::idle);
  EXPECT_FALSE(b->ringing().alertActive());
  ASSERT_EQ(hostOf(*b).missed.size(), 1);
  EXPECT_EQ(hostOf(*b).missed[0].callId, callId);
  EXPECT_TRUE(hostOf(*b).missed[0].video);
  EXPECT_EQ(hostOf(*b).missed[0].label, "Ada Lovelace");
  // The caller's own 60 s: "No answer", no hang-up; its offer went out
  // again every 3 s until then (19 times).
  EXPECT_EQ(aStatuses.value(aStatuses.size() - 2), "No answer");
  EXPECT_EQ(a->statusMessage(), "Call ended");
  EXPECT_EQ(sent("SendOffer", "u1"), 20);
  EXPECT_EQ(sent("SendHangUp", "u1"), 0);
  EXPECT_FALSE(a->call() && a->call()->isResendingOffer());
}

TEST_F(CallFlowsTest, ACallerWhoGivesUpLeavesAMissedCallOrACancelledOne) {
  BackgroundTask<> start(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  // The peer moving the call into a room changes nothing here.
  sendAs(*a, "SendHangUp", "u2", QJsonObject{{"reason", "upgrade"}});
  EXPECT_TRUE(b->hasPendingIncomingOffer());
  sendAs(*a, "SendHangUp", "u2", QJsonObject{{"Reason", "Timeout"}});
  ASSERT_TRUE(waitFor([&] { return !b->hasPendingIncomingOffer(); }));
  EXPECT_EQ(b->statusMessage(), "Missed call");
  ASSERT_EQ(hostOf(*b).missed.size(), 1);
  ASSERT_TRUE(runTask(a->endCall()));

  BackgroundTask<> again(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  ASSERT_TRUE(runTask(a->endCall()));
  ASSERT_TRUE(waitFor([&] { return !b->hasPendingIncomingOffer(); }));
  EXPECT_EQ(b->statusMessage(), "Call cancelled");
  EXPECT_EQ(hostOf(*b).missed.size(), 2);
  EXPECT_NE(hostOf(*b).missed[0].callId, hostOf(*b).missed[1].callId);
  EXPECT_EQ(a->statusMessage(), "Call ended");
  EXPECT_EQ(calls.hub().invocations().last().arguments.at(1).toObject(), (QJsonObject{{"reason", "hangup"}}));
}

TEST_F(CallFlowsTest, TheCalleesOtherDeviceStopsRingingWhenOneAnswersOrDeclines) {
  std::unique_ptr<CallManager> b2 = other("u2");
  ASSERT_TRUE(waitFor([&] { return b2->hub().isConnected(); }));
  struct Case {
    const char* name;
    bool answer;
    const char* elsewhere;
  };
  for (const Case& c : {Case{"answered", true, "Answered on another device"},
                        Case{"declined", false, "Declined on another device"}}) {
    SCOPED_TRACE(c.name);
    BackgroundTask<> start(a->startCall("u2", false));
    ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer() && b2->hasPendingIncomingOffer(); }));
    BackgroundTask<> handled(c.answer ? b->acceptCall(false) : b->declineCall());
    ASSERT_TRUE(waitFor([&] { return !b2->hasPendingIncomingOffer(); }));
    EXPECT_EQ(b2->statusMessage(), c.elsewhere);
    EXPECT_EQ(b2->phase(), CallPhase::idle);
    EXPECT_FALSE(b2->ringing().alertActive());
    if (c.answer) {
      ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000));
      ASSERT_TRUE(runTask(a->endCall()));
      ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::idle; }));
    } else {
      ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }));
    }
  }
  // The caller's own call named in the event is not one of its rings.
  BackgroundTask<> start(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  for (int connection : calls.connectionsOf("u1"))
    calls.hub().sendEventTo(connection, "CallHandledElsewhere",
                            QJsonArray{"u2", QJsonObject{{"action", "answered"}, {"callId", *CurrentCall::outgoingCallId(a)}}});
  settle(300);
  EXPECT_EQ(a->phase(), CallPhase::calling);
}

TEST_F(CallFlowsTest, TwoTapsOnAnswerAnswerOnce) {
  BackgroundTask<> start(a->startCall("u2", true));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  BackgroundTask<> first(b->acceptCall(true));
  BackgroundTask<> second(b->acceptCall(true));
  ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000));
  EXPECT_EQ(sent("SendAnswer", "u2"), 1);
  EXPECT_FALSE(CurrentCall::acceptLatch(b.get()).busy());
  EXPECT_EQ(bStatuses, (QStringList{"Incoming video call from Ada Lovelace", "Answering…", "Connected"}));
}

TEST_F(CallFlowsTest, AFailedAnswerRingsOnUnlessTheCallWasWithdrawnMeanwhile) {
  BackgroundTask<> start(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  calls.failNext("SendAnswer", "Peer is offline");
  BackgroundTask<> failed(b->acceptCall(false));
  ASSERT_TRUE(failed.wait(10000));
  EXPECT_TRUE(failed.failed());
  EXPECT_EQ(b->statusMessage(), "Call failed to connect");
  EXPECT_TRUE(b->hasPendingIncomingOffer()) << "still answerable";
  EXPECT_TRUE(b->ringing().hasTimeout());
  EXPECT_EQ(CurrentCall::peerConnection(b.get()), nullptr);
  // Answerable again, and the second try connects.
  BackgroundTask<> again(b->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000));
  ASSERT_TRUE(runTask(a->endCall()));
  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::idle; }));

  // The caller hangs up while the answer is on its way and the answer then
  // fails: nothing rings again.
  BackgroundTask<> next(a->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  calls.failNext("SendAnswer", "Peer is offline", 1, Millis(2000));
  BackgroundTask<> withdrawn(b->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::connecting && CurrentCall::peerConnection(b.get()); }));
  ASSERT_TRUE(waitFor([&] { return sent("SendAnswer", "u2") == 3; }));
  ASSERT_TRUE(runTask(a->endCall()));
  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::idle; }));
  advance(Millis(2500));
  ASSERT_TRUE(withdrawn.wait());
  EXPECT_FALSE(b->hasPendingIncomingOffer());
  EXPECT_EQ(b->statusMessage(), "Call ended by remote");
  EXPECT_FALSE(CurrentCall::acceptLatch(b.get()).busy());
}

TEST_F(CallFlowsTest, OnlyTheCallsPeerCanRenegotiateOrBeHeardDuringTheCall) {
  std::unique_ptr<CallManager> c = other("u3");
  ASSERT_TRUE(waitFor([&] { return c->hub().isConnected(); }));
  connectCall();
  const QString callId = *CurrentCall::outgoingCallId(a);
  const QString applied = CurrentCall::peerConnection(b.get())->signalingState();
  // u3 quotes the call's id: no renegotiation, no answer to u3.
  sendAs(*c, "SendOffer", "u2", QJsonObject{{"sdp", "v=0\r\n"}, {"type", "offer"}, {"callId", callId}});
  EXPECT_EQ(sent("SendAnswer", "u2"), 1);
  EXPECT_EQ(CurrentCall::peerConnection(b.get())->signalingState(), applied);
  EXPECT_EQ(b->statusMessage(), "Connected");

  // In-call messages from u3 change nothing; the peer's do.
  sendAs(*c, "SendReaction", "u2", QJsonObject{{"kind", "mediaState"}, {"video", false}});
  sendAs(*c, "SendReaction", "u2", QJsonObject{{"type", "remoteControl"}, {"k", "requestControl"}});
  sendAs(*c, "SendReaction", "u2", QJsonObject{{"sticker", "🔥"}});
  EXPECT_FALSE(b->media().remoteVideoPaused);
  EXPECT_TRUE(hostOf(*b).remoteControl.isEmpty());
  EXPECT_FALSE(b->reactions().last().value());
  sendAs(*a, "SendReaction", "u2", QJsonObject{{"sticker", "not one of ours"}});
  EXPECT_FALSE(b->reactions().last().value());
  sendAs(*a, "SendReaction", "u2", QJsonObject{{"kind", "mediaState"}, {"video", false}});
  sendAs(*a, "SendReaction", "u2", QJsonObject{{"type", "remoteControl"}, {"k", "requestControl"}});
  sendAs(*a, "SendReaction", "u2", QJsonObject{{"sticker", "🔥"}});
  EXPECT_TRUE(b->media().remoteVideoPaused);
  EXPECT_EQ(hostOf(*b).remoteControl, QStringList{"u1 requestControl"});
  ASSERT_TRUE(b->reactions().last().value());
  EXPECT_EQ(b->reactions().last().value()->sticker, "🔥");

  // What the peer was granted in the call ends with it, once.
  const int ends = hostOf(*b).remoteControlEnds;
  ASSERT_TRUE(runTask(b->endCall()));
  EXPECT_EQ(hostOf(*b).remoteControlEnds, ends + 1);
}

TEST_F(CallFlowsTest, AMutedMicrophoneStaysMutedInAKeptStreamAndDtmfTakesOnlyItsTones) {
  connectCall();
  CurrentCall::toggleMute(a);
  ASSERT_TRUE(runTask(CurrentCall::ensureLocalStream(a, true)));
  EXPECT_TRUE(CurrentCall::micMuted(a));
  ASSERT_TRUE(a->media().localStream);
  ASSERT_EQ(a->media().localStream->audioTracks.size(), 1);
  EXPECT_FALSE(a->media().localStream->audioTracks[0].enabled);
  EXPECT_FALSE(CurrentCall::cameraOff(a));
  CurrentCall::toggleMute(a);

  QStringList heard;
  QObject::connect(CurrentCall::peerConnection(b.get()), &WebRtcPeerConnection::remoteDtmf, &listener,
                   [&heard](const QString& tone) { heard << tone; });
  for (const char* refused : {"1x", "", "12 3", "e", "a"}) EXPECT_FALSE(runTask(a->call()->sendDtmf(refused)).value_or(true)) << refused;
  EXPECT_TRUE(runTask(a->call()->sendDtmf("12#")).value_or(false));
  ASSERT_TRUE(waitFor([&] { return heard.size() == 3; }, 5000));
  EXPECT_EQ(heard, (QStringList{"1", "2", "#"}));
}

TEST_F(CallFlowsTest, RefusedPermissionsAreSaidAndACameraRefusalAnswersWithVoice) {
  QWidget window;
  MessageService::setMessenger(new InWindowMessenger(&window));
  const auto snacks = [] {
    QStringList out;
    for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
      if (b.category == "ui.message") out << b.message;
    return out;
  };
  PermissionAdapter::setInstance(std::make_unique<FixedPermissions>(false, false));
  ASSERT_TRUE(runTask(a->startCall("u2", false)));
  EXPECT_EQ(a->statusMessage(), "Permission denied");
  PermissionAdapter::setInstance(std::make_unique<FixedPermissions>(true, false));
  ASSERT_TRUE(runTask(a->startCall("u2", true)));
  EXPECT_EQ(snacks(), (QStringList{"Microphone permission is required to start a call",
                                   "Camera/microphone permission is required to start a video call"}));
  EXPECT_EQ(sent("SendOffer", "u1"), 0);

  // u2 calls u1 with video: without a camera u1 answers with voice...
  BackgroundTask<> call(b->startCall("u1", true));
  ASSERT_TRUE(waitFor([&] { return a->hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(a->acceptCall(true));
  ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000));
  EXPECT_FALSE(a->isVideoCall());
  EXPECT_TRUE(a->media().localStream->videoTracks.isEmpty());
  ASSERT_TRUE(runTask(b->endCall()));
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }));

  // ...and without a microphone not at all.
  PermissionAdapter::setInstance(std::make_unique<FixedPermissions>(false, true));
  BackgroundTask<> again(b->startCall("u1", false));
  ASSERT_TRUE(waitFor([&] { return a->hasPendingIncomingOffer(); }));
  ASSERT_TRUE(runTask(a->acceptCall(false)));
  EXPECT_EQ(a->statusMessage(), "Microphone permission required");
  EXPECT_EQ(snacks().last(), "Microphone permission is required to answer the call");
  EXPECT_EQ(sent("SendAnswer", "u1"), 1);
}

TEST_F(CallFlowsTest, AnAnswerWaitsForTheSessionAndIsDroppedWhenTheSessionIsOver) {
  // Expired, with a refresh token: refreshed, then answered.
  backend.on("POST", "/token/refresh", refreshAnswer(FakeCallHub::jwtFor("u1")));
  replaceToken("u1", FakeCallHub::jwtFor("u1"), expiredAMinuteAgo());
  BackgroundTask<> call(b->startCall("u1", false));
  ASSERT_TRUE(waitFor([&] { return a->hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(a->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000));
  EXPECT_EQ(backend.requestsTo("/token/refresh").size(), 1);
  ASSERT_TRUE(runTask(b->endCall()));
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }));

  // Expired without one: the session is over, nothing is answered.
  AuthSessionSave save;
  save.token = FakeCallHub::jwtFor("u1");
  save.userId = "u1";
  save.expireDateUtc = expiredAMinuteAgo();
  ASSERT_TRUE(runTask(AuthStorage::save(save, false)).value_or(false));
  BackgroundTask<> again(b->startCall("u1", false));
  ASSERT_TRUE(waitFor([&] { return a->hasPendingIncomingOffer(); }));
  // The session's end may take the account's manager with it.
  const QPointer<CallManager> kept(a);
  BackgroundTask<> dropped(a->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return dropped.done(); }));
  settle(300);
  EXPECT_EQ(sent("SendAnswer", "u1"), 1);
  if (kept) {
    EXPECT_TRUE(kept->hasPendingIncomingOffer());
    EXPECT_EQ(kept->phase(), CallPhase::ringing);
    EXPECT_FALSE(CurrentCall::acceptLatch(kept).busy());
  }
}

TEST_F(CallFlowsTest, BadOffersRingNothingOrEndClearlyAndALateAnswerOnlyStopsTheResend) {
  sendAs(*a, "SendOffer", "u2", QJsonObject{{"type", "offer"}, {"callId", "x1"}});
  sendAs(*a, "SendOffer", "u2", QJsonObject{{"sdp", "v=0\r\n"}, {"callId", "x2"}});
  EXPECT_EQ(b->phase(), CallPhase::idle);
  EXPECT_FALSE(b->hasPendingIncomingOffer());

  // An offer that is no SDP rings; answering it fails clearly and it rings on.
  sendAs(*a, "SendOffer", "u2", QJsonObject{{"sdp", "not a description"}, {"type", "offer"}, {"callId", "x3"}});
  ASSERT_TRUE(b->hasPendingIncomingOffer());
  BackgroundTask<> answer(b->acceptCall(false));
  ASSERT_TRUE(answer.wait(10000));
  EXPECT_TRUE(answer.failed());
  EXPECT_EQ(b->statusMessage(), "Call failed to connect");
  EXPECT_TRUE(b->hasPendingIncomingOffer());
  EXPECT_EQ(sent("SendAnswer", "u2"), 0);
  ASSERT_TRUE(runTask(b->endCallById("x3", "ended")));
  EXPECT_FALSE(b->hasPendingIncomingOffer());

  // 256 ended calls are remembered; the 257th pushes the first out.
  for (int i = 0; i <= CallManager::endedCallMemory; ++i) ASSERT_TRUE(runTask(b->endCallById(QString("old-%1").arg(i), "ended")));
  EXPECT_FALSE(b->ringing().isEnded("old-0"));
  EXPECT_TRUE(b->ringing().isEnded("old-1"));
  sendAs(*a, "SendOffer", "u2", QJsonObject{{"sdp", "v=0\r\n"}, {"type", "offer"}, {"callId", "old-1"}});
  EXPECT_FALSE(b->hasPendingIncomingOffer());
  sendAs(*a, "SendOffer", "u2", QJsonObject{{"sdp", "v=0\r\n"}, {"type", "offer"}, {"callId", "old-0"}});
  EXPECT_TRUE(b->hasPendingIncomingOffer());
  ASSERT_TRUE(runTask(b->endCallById("old-0", "ended")));

  connectCall(false);
  const int resends = a->call()->offerResends();
  sendAs(*b, "SendAnswer", "u1", QJsonObject{{"sdp", "v=0\r\n"}, {"type", "answer"}});
  EXPECT_EQ(a->statusMessage(), "Connected");
  EXPECT_EQ(CurrentCall::peerConnection(a)->signalingState(), "stable");
  EXPECT_EQ(a->call()->offerResends(), resends);
  EXPECT_FALSE(a->call() && a->call()->isResendingOffer());
}

// The process's resident memory in KiB, once the allocator gave back what it could.
qint64 residentKiB() {
  malloc_trim(0);
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const auto m = QRegularExpression(R"(VmRSS:\s*(\d+) kB)").match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// What the process holds in KiB: its resident memory, or under the address
// sanitizer, whose quarantine keeps freed blocks resident for a while, the
// bytes still allocated.
qint64 heldKiB() {
#if defined(__SANITIZE_ADDRESS__)
  return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  return residentKiB();
#endif
}

// An SDP offer of about `bytes` bytes: a real one padded with attribute lines.
QString offerOfSize(qsizetype bytes) {
  QString sdp = QStringLiteral(
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "c=IN IP4 0.0.0.0\r\na=rtpmap:111 OPUS/48000/2\r\n");
  const QString pad = QStringLiteral("a=x-pad:") + QString(60, QLatin1Char('p')) + QStringLiteral("\r\n");
  while (sdp.size() + pad.size() <= bytes) sdp += pad;
  return sdp + QString(bytes - sdp.size(), QLatin1Char('p'));
}

TEST_F(CallFlowsTest, AnOfferPastTheSizeCapRingsNothingAndLeavesNoMemoryBehind) {
  const qsizetype cap = WebRtcPeerConnection::maxDescriptionBytes;
  // At the cap it rings; past it, and at 4 MB, it is refused.
  const QString fits = offerOfSize(cap);
  sendAs(*a, "SendOffer", "u2", QJsonObject{{"sdp", fits}, {"type", "offer"}, {"callId", "fits"}});
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  ASSERT_TRUE(runTask(b->endCallById("fits", "ended")));
  sendAs(*a, "SendOffer", "u2", QJsonObject{{"sdp", offerOfSize(cap + 1)}, {"type", "offer"}, {"callId", "over"}});
  EXPECT_FALSE(b->hasPendingIncomingOffer());
  EXPECT_EQ(b->phase(), CallPhase::idle);

  // What the hub and the transport keep of a 4 MB message is the same for
  // one without a type, which the manager drops at once; the offer may keep
  // no more than that.
  const QString body = offerOfSize(4 * 1024 * 1024);
  const auto growth = [&](const QJsonObject& payload) {
    const qint64 before = heldKiB();
    sendAs(*a, "SendOffer", "u2", payload);
    settle(300);
    return heldKiB() - before;
  };
  (void)growth(QJsonObject{{"sdp", body}, {"callId", "warm"}});
  // Three rounds, the least difference counted: what else the process
  // takes or gives back meanwhile (a sanitizer's quarantine, the pipelines
  // of the test before going) moves one round; a kept offer moves each.
  qint64 least = std::numeric_limits<qint64>::max();
  QString rounds;
  for (int round = 0; round < 3; ++round) {
    const qint64 dropped = growth(QJsonObject{{"sdp", body}, {"callId", QStringLiteral("typeless-%1").arg(round)}});
    const qint64 refused =
        growth(QJsonObject{{"sdp", body}, {"type", "offer"}, {"callId", QStringLiteral("huge-%1").arg(round)}});
    least = std::min(least, refused - dropped);
    rounds += QStringLiteral(" %1 KiB for the offer, %2 for the typeless one;").arg(refused).arg(dropped);
  }
  EXPECT_FALSE(b->hasPendingIncomingOffer());
  EXPECT_EQ(b->phase(), CallPhase::idle);
  EXPECT_LT(least, 5 * 1024) << rounds.toStdString();
}

TEST_F(CallFlowsTest, TheOutputMuteSilencesTheRingbackAndTheFarVoice) {
  BackgroundTask<> start(a->startCall("u2", true));
  ASSERT_TRUE(waitFor([&] { return a->ringing().ringback().isPlaying(); }));
  EXPECT_TRUE(a->devices().toggleOutputMute());
  EXPECT_FALSE(a->ringing().ringback().isPlaying());
  EXPECT_FALSE(a->devices().toggleOutputMute());
  EXPECT_FALSE(a->ringing().ringback().isPlaying()) << "unmuting does not bring the ringback back";
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(b->acceptCall(true));
  ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000));
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::speaker);
  EXPECT_TRUE(a->devices().toggleOutputMute());
  EXPECT_TRUE(CurrentCall::peerConnection(a)->remoteAudioMuted());
  EXPECT_FALSE(a->devices().toggleOutputMute());
  EXPECT_FALSE(CurrentCall::peerConnection(a)->remoteAudioMuted());
}

TEST_F(CallFlowsTest, AnotherCameraTakesTheCallsPictureAndAStickerReachesThePeer) {
  connectCall();
  ASSERT_TRUE(waitFor([&] { return b->media().remoteStream && !b->media().remoteStream->videoTracks.isEmpty(); }));
  VideoRenderer* far = b->trackRenderer(b->media().remoteStream->videoTracks.first().id);
  ASSERT_TRUE(far);
  QRgb seen = 0;
  QObject::connect(far, &VideoRenderer::frame, &listener,
                   [&seen](const QImage& image) { seen = image.pixel(image.width() / 2, image.height() / 2); });
  ASSERT_TRUE(waitFor([&] { return qRed(seen) > 200 && qGreen(seen) < 60; }));
  const QString before = a->media().localStream->videoTracks.first().id;
  ASSERT_TRUE(runTask(CurrentCall::switchCamera(a)));
  EXPECT_NE(a->media().localStream->videoTracks.first().id, before);
  // A loaded machine is slow to bring the new camera's first frames across.
  ASSERT_TRUE(waitFor([&] { return qGreen(seen) > 200 && qRed(seen) < 60; }, 15000)) << qRed(seen) << " " << qGreen(seen);

  ASSERT_TRUE(runTask(a->reactions().send(QString::fromUtf8("🔥"))));
  ASSERT_TRUE(waitFor([&] { return b->reactions().last().value().has_value(); }));
  EXPECT_EQ(b->reactions().last().value()->sticker, QString::fromUtf8("🔥"));
  const QJsonObject sticker = calls.hub().invocations().last().arguments.at(1).toObject();
  EXPECT_EQ(sticker, (QJsonObject{{"sticker", QString::fromUtf8("🔥")}, {"fromUserId", "u1"}, {"callId", *CurrentCall::outgoingCallId(a)}}));
}

TEST_F(CallFlowsTest, TheCallScreensRendererShowsThePeersPicture) {
  connectCall();
  ASSERT_TRUE(waitFor([&] { return a->media().remoteStream && !a->media().remoteStream->videoTracks.isEmpty(); }));
  CallStreamRenderer renderer;
  ASSERT_TRUE(runTask(renderer.initialize()));
  renderer.setSource(a->media().remoteStream);
  ASSERT_TRUE(waitFor([&] { return !renderer.lastFrameSize().isEmpty(); }));
  const QImage& frame = renderer.lastFrame();
  const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
  EXPECT_GT(qBlue(centre), 200);
  EXPECT_LT(qRed(centre), 60);
  // A stream without a track of the peer's shows nothing; disposed, it lets go.
  renderer.setSource(a->media().localStream);
  EXPECT_TRUE(renderer.lastFrameSize().isEmpty());
  renderer.dispose();
  EXPECT_FALSE(renderer.source());
}

// The user's own camera shows in the self view as the call sends it, at
// the size the view draws it, and follows a switch to another camera.
TEST_F(CallFlowsTest, TheOwnCameraShowsInTheSelfViewAtItsSizeAndFollowsASwitch) {
  connectCall();
  std::unique_ptr<CallVideoRenderer> self = CallVideoRenderers::make();
  ASSERT_TRUE(runTask(self->initialize()));
  QObject::connect(&a->changes(), &ChangeNotifier::changed, &listener, [&] {
    if (self->source() != a->media().localStream) self->setSource(a->media().localStream);
  });
  self->setSource(a->media().localStream);
  self->showIn(QSize(160, 120), true);
  const auto centre = [&] {
    const QImage& frame = self->currentFrame();
    return frame.isNull() ? QRgb(0) : frame.pixel(frame.width() / 2, frame.height() / 2);
  };
  ASSERT_TRUE(waitFor([&] { return qRed(centre()) > 200 && qGreen(centre()) < 60; }, 10000)) << qRed(centre());
  EXPECT_TRUE(waitFor([&] { return self->currentFrame().size() == QSize(160, 120); }))
      << self->currentFrame().width() << "x" << self->currentFrame().height();
  ASSERT_TRUE(runTask(CurrentCall::switchCamera(a)));
  EXPECT_TRUE(waitFor([&] { return qGreen(centre()) > 200 && qRed(centre()) < 60; }, 15000)) << qGreen(centre());
  self->dispose();
}

// Twelve video calls one after another give back what they took: the
// resident size after the twelfth is within 20 MB of the size after a first
// call (which loads GStreamer's plugins once). Where GStreamer keeps more
// than that of its own, the bare webrtcbin pair making the same calls in a
// process of its own shows it, and these calls keep no more than it does.
// No call makes GLib or GStreamer complain on the way (their sessions'
// RTCP threads, their statistics).
TEST_F(CallFlowsTest, TwelveVideoCallsGiveBackTheirMemoryAndRaiseNoCriticals) {
  constexpr int kCalls = 12;
  QStringList criticals;
  GstreamerInit::setLogSink([&criticals](const QByteArray& line) {
    if (line.contains("CRITICAL")) criticals << QString::fromUtf8(line);
  });
  struct SinkReset {
    ~SinkReset() { GstreamerInit::setLogSink({}); }
  } sinkReset;
  const auto oneCall = [&] {
    connectCall();
    ASSERT_TRUE(waitFor([&] { return b->media().remoteStream && !b->media().remoteStream->videoTracks.isEmpty(); }));
    settle(1000);
    BackgroundTask<> end(a->endCall());
    ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle && b->phase() == CallPhase::idle; }, 10000));
    // Past the end's guards, so the next call is a fresh one.
    advance(Millis(3000));
  };
  oneCall();
  if (HasFatalFailure()) return;
  const qint64 begin = residentKiB();
  for (int i = 0; i < kCalls; ++i) {
    oneCall();
    if (HasFatalFailure()) return;
  }
  const qint64 growth = residentKiB() - begin;
  RecordProperty("growthKiB", std::to_string(growth));
  EXPECT_TRUE(criticals.isEmpty()) << criticals.join("").toStdString();
  if (growth <= 20 * 1024) return;
  // Builds without the benchmarks (the sanitizer one) have no bare pair to
  // compare with, and their allocator keeps memory of its own.
  if (!QFileInfo::exists(QStringLiteral(HALVIX_BARE_WEBRTC_PAIR)))
    GTEST_SKIP() << "grew " << growth << " KiB; no bare pair in this build to compare with";
  QProcess bare;
  bare.start(QStringLiteral(HALVIX_BARE_WEBRTC_PAIR), {QStringLiteral("--calls"), QString::number(kCalls), QStringLiteral("1")});
  ASSERT_TRUE(bare.waitForFinished(180000)) << "the bare pair's calls did not end";
  const QString out = QString::fromLatin1(bare.readAllStandardOutput());
  const auto kib = [&out](const char* key) {
    const auto m = QRegularExpression(QStringLiteral("%1 (\\d+)").arg(QLatin1String(key))).match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
  };
  ASSERT_GT(kib("rss-begin"), 0) << out.toStdString();
  const qint64 bareGrowth = kib("rss-end") - kib("rss-begin");
  // Two bare pipelines a call against two call managers' connections; 10 %
  // of slack for the heap's own rounding.
  EXPECT_LE(growth, bareGrowth + bareGrowth / 10 + 2048)
      << growth << " KiB grown over " << kCalls << " calls against the bare pair's " << bareGrowth << " KiB";
}

}  // namespace
