// Group calls between call managers in one process: the signed-in account's
// ("u1") and others' of their own ("u2", "u3", "u4"), on the fake backend's
// call hub over TLS, with the real media engine and test capture. Rooms are
// started, grown from a one-to-one call, joined, left and shrunk; the
// assistant joins through a room of its own.

#include "calls_fixture.h"

#include "core/config/app_env.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/group_call_session.h"
#include "features/calls/presentation/widgets/call_console_calls.h"
#include "features/calls/presentation/widgets/call_manager_assistant_adapters.h"
#include "features/ai_calls/services/ai_call_assistant.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"

#include <QJsonArray>

#include <memory>

namespace {

TEST(GroupCallRulesTest, WhoGrowsACallWhoIsPendingAndWhoIsAPerson) {
  struct Escalation {
    QString peer, added, own;
    bool grows;
  };
  for (const Escalation& e : QList<Escalation>{{"u2", "u3", "u1", true},
                                               {"u2", " u3 ", "u1", true},
                                               {"u2", "u2", "u1", false},
                                               {"u2", " u2", "u1", false},
                                               {"u2", "u1", "u1", false},
                                               {"u2", "", "u1", false},
                                               {"u2", "   ", "u1", false},
                                               // Unknown ids do not stop it.
                                               {"", "u3", "", true}}) {
    EXPECT_EQ(GroupCalls::shouldEscalateToGroup(e.peer, e.added, e.own), e.grows)
        << e.peer.toStdString() << "+" << e.added.toStdString();
  }
  EXPECT_EQ(GroupCallRoster::computePendingInvitees({"c", "", "a", "b", "c"}, {"a"}), (QStringList{"c", "b"}));
  EXPECT_EQ(GroupCallRoster::humansOnly({"a", "HALVIX-AI-GROUP", "b", "halvix-ai-group"}), (QStringList{"a", "b"}));
  EXPECT_TRUE(GroupCallRoster::isAiParticipant("Halvix-AI-Group"));
  EXPECT_FALSE(GroupCallRoster::isAiParticipant("halvix-ai"));

  EXPECT_EQ(coerceRoomInfo(QVariantMap{{"roomName", "Team"}}), (QVariantMap{{"roomName", "Team"}}));
  EXPECT_EQ(coerceRoomInfo(QJsonValue(QJsonObject{{"video", true}})), (QVariantMap{{"video", true}}));
  EXPECT_TRUE(coerceRoomInfo(QVariant(QStringLiteral("{\"video\":true}"))).isEmpty());
  EXPECT_TRUE(coerceRoomInfo(QVariant(QJsonArray{1})).isEmpty());
  // A room another client stamped "sfu" is still joined over the mesh.
  EXPECT_EQ(transportFromRoomInfo({{"mediaTransport", " SFU "}}), GroupCallTransportKind::sfu);
  EXPECT_EQ(transportForExistingRoom({{"mediaTransport", " SFU "}}), GroupCallTransportKind::mesh);
}

// The AI-call service as far as these tests need it: admitting the
// assistant makes its account join the room, or it refuses.
class FakeAdmissions final : public LiveAiCallsGateway {
public:
  explicit FakeAdmissions(CallManager& assistant) : m_assistant(assistant) {}
  QCoro::Task<AiCallResult> joinGroup(QString, QString roomId) override {
    rooms << roomId;
    if (!refusal.isEmpty()) co_return AiCallResult::refused(refusal);
    co_await m_assistant.hub().signaling().joinCallRoom(roomId);
    AiCallResult admitted;
    admitted.ok = true;
    co_return admitted;
  }
  QStringList rooms;
  QString refusal;

private:
  CallManager& m_assistant;
};

class GroupCallsTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"email", user + "@example.com"}}; });
    signIn("u1", FakeCallHub::jwtFor("u1"));
    a = &CallManager::instance();
    b = other("u2", "tone-880", "blue");
    c = other("u3", "tone-660", "green");
    a->initialize();
    ASSERT_TRUE(waitFor([&] { return a->hub().isConnected() && b->hub().isConnected() && c->hub().isConnected(); }, 10000));
    follow(*a, aStatuses);
    follow(*b, bStatuses);
    follow(*c, cStatuses);
  }

  std::unique_ptr<CallManager> other(const QString& user, const QString& mic = "tone-440",
                                     const QString& camera = "red") {
    auto m = std::make_unique<CallManager>(
        std::make_unique<CallTestHost>(user, FakeCallHub::jwtFor(user), AppEnv::apiBaseUrl(), mic, camera));
    m->initialize();
    return m;
  }
  static CallTestHost& hostOf(CallManager& m) { return static_cast<CallTestHost&>(m.host()); }
  void follow(CallManager& m, QStringList& into) {
    QObject::connect(&m.changes(), &ChangeNotifier::changed, &listener, [&m, &into] {
      if (into.isEmpty() || into.last() != m.statusMessage()) into << m.statusMessage();
    });
  }
  void advance(Millis total) {
    for (qint64 done = 0; done < total.count(); done += 1000) {
      if ((done / 1000) % 5 == 0) calls.hub().ping();
      settle(10);
      clock.advance(Millis(std::min<qint64>(1000, total.count() - done)));
    }
    settle(30);
  }
  QString trace() const { return aStatuses.join(" | ") + " / " + bStatuses.join(" | ") + " / " + cStatuses.join(" | "); }
  // The room id a start or an upgrade answered; empty for none.
  static QString roomOf(const BackgroundTask<std::optional<QString>>& task) {
    return task.value() && *task.value() ? **task.value() : QString();
  }
  // u1 calls u2 with video and u2 answers.
  void connectCall() {
    BackgroundTask<> start(a->startCall("u2", true));
    ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
    BackgroundTask<> answer(b->acceptCall(true));
    ASSERT_TRUE(waitFor([&] { return a->statusMessage() == "Connected" && b->statusMessage() == "Connected"; }, 15000))
        << trace().toStdString();
  }
  // Every participant of `m`'s room has its connection up and sends it media.
  static bool meshUp(const CallManager& m, const QStringList& others, bool video) {
    if (m.phase() != CallPhase::inCall || !m.groupCall() || m.groupCall()->roster().participants().size() != others.size())
      return false;
    for (const QString& id : others) {
      if (!m.groupCall()->peerConnected(id)) return false;
      const std::optional<CallMediaStream> stream = m.groupCall()->remoteStreamFor(id);
      if (!stream || stream->audioTracks.isEmpty() || (video && stream->videoTracks.isEmpty())) return false;
    }
    return true;
  }
  // Audio packets `m` received from `from` on their edge.
  static quint64 audioPacketsFrom(const CallManager& m, const QString& from) {
    auto* mesh = dynamic_cast<GroupCallSession*>(CurrentCall::groupTransport(&m));
    const GroupPeer* peer = mesh ? mesh->peer(from) : nullptr;
    if (!peer || !peer->connection()) return 0;
    const QVector<std::uint64_t> packets = peer->connection()->inboundRtpPackets();
    return packets.isEmpty() ? 0 : packets.first();
  }
  int invocations(const QString& method, const QString& from, const QString& firstArgument = {}) {
    int n = 0;
    for (const HubInvocation& i : calls.hub().invocations())
      if (i.target == method && calls.userOf(i.connection) == from &&
          (firstArgument.isEmpty() || i.arguments.at(0).toString() == firstArgument))
        ++n;
    return n;
  }

  FakeCallHub calls{backend};
  QObject listener;
  CallManager* a = nullptr;
  std::unique_ptr<CallManager> b, c;
  QStringList aStatuses, bStatuses, cStatuses;
};

TEST_F(GroupCallsTest, ARoomStartedFromAGroupRingsItsInviteesOnceEachAndFillsAsTheyAccept) {
  BackgroundTask<std::optional<QString>> start(a->groups().startGroupCall(
      {"u1", "", "u2", "u2", "u3"}, {{"roomName", "Team"}, {"inviterName", "Ada"}, {"video", true}}, false));
  ASSERT_TRUE(start.wait());
  const QString room = roomOf(start);
  ASSERT_FALSE(room.isEmpty());
  EXPECT_EQ(a->groupCall()->roomId(), room);
  EXPECT_EQ(a->phase(), CallPhase::calling);
  EXPECT_EQ(a->statusMessage(), "Starting group call…");
  EXPECT_EQ(a->groupCall()->roster().pendingInvitees(), (QStringList{"u2", "u3"}));
  EXPECT_EQ(invocations("InviteToCallRoom", "u1", room), 2);
  // The caller's entries win; the room is stamped with its transport.
  EXPECT_EQ(a->groupCall()->roomInfo().value("video"), true);
  EXPECT_EQ(a->groupCall()->roomInfo().value("mediaTransport"), "mesh");
  EXPECT_EQ(calls.roster(room), (QStringList{"u1"}));

  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::ringing && c->phase() == CallPhase::ringing; }));
  EXPECT_EQ(b->statusMessage(), "Incoming group call from Ada");
  EXPECT_EQ(b->groupCall()->invite().roomId, room);
  EXPECT_EQ(b->groupCall()->invite().roomInfo.value("roomName"), "Team");
  EXPECT_TRUE(b->groupCall()->invite().isVideo());
  EXPECT_TRUE(b->ringing().alertActive());

  // u3 declines: the inviter is told, nothing else changes.
  BackgroundTask<> decline(c->groups().declineGroupCall());
  ASSERT_TRUE(decline.wait());
  EXPECT_EQ(c->statusMessage(), "Group call declined");
  EXPECT_EQ(c->phase(), CallPhase::idle);
  EXPECT_FALSE(c->hasPendingGroupInvite());
  EXPECT_TRUE(waitFor([&] { return calls.declines().contains("u3 " + room); }));

  BackgroundTask<> accept(b->groups().acceptGroupCall(false));
  ASSERT_TRUE(waitFor([&] { return meshUp(*a, {"u2"}, false) && meshUp(*b, {"u1"}, false); }, 15000)) << trace().toStdString();
  EXPECT_TRUE(bStatuses.contains("Joining group call…"));
  EXPECT_EQ(a->statusMessage(), "Group call");
  EXPECT_EQ(b->statusMessage(), "Group call");
  EXPECT_FALSE(b->ringing().alertActive());
  // The call is named after the group on both sides.
  EXPECT_EQ(a->activeCallPeerLabel(), "Team");
  EXPECT_EQ(b->activeCallPeerLabel(), "Team");
  EXPECT_EQ(calls.roster(room), (QStringList{"u1", "u2"}));
  // Who joined is pending no more; who declined stays so until 60 s pass.
  EXPECT_EQ(a->groupCall()->roster().pendingInvitees(), (QStringList{"u3"}));
  EXPECT_EQ(CurrentCall::participantCount(a), 2);
  EXPECT_TRUE(waitFor([&] { return audioPacketsFrom(*b, "u1") > 20 && audioPacketsFrom(*a, "u2") > 20; }, 5000));
  advance(Millis(59000));
  EXPECT_EQ(a->groupCall()->roster().pendingInvitees(), (QStringList{"u3"}));
  advance(Millis(1500));
  EXPECT_TRUE(!a->groupCall() || a->groupCall()->roster().pendingInvitees().isEmpty());

  // A second start while in the room is refused.
  BackgroundTask<std::optional<QString>> again(a->groups().startGroupCall({"u3"}, {}, false));
  ASSERT_TRUE(again.wait());
  EXPECT_TRUE(roomOf(again).isEmpty());
  EXPECT_EQ(a->groupCall()->roomId(), room);

  // The starter leaves; the last person there reads that everyone left.
  BackgroundTask<> end(a->endCall());
  ASSERT_TRUE(end.wait());
  EXPECT_EQ(a->phase(), CallPhase::idle);
  EXPECT_EQ(CurrentCall::groupTransport(a), nullptr);
  EXPECT_TRUE(!a->groupCall() || a->groupCall()->roomId().isEmpty());
  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::idle; }));
  EXPECT_EQ(b->statusMessage(), "Everyone left the call");
  EXPECT_EQ(CurrentCall::groupTransport(b.get()), nullptr);
  EXPECT_TRUE(waitFor([&] { return calls.roster(room).isEmpty(); }));
}

TEST_F(GroupCallsTest, AnInviteIsWithdrawnOrIgnoredAsTheRoomAndTheCallSay) {
  // An invite without a room id rings nothing.
  BackgroundTask<> bare(a->hub().signaling().invoke("InviteToCallRoom", QJsonArray{"", "u2", QJsonObject{}}));
  ASSERT_TRUE(bare.wait());
  settle(300);
  EXPECT_FALSE(b->hasPendingGroupInvite());
  EXPECT_EQ(b->phase(), CallPhase::idle);

  BackgroundTask<std::optional<QString>> start(a->groups().startGroupCall({"u2"}, {}, true));
  ASSERT_TRUE(start.wait() && !roomOf(start).isEmpty());
  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::ringing; }));
  // Withdrawn: the starter drops the invitee before it joined.
  EXPECT_TRUE(a->groupCall()->canRemove("u2"));
  BackgroundTask<> remove(a->groups().removeGroupParticipant("u2"));
  ASSERT_TRUE(remove.wait());
  EXPECT_TRUE(!a->groupCall() || a->groupCall()->roster().pendingInvitees().isEmpty());
  EXPECT_FALSE(a->groupCall() && a->groupCall()->roster().invitedByMe().contains("u2"));
  ASSERT_TRUE(waitFor([&] { return b->phase() == CallPhase::idle; }));
  EXPECT_EQ(b->statusMessage(), "Call ended");
  EXPECT_FALSE(b->hasPendingGroupInvite());
  EXPECT_FALSE(b->ringing().alertActive());

  // While in a one-to-one call with someone else, an invite rings nothing.
  BackgroundTask<> call(c->startCall("u2", false));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(b->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return b->statusMessage() == "Connected"; }, 15000));
  BackgroundTask<> invite(a->groups().inviteToGroup("u2"));
  ASSERT_TRUE(invite.wait());
  settle(300);
  EXPECT_FALSE(b->hasPendingGroupInvite());
  EXPECT_EQ(b->peerUserId(), "u3");
  EXPECT_EQ(CurrentCall::groupTransport(b.get()), nullptr);
}

TEST_F(GroupCallsTest, AFailedStartOrJoinLeavesNoRoomConnectionOrCaptureBehind) {
  // Started from a group conversation: its members but oneself, under its name.
  calls.failNext("JoinCallRoom", "room service down");
  BackgroundTask<std::optional<QString>> failed(a->groups().startCallFromGroup({"u1", "u2"}, "Team", true));
  ASSERT_TRUE(failed.wait());
  EXPECT_TRUE(roomOf(failed).isEmpty());
  EXPECT_EQ(a->statusMessage(), "Group call failed to start");
  EXPECT_EQ(a->phase(), CallPhase::idle);
  EXPECT_EQ(CurrentCall::groupTransport(a), nullptr);
  EXPECT_TRUE(!a->groupCall() || a->groupCall()->roomId().isEmpty());
  EXPECT_FALSE(a->media().localStream.has_value());
  settle(300);
  EXPECT_FALSE(b->hasPendingGroupInvite());

  BackgroundTask<std::optional<QString>> start(a->groups().startCallFromGroup({"u1", "u2"}, "Team", true));
  ASSERT_TRUE(start.wait());
  const QString room = roomOf(start);
  ASSERT_FALSE(room.isEmpty());
  EXPECT_EQ(a->groupCall()->roomInfo().value("roomName"), "Team");
  EXPECT_EQ(a->groupCall()->roster().pendingInvitees(), QStringList{"u2"});
  ASSERT_TRUE(waitFor([&] { return b->hasPendingGroupInvite(); }));
  EXPECT_EQ(b->groupCall()->invite().roomInfo.value("roomName"), "Team");

  calls.failNext("JoinCallRoom", "room service down");
  BackgroundTask<> accept(b->groups().acceptGroupCall(true));
  ASSERT_TRUE(accept.wait());
  EXPECT_TRUE(accept.value().has_value());  // never throws
  EXPECT_EQ(b->statusMessage(), "Failed to join group call");
  EXPECT_EQ(b->phase(), CallPhase::idle);
  EXPECT_EQ(CurrentCall::groupTransport(b.get()), nullptr);
  EXPECT_FALSE(b->hasPendingGroupInvite());
  EXPECT_FALSE(b->media().localStream.has_value());
  EXPECT_FALSE(b->ringing().alertActive());
  EXPECT_EQ(calls.roster(room), QStringList{"u1"});
}

TEST_F(GroupCallsTest, AHangUpFromAParticipantTakesThemOutOfTheRoom) {
  BackgroundTask<std::optional<QString>> start(a->groups().startGroupCall({"u2"}, {}, false));
  ASSERT_TRUE(start.wait() && !roomOf(start).isEmpty());
  ASSERT_TRUE(waitFor([&] { return b->hasPendingGroupInvite(); }));
  BackgroundTask<> accept(b->groups().acceptGroupCall(false));
  ASSERT_TRUE(waitFor([&] { return meshUp(*a, {"u2"}, false); }, 15000)) << trace().toStdString();
  // An older client ends its side with a hang-up rather than by leaving the room.
  BackgroundTask<> hangUp(b->hub().signaling().invoke("SendHangUp", QJsonArray{"u1", QJsonObject{{"reason", "hangup"}}}));
  ASSERT_TRUE(hangUp.wait());
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }));
  EXPECT_EQ(a->statusMessage(), "Everyone left the call");
  EXPECT_EQ(CurrentCall::groupTransport(a), nullptr);
}

TEST_F(GroupCallsTest, AOneToOneCallGrowsIntoARoomWhereAllThreeHearAndSeeEachOther) {
  // Nothing to grow without a call, and nobody to add but a third person.
  BackgroundTask<std::optional<QString>> early(b->groups().upgradeToGroup("u3", {}));
  ASSERT_TRUE(early.wait());
  EXPECT_TRUE(roomOf(early).isEmpty());
  EXPECT_EQ(hostOf(*b).messages, QStringList{"Start a call first, then add people"});
  connectCall();
  hostOf(*b).messages.clear();
  for (const QString& who : {QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral(" ")}) {
    BackgroundTask<std::optional<QString>> same(b->groups().upgradeToGroup(who, {}));
    ASSERT_TRUE(same.wait());
    EXPECT_TRUE(roomOf(same).isEmpty()) << who.toStdString();
  }
  EXPECT_EQ(hostOf(*b).messages, QStringList(3, "Choose a different person to add"));
  EXPECT_EQ(CurrentCall::groupTransport(b.get()), nullptr);
  EXPECT_EQ(b->peerUserId(), "u1");
  // u2 silenced u1's voice in the call: the room keeps it so.
  ASSERT_TRUE(b->devices().toggleOutputMute());

  // u2 adds u3 to its call with u1.
  BackgroundTask<std::optional<QString>> upgrade(b->groups().upgradeToGroup("u3", {{"inviterName", "Bea"}}));
  ASSERT_TRUE(upgrade.wait());
  const QString room = roomOf(upgrade);
  ASSERT_FALSE(room.isEmpty()) << trace().toStdString();
  EXPECT_EQ(b->statusMessage(), "Group call");
  EXPECT_TRUE(b->peerUserId().isEmpty());
  EXPECT_EQ(CurrentCall::peerConnection(b.get()), nullptr);
  EXPECT_TRUE(b->groupCall()->startedRoom());
  EXPECT_EQ(b->groupCall()->roster().invitedByMe(), (QStringList{"u1", "u3"}));
  EXPECT_EQ(b->groupCall()->roster().pendingInvitees(), (QStringList{"u3"}));

  // The peer follows into the room at once; the new person rings.
  ASSERT_TRUE(waitFor([&] { return a->groupCall() && a->groupCall()->roomId() == room && meshUp(*a, {"u2"}, true); }, 15000)) << trace().toStdString();
  EXPECT_EQ(a->statusMessage(), "Group call");
  EXPECT_EQ(CurrentCall::peerConnection(a), nullptr);
  EXPECT_FALSE(a->groupCall() && a->groupCall()->startedRoom());
  // Without a group's name the call goes by who sent the invites.
  EXPECT_EQ(a->activeCallPeerLabel(), "Bea");
  ASSERT_TRUE(waitFor([&] { return c->phase() == CallPhase::ringing; }));
  EXPECT_EQ(c->statusMessage(), "Incoming group call from Bea");
  EXPECT_TRUE(c->groupCall()->invite().isVideo());

  // With a room in place, adding someone only invites.
  BackgroundTask<std::optional<QString>> more(b->groups().upgradeToGroup("u4", {}));
  ASSERT_TRUE(more.wait());
  EXPECT_EQ(roomOf(more), room);
  EXPECT_EQ(b->groupCall()->roster().pendingInvitees(), (QStringList{"u3", "u4"}));

  BackgroundTask<> accept(c->groups().acceptGroupCall(true));
  ASSERT_TRUE(waitFor([&] {
    return meshUp(*a, {"u2", "u3"}, true) && meshUp(*b, {"u1", "u3"}, true) && meshUp(*c, {"u2", "u1"}, true);
  }, 20000)) << trace().toStdString();
  for (CallManager* m : {a, b.get(), c.get()}) EXPECT_EQ(CurrentCall::participantCount(m), 3);
  const auto voicesMuted = [](const CallManager& m) {
    QList<bool> muted;
    if (auto* mesh = dynamic_cast<GroupCallSession*>(CurrentCall::groupTransport(&m)))
      for (const auto& [id, view] : mesh->peers()) muted << static_cast<const GroupPeer*>(view)->connection()->remoteAudioMuted();
    return muted;
  };
  EXPECT_TRUE(b->devices().outputMuted());
  EXPECT_EQ(voicesMuted(*b), (QList<bool>{true, true}));
  // Sound on again reaches every edge at once, not at the next join.
  EXPECT_FALSE(b->devices().toggleOutputMute());
  EXPECT_EQ(voicesMuted(*b), (QList<bool>{false, false}));
  EXPECT_TRUE(waitFor([&] {
    return audioPacketsFrom(*c, "u1") > 20 && audioPacketsFrom(*c, "u2") > 20 && audioPacketsFrom(*a, "u3") > 20 &&
           audioPacketsFrom(*b, "u3") > 20;
  }, 8000));

  // Only the starter, or who invited someone, may remove them.
  EXPECT_TRUE(b->groupCall()->canRemove("u3"));
  EXPECT_TRUE(b->groupCall()->canRemove("u1"));
  EXPECT_FALSE(a->groupCall()->canRemove("u3"));
  EXPECT_FALSE(c->groupCall()->canRemove("u1"));
  EXPECT_FALSE(b->groupCall()->canRemove("u2"));

  // A muted participant sends the room nothing; its voice comes back once unmuted.
  CurrentCall::toggleMute(c.get());
  settle(400);
  const quint64 mutedAt = audioPacketsFrom(*a, "u3");
  settle(600);
  EXPECT_LE(audioPacketsFrom(*a, "u3"), mutedAt + 2);
  CurrentCall::toggleMute(c.get());
  EXPECT_TRUE(waitFor([&] { return audioPacketsFrom(*a, "u3") > mutedAt + 20; }, 3000));

  BackgroundTask<> remove(b->groups().removeGroupParticipant("u3"));
  ASSERT_TRUE(remove.wait());
  ASSERT_TRUE(waitFor([&] { return c->phase() == CallPhase::idle; }));
  EXPECT_EQ(c->statusMessage(), "You were removed from the call");
  EXPECT_EQ(CurrentCall::groupTransport(c.get()), nullptr);
  ASSERT_TRUE(waitFor([&] { return a->groupCall() && b->groupCall() && a->groupCall()->roster().participants() == QStringList{"u2"} &&
           b->groupCall()->roster().participants() == QStringList{"u1"}; }));
  EXPECT_EQ(a->phase(), CallPhase::inCall);
  const quint64 heard = audioPacketsFrom(*a, "u2");
  EXPECT_TRUE(waitFor([&] { return audioPacketsFrom(*a, "u2") > heard + 20; }, 3000));
}

TEST_F(GroupCallsTest, AFailedUpgradeRollsBackWholeAndTheOneToOneCallGoesOn) {
  connectCall();
  calls.failNext("JoinCallRoom", "room service down");
  BackgroundTask<std::optional<QString>> upgrade(b->groups().upgradeToGroup("u3", {}));
  ASSERT_TRUE(upgrade.wait());
  EXPECT_TRUE(roomOf(upgrade).isEmpty());
  EXPECT_EQ(hostOf(*b).messages, QStringList{"Could not add people to the call"});
  EXPECT_EQ(CurrentCall::groupTransport(b.get()), nullptr);
  EXPECT_TRUE(!b->groupCall() || b->groupCall()->roomId().isEmpty());
  EXPECT_TRUE(!b->groupCall() || b->groupCall()->roomInfo().isEmpty());
  EXPECT_FALSE(b->groupCall() && b->groupCall()->startedRoom());
  EXPECT_TRUE(!b->groupCall() || b->groupCall()->roster().invitedByMe().isEmpty());
  EXPECT_TRUE(!b->groupCall() || b->groupCall()->roster().pendingInvitees().isEmpty());
  // The call is still the one-to-one call, on its connection.
  EXPECT_EQ(b->peerUserId(), "u1");
  ASSERT_NE(CurrentCall::peerConnection(b.get()), nullptr);
  EXPECT_EQ(b->phase(), CallPhase::inCall);
  settle(300);
  EXPECT_EQ(c->phase(), CallPhase::idle);
  EXPECT_FALSE(c->hasPendingGroupInvite());
  EXPECT_EQ(CurrentCall::groupTransport(a), nullptr);
  // Hanging up still reaches the peer as a one-to-one hang-up.
  BackgroundTask<> end(b->endCall());
  ASSERT_TRUE(end.wait());
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }));
  EXPECT_EQ(a->statusMessage(), "Call ended by remote");
}

TEST_F(GroupCallsTest, AnOfferFromOutsideTheRoomGetsNoAnswerAndNoMedia) {
  connectCall();
  BackgroundTask<std::optional<QString>> upgrade(a->groups().upgradeToGroup("u3", {}));
  ASSERT_TRUE(upgrade.wait());
  const QString room = roomOf(upgrade);
  ASSERT_FALSE(room.isEmpty());
  ASSERT_TRUE(waitFor([&] { return meshUp(*a, {"u2"}, true); }, 15000));

  // u4 learned the room id but is not in its roster.
  std::unique_ptr<CallManager> d = other("u4");
  ASSERT_TRUE(waitFor([&] { return d->hub().isConnected(); }));
  // The room turns it away before reading its description.
  const QString sdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
  const QJsonObject payload{{"roomId", room}, {"sdp", sdp}, {"type", "offer"}};
  BackgroundTask<> send(d->hub().signaling().invoke("SendOffer", QJsonArray{"u1", payload}));
  ASSERT_TRUE(send.wait());
  settle(800);
  int answers = 0;
  for (const HubInvocation& i : calls.hub().invocations())
    if (i.target == "SendAnswer" && calls.userOf(i.connection) == "u1" && i.arguments.at(0).toString() == "u4") ++answers;
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(a->groupCall()->roster().participants(), (QStringList{"u2"}));
  // Nor does an offer of another room reach the room or ring as a call.
  const QJsonObject elsewhere{{"roomId", "another-room"}, {"sdp", sdp}, {"type", "offer"}};
  BackgroundTask<> send2(d->hub().signaling().invoke("SendOffer", QJsonArray{"u1", elsewhere}));
  ASSERT_TRUE(send2.wait());
  settle(300);
  EXPECT_FALSE(a->hasPendingIncomingOffer());
  EXPECT_EQ(a->groupCall()->roster().participants(), (QStringList{"u2"}));
}

TEST_F(GroupCallsTest, TheAssistantJoinsThroughARoomOfItsOwnAndIsNeverCountedAsAPerson) {
  std::unique_ptr<CallManager> ai = other("halvix-ai-group");
  ASSERT_TRUE(waitFor([&] { return ai->hub().isConnected(); }));
  CallManagerConsoleCalls console;
  ConsoleAssistantAudio audio(console);
  ConsoleAssistantRoom callRoom(console);

  // Without a call there is no room to open.
  {
    auto admissions = std::make_shared<FakeAdmissions>(*ai);
    AiGroupAssistant assistant(audio, std::move(admissions));
    AiOneToOneAssistant oneToOne(assistant, callRoom);
    BackgroundTask<AiOneToOneAdmission> add(oneToOne.add());
    ASSERT_TRUE(add.wait());
    ASSERT_TRUE(add.value());
    EXPECT_FALSE(add.value()->admitted);
    EXPECT_EQ(add.value()->reasonCode, "no_active_call");
  }
  connectCall();
  // A refusal gives the room up, and the call stays one-to-one.
  {
    auto admissions = std::make_shared<FakeAdmissions>(*ai);
    FakeAdmissions* service = admissions.get();
    service->refusal = "assistant_busy";
    AiGroupAssistant assistant(audio, std::move(admissions));
    AiOneToOneAssistant oneToOne(assistant, callRoom);
    BackgroundTask<AiOneToOneAdmission> add(oneToOne.add(AiGroupFloor::aiAndMe));
    ASSERT_TRUE(add.wait());
    ASSERT_TRUE(add.value());
    EXPECT_FALSE(add.value()->admitted);
    EXPECT_EQ(add.value()->reasonCode, "assistant_busy");
    ASSERT_EQ(service->rooms.size(), 1);
    EXPECT_TRUE(waitFor([&] { return calls.roster(service->rooms.first()).isEmpty(); }));
    EXPECT_EQ(CurrentCall::groupTransport(a), nullptr);
    EXPECT_EQ(a->peerUserId(), "u2");
  }

  // Muted before the assistant comes, the user stays muted in the room.
  CurrentCall::toggleMute(a);
  auto admissions = std::make_shared<FakeAdmissions>(*ai);
  FakeAdmissions* service = admissions.get();
  AiGroupAssistant assistant(audio, std::move(admissions));
  AiOneToOneAssistant oneToOne(assistant, callRoom);
  BackgroundTask<AiOneToOneAdmission> add(oneToOne.add(AiGroupFloor::aiOnly));
  ASSERT_TRUE(add.wait());
  ASSERT_TRUE(add.value());
  EXPECT_TRUE(add.value()->admitted) << add.value()->reasonCode.value_or("").toStdString();
  const QString room = service->rooms.last();
  EXPECT_EQ(a->groupCall()->roomId(), room);
  EXPECT_TRUE(CurrentCall::micMuted(a));
  // The peer follows; the assistant is a participant of both, whose own edge is the assistant's to make.
  ASSERT_TRUE(waitFor([&] {
    return a->groupCall() && b->groupCall() && b->groupCall()->roomId() == room && b->groupCall()->peerConnected("u1") && a->groupCall()->peerConnected("u2") &&
           a->groupCall()->roster().participants().size() == 2 && b->groupCall()->roster().participants().size() == 2;
  }, 15000)) << trace().toStdString();
  EXPECT_TRUE(CurrentCall::aiAssistantIsOnCall(b.get()));
  EXPECT_TRUE(CurrentCall::aiAssistantIsOnCall(a));
  EXPECT_EQ(a->groupCall()->roster().humans(), (QStringList{"u2"}));
  EXPECT_EQ(a->labels().displayLabelFor("halvix-ai-group"), "Halvix AI");
  // Nothing of the user's voice reaches the peer.
  settle(600);
  EXPECT_LE(audioPacketsFrom(*b, "u1"), 2u);
  // The room is the call's now: opening again gives it, escalating into it is a yes.
  BackgroundTask<std::optional<QString>> reopen(a->groups().openAssistantRoom());
  ASSERT_TRUE(reopen.wait());
  EXPECT_EQ(roomOf(reopen), room);

  // The last person leaves: the assistant alone does not keep the call.
  BackgroundTask<> end(b->endCall());
  ASSERT_TRUE(end.wait());
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }));
  EXPECT_EQ(a->statusMessage(), "Everyone left the call");
  EXPECT_FALSE(CurrentCall::micMuted(a));
}

}  // namespace
