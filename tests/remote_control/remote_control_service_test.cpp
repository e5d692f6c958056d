// The remote-control service on both sides of a call: consent, the call's
// peer as the only voice, injection through the host's channel handler into
// a recording backend, and the release of whatever is held when control ends.

#include "recording_input_backend.h"

#include "remote_input/remote_input_injector.h"
#include "support/test_world.h"

#include "features/calls/services/call_manager.h"
#include "core/services/remote_control/remote_control_service.h"
#include "platform/method_channel.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

using namespace remote_input_injector;

namespace {

// Plays both sides of a remote-control session against the real service. Incoming events enter
// through the call manager's onReaction, outgoing ones end in a sender that notes them in sent,
// and injected input ends in the recording backend. Tests compare these two lists and the
// service's state after each step. SetUp() installs the channel handler, then the live call, then
// the sender, and sentNow() is that sender's task, which finishes without waiting for anything.
QCoro::Task<> sentNow() { co_return; }

// Keeps the addressee and the "k" field of an outgoing event. Other fields, such as positions or
// key codes, are not recorded and so not compared.
struct Sent {
  QString peer;
  QString kind;
  bool operator==(const Sent&) const = default;
};
// GoogleTest finds this by the argument's namespace and prints a mismatch as "peer:stopControl"
// instead of raw bytes.
void PrintTo(const Sent& s, std::ostream* os) { *os << s.peer.toStdString() << ":" << s.kind.toStdString(); }

class RemoteControlTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // The handler shares the backend with the fixture, so a test can change available later and
    // the handler acts on it.
    MethodChannelRegistry::instance().setHandler(RemoteInputInjector::channelName, RemoteControlHandler(backend));
    // The call comes first: the account's call manager hands the service its own sender.
    CallManager::instance().setCallState(CallPhase::inCall, "peer");
    // A test that sets a sender of its own gets nothing more in sent.
    service().setSender([this](QString peer, QJsonObject event) {
      sent.append({peer, event.value("k").toString()});
      return sentNow();
    });
  }
  void TearDown() override {
    // An empty handler takes the native side away, so the next test does not inject into this
    // test's backend.
    MethodChannelRegistry::instance().setHandler(RemoteInputInjector::channelName, {});
    TestWorld::TearDown();
  }

  static RemoteControlService& service() { return RemoteControlService::instance(); }
  // Goes through the call manager and not straight to the service, so the comparison with the
  // call's peer is part of what is tested.
  static void receive(const QString& from, const RemoteControlEvent& event) {
    CallManager::instance().inbound().onReaction(from, event.toJson());
  }
  static void receive(const QString& from, RemoteControlKind kind) { receive(from, RemoteControlEvent::control(kind)); }
  // Leaves sent empty, so the grantControl answer does not turn up in later comparisons. A failing
  // ASSERT leaves this helper only; the calling test goes on.
  void beControlledBy(const QString& peer) {
    receive(peer, RemoteControlKind::requestControl);
    ASSERT_TRUE(runTask(service().acceptIncoming()));
    ASSERT_EQ(service().state(), RemoteControlState::beingControlled);
    sent.clear();
  }

public:
  // Public because the case tables' lambdas reach the backend through a RemoteControlTest
  // reference, and a test class derived from the fixture may not use protected members that way.
  std::shared_ptr<RecordingInputBackend> backend = std::make_shared<RecordingInputBackend>();
  QList<Sent> sent;
};

TEST_F(RemoteControlTest, ConsentedPeerInputReachesTheBackendAndNothingBeforeOrFromOthers) {
  receive("peer", RemoteControlKind::requestControl);
  EXPECT_EQ(service().state(), RemoteControlState::incomingRequest);
  EXPECT_EQ(service().role(), RemoteControlRole::controlled);
  // The request alone opens nothing: until acceptIncoming() has run, the right peer's input is
  // dropped too.
  receive("peer", RemoteControlEvent::pointerMove(0.5, 0.5));
  EXPECT_TRUE(backend->sent.isEmpty()) << "input before consent";

  ASSERT_TRUE(runTask(service().acceptIncoming()));
  EXPECT_EQ(service().state(), RemoteControlState::beingControlled);
  EXPECT_EQ(sent, (QList<Sent>{{"peer", "grantControl"}}));

  receive("stranger", RemoteControlEvent::pointerMove(0.1, 0.1));
  receive("stranger", RemoteControlKind::stopControl);
  receive("peer", RemoteControlEvent::pointerMove(1.0, 0.0));
  receive("peer", RemoteControlEvent::textInput("ok"));
  EXPECT_EQ(service().state(), RemoteControlState::beingControlled);
  // One move, then a key down and a key up for both letters of "ok": 1 + 2 * 2 = 5. The stranger's
  // move and stop add nothing.
  ASSERT_EQ(backend->sent.size(), 5);
  // Position (1.0, 0.0) becomes (65535, 0). Had the stranger's move got through, it would stand
  // first.
  EXPECT_EQ(backend->sent.first(), InjectedInput::mouse(kMouseMove | kMouseAbsolute, 65535, 0));
}

TEST_F(RemoteControlTest, ARequestFromAnyoneButTheCallsPeerDoesNothing) {
  // The hub delivers reactions of other users too; only the call's peer counts.
  receive("stranger", RemoteControlKind::requestControl);
  EXPECT_EQ(service().state(), RemoteControlState::idle);
  // Nor is anything taken while no call is live.
  CallManager::instance().setCallState(CallPhase::ringing, "peer");
  receive("peer", RemoteControlKind::requestControl);
  EXPECT_EQ(service().state(), RemoteControlState::idle);
  EXPECT_TRUE(backend->sent.isEmpty());
}

TEST_F(RemoteControlTest, EverythingHeldIsReleasedWhenControlEnds) {
  struct Ending {
    const char* name;
    std::function<void(RemoteControlTest&)> end;
    // What the peer must be told. A local stop is news to it; when the peer itself stops or the
    // call is over, nothing is sent.
    QList<Sent> sent;
  };
  const Ending endings[] = {
      {"local stop", [](RemoteControlTest&) { ASSERT_TRUE(runTask(service().stop())); }, {{"peer", "stopControl"}}},
      {"peer stops", [](RemoteControlTest&) { receive("peer", RemoteControlKind::stopControl); }, {}},
      {"call ends", [](RemoteControlTest&) { CallManager::instance().setCallState(CallPhase::idle, {}); }, {}},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    // An ending may leave the call idle, and a request counts in a live call only, so the call is
    // set up anew for each round.
    CallManager::instance().setCallState(CallPhase::inCall, "peer");
    beControlledBy("peer");
    backend->sent.clear();
    receive("peer", RemoteControlEvent::keyDown('a'));
    receive("peer", RemoteControlEvent::keyDown('b'));
    // 'b' is up again before control ends and must not be released a second time.
    receive("peer", RemoteControlEvent::keyUp('b'));
    receive("peer", RemoteControlEvent::pointerDown(PointerButton::right, 0.0, 1.0));
    // Drops the presses, so what remains is the release alone.
    backend->sent.clear();
    ending.end(*this);
    EXPECT_EQ(service().state(), RemoteControlState::idle);
    EXPECT_EQ(sent, ending.sent);
    // 'a' was sent as the key of its capital and is released as such. The right button goes up
    // after a move to where it was pressed: (0.0, 1.0) is (0, 65535).
    EXPECT_EQ(backend->sent, (InjectedInputs{InjectedInput::key('A', 0, kKeyUp),
                                             InjectedInput::mouse(kMouseMove | kMouseAbsolute, 0, 65535),
                                             InjectedInput::mouse(kMouseRightUp)}));
    receive("peer", RemoteControlEvent::keyDown('c'));
    EXPECT_EQ(backend->sent.size(), 3) << "input after control ended";
  }
}

TEST_F(RemoteControlTest, AControlledSideWithoutInjectionAnswersWithADenial) {
  struct Case {
    const char* name;
    std::function<void(RemoteControlTest&)> prepare;
  };
  const Case cases[] = {
      {"backend unavailable (Wayland)", [](RemoteControlTest& t) { t.backend->available = false; }},
      {"no native side",
       [](RemoteControlTest&) { MethodChannelRegistry::instance().setHandler(RemoteInputInjector::channelName, {}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    c.prepare(*this);
    receive("peer", RemoteControlKind::requestControl);
    // Accepting is not enough to grant: the service finds that it cannot inject, sends denyControl
    // in place of grantControl and returns to idle, which lets the next round start with a fresh
    // request.
    EXPECT_EQ(runTask(service().acceptIncoming()), RemoteControlAcceptance::unavailableHere);
    EXPECT_EQ(sent, (QList<Sent>{{"peer", "denyControl"}}));
    EXPECT_EQ(service().state(), RemoteControlState::idle);
    EXPECT_FALSE(service().peer());
  }
}

TEST_F(RemoteControlTest, DeclineTellsThePeerAndForgetsIt) {
  receive("peer", RemoteControlKind::requestControl);
  ASSERT_TRUE(runTask(service().declineIncoming()));
  EXPECT_EQ(sent, (QList<Sent>{{"peer", "denyControl"}}));
  EXPECT_EQ(service().state(), RemoteControlState::idle);
  EXPECT_EQ(service().role(), RemoteControlRole::none);
}

TEST_F(RemoteControlTest, TheControllerSendsInputOnlyOnceGranted) {
  ASSERT_TRUE(runTask(service().requestControl("peer")));
  EXPECT_EQ(service().state(), RemoteControlState::requesting);
  // The task completes but nothing goes out yet; the list compared further down has no
  // pointerMove.
  ASSERT_TRUE(runTask(service().sendInput(RemoteControlEvent::pointerMove(0.2, 0.2))));
  receive("stranger", RemoteControlKind::grantControl);
  EXPECT_EQ(service().state(), RemoteControlState::requesting);
  receive("peer", RemoteControlKind::grantControl);
  EXPECT_EQ(service().state(), RemoteControlState::controlling);
  // A grant is not input, so sendInput() drops it even while controlling.
  ASSERT_TRUE(runTask(service().sendInput(RemoteControlEvent::control(RemoteControlKind::grantControl))));
  ASSERT_TRUE(runTask(service().sendInput(RemoteControlEvent::keyDown(65))));
  EXPECT_EQ(sent, (QList<Sent>{{"peer", "requestControl"}, {"peer", "keyDown"}}));
  // Input arriving at the controller is never injected.
  receive("peer", RemoteControlEvent::pointerMove(0.5, 0.5));
  EXPECT_TRUE(backend->sent.isEmpty());
  // A denial after the grant takes control away again.
  receive("peer", RemoteControlKind::denyControl);
  EXPECT_EQ(service().state(), RemoteControlState::idle);
}

TEST_F(RemoteControlTest, StopWithoutPeerOnlyNotifiesAndResetWhileIdleDoesNothing) {
  QSignalSpy changes(&service(), &ChangeNotifier::changed);
  ASSERT_TRUE(runTask(service().stop()));
  // stop() notifies even with nothing to stop, while reset() in the idle state adds no second
  // signal.
  EXPECT_EQ(changes.count(), 1);
  service().reset();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(sent.isEmpty());
  // A failing sender is swallowed; the local state has moved anyway.
  service().setSender([](QString, QJsonObject) -> QCoro::Task<> { throw std::runtime_error("hub down"); });
  ASSERT_TRUE(runTask(service().requestControl("peer")));
  EXPECT_EQ(service().state(), RemoteControlState::requesting);
}

TEST_F(RemoteControlTest, TheCallManagerSendsReactionsOnTheCallHubOnly) {
  CallManager::instance().setCallState(CallPhase::inCall, "peer");
  // No call hub: the send fails and is swallowed.
  ASSERT_TRUE(runTask(service().requestControl("peer")));
  EXPECT_EQ(service().state(), RemoteControlState::requesting);
  // Reactions of another type are not the service's.
  CallManager::instance().inbound().onReaction("peer", QJsonObject{{"type", "emoji"}, {"k", "grantControl"}});
  EXPECT_EQ(service().state(), RemoteControlState::requesting);
}

TEST(RemoteControlEventTest, DecodesLenientlyAndRoundTrips) {
  struct Case {
    const char* name;
    QJsonObject json;
    // An empty optional means that fromJson() must reject the object.
    std::optional<QString> decoded;  // toString of the result
  };
  // Out-of-range positions are clamped (1.7 to 1, -0.2 to 0) and a key code loses its fraction
  // (65.9 to 65). An unknown button is left out without costing the event, whereas an unknown kind
  // rejects it. The scroll row's text shows neither dx nor dy, though dy is a valid number, so it
  // proves acceptance and not the amounts.
  const Case cases[] = {
      {"clamped position", {{"type", "remoteControl"}, {"k", "pointerDown"}, {"x", 1.7}, {"y", -0.2}, {"b", "middle"}},
       "RemoteControlEvent(pointerDown x=1 y=0 b=middle)"},
      {"key code cut", {{"type", "remoteControl"}, {"k", "keyDown"}, {"kc", 65.9}}, "RemoteControlEvent(keyDown kc=65)"},
      {"unknown button, text", {{"type", "remoteControl"}, {"k", "text"}, {"b", "thumb"}, {"t", "hé"}},
       QString::fromUtf8("RemoteControlEvent(text t=\"hé\")")},
      {"wrong types absent", {{"type", "remoteControl"}, {"k", "pointerScroll"}, {"dx", "3"}, {"dy", 4}},
       "RemoteControlEvent(pointerScroll)"},
      {"unknown kind", {{"type", "remoteControl"}, {"k", "selfDestruct"}}, std::nullopt},
      {"other type", {{"type", "emoji"}, {"k", "text"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto event = RemoteControlEvent::fromJson(c.json);
    ASSERT_EQ(event.has_value(), c.decoded.has_value());
    if (!event) continue;
    EXPECT_EQ(event->toString(), *c.decoded);
    // Compares events after decoding and not the JSON, since clamped or dropped fields cannot come
    // back as they were.
    EXPECT_EQ(RemoteControlEvent::fromJson(event->toJson()), event);
  }
  // A zero dx is written out and not omitted.
  EXPECT_EQ(RemoteControlEvent::pointerScroll(0, 12.5).toJson(),
            (QJsonObject{{"type", "remoteControl"}, {"k", "pointerScroll"}, {"dx", 0.0}, {"dy", 12.5}}));
  // The factory clamps as the decoder does: 3 becomes 1 and -1 becomes 0.
  EXPECT_EQ(RemoteControlEvent::pointerMove(3, -1).toString(), "RemoteControlEvent(pointerMove x=1 y=0)");
  EXPECT_FALSE(RemoteControlEvent::control(RemoteControlKind::stopControl).isInputPlane());
  EXPECT_TRUE(RemoteControlEvent::textInput("x").isInputPlane());
}

TEST_F(RemoteControlTest, HandleInboundAnswersWhetherItWasARemoteControlEvent) {
  EXPECT_FALSE(service().handleInbound("peer", {{"type", "remoteControl"}, {"k", "selfDestruct"}}, "peer"));
  // True says that the object was a remote-control event, not that it was obeyed: the stranger's
  // request leaves the state idle.
  EXPECT_TRUE(service().handleInbound("stranger", RemoteControlEvent::control(RemoteControlKind::requestControl).toJson(), "peer"));
  EXPECT_EQ(service().state(), RemoteControlState::idle);
}

}  // namespace
