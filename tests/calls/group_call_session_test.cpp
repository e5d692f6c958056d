// The mesh of a group call: sessions of several participants in one
// process, their sent handed over as the call hub would, each sending a
// test tone and colour. Who offers, who is let in, what each hears and
// sees, screens, leaving and disposing. Real clock.

#include "calls_fixture.h"

#include "core/runtime/async.h"
#include "features/calls/services/group_call_session.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

struct Signal {
  QString kind;  // "offer", "answer", "ice"
  QString from, to;
  QJsonObject payload;
};

class GroupCallSessionTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override {
    return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}};
  }

  struct Member {
    QString id;
    std::unique_ptr<WebRtcCaptureTrack> mic, camera;
    std::unique_ptr<GroupCallSession> session;
    int connectionsMade = 0;
    int changes = 0;
    // Holds the member's new connections back until it returns true.
    std::function<bool()> createWhen;
    bool publish = true;
    // The loudest frequency heard per far track, and the frames per colour.
    QHash<QString, double> peakHz;
    QList<QPair<QString, QString>> refused;
    // Gone with the member, for a connection still being made at the end.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  };

  // A coroutine of its own rather than a capturing lambda's: the session, and
  // with it the hook, may go while a slow connection is still being made.
  static QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> connectionFor(Member* m, std::weak_ptr<bool> alive) {
    while (m->createWhen && !m->createWhen()) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(10));
      if (alive.expired()) co_return std::unique_ptr<WebRtcPeerConnection>();
    }
    ++m->connectionsMade;
    auto connection = std::make_unique<WebRtcPeerConnection>(PeerConnectionConfiguration{});
    QObject::connect(connection.get(), &WebRtcPeerConnection::remoteAudioLevel, connection.get(),
                     [m](const QString& track, double db, double hz) {
                       if (db > -40) m->peakHz[track] = hz;
                     });
    co_return connection;
  }

  Member& join(const QString& id, const QString& tone, const QString& colour) {
    auto member = std::make_unique<Member>();
    Member* m = member.get();
    m->id = id;
    if (!tone.isEmpty()) {
      m->mic = capture.openMicrophone(tone);
      m->camera = capture.openCamera(colour, QSize(160, 120), 15);
    }
    GroupCallSessionHooks hooks;
    hooks.createPeerConnection = [m] { return connectionFor(m, m->alive); };
    hooks.ensureLocalMedia = []() -> QCoro::Task<bool> { co_return true; };
    hooks.peersChanged = [m] { ++m->changes; };
    hooks.publishLocalMedia = [m](WebRtcPeerConnection* pc) -> QCoro::Task<bool> {
      if (!m->publish || !m->mic) co_return false;
      pc->addTrack(m->mic.get(), QStringLiteral("cam-") + m->id);
      pc->addTrack(m->camera.get(), QStringLiteral("cam-") + m->id);
      co_return true;
    };
    const auto sender = [this, id](QString kind) {
      return [this, id, kind](const QString& to, const QJsonObject& payload) {
        sent.append({kind, id, to, payload});
        QTimer::singleShot(0, &context, [this, kind, id, to, payload] { deliver({kind, id, to, payload}); });
      };
    };
    hooks.sendOffer = sender(QStringLiteral("offer"));
    hooks.sendAnswer = sender(QStringLiteral("answer"));
    hooks.sendIceCandidate = sender(QStringLiteral("ice"));
    hooks.offerRefused = [m](const QString& user, const QString& why) { m->refused.append({user, why}); };
    m->session = std::make_unique<GroupCallSession>(QStringLiteral("room-1"), id, hooks);
    members[id] = std::move(member);
    return *m;
  }

  void deliver(const Signal& s) {
    const auto found = members.find(s.to);
    if (found == members.end() || !found->second->session) return;
    delivered.append(s);
    GroupCallSession& session = *found->second->session;
    if (s.payload.value("roomId").toString() != session.roomId()) return;
    if (s.kind == QLatin1String("ice")) {
      fireAndForget(session.handleInboundIce(s.from, WebRtcIceCandidate{s.payload.value("candidate").toString(),
                                                                       s.payload.value("sdpMid").toString(),
                                                                       s.payload.value("sdpMLineIndex").toInt()}),
                    QStringLiteral("test"));
      return;
    }
    const WebRtcSessionDescription description{s.payload.value("type").toString(), s.payload.value("sdp").toString()};
    fireAndForget(s.kind == QLatin1String("offer") ? session.handleInboundOffer(s.from, description)
                                                   : session.handleInboundAnswer(s.from, description),
                  QStringLiteral("test"));
  }

  // Everyone in `ids` learns of everyone else, as the room's join result
  // and "ParticipantJoined" tell them.
  void formRoom(const QStringList& ids) {
    for (const QString& id : ids) fireAndForget(members[id]->session->syncRoster(ids), QStringLiteral("test"));
  }

  bool offerDelivered(const QString& from, const QString& to) const {
    return std::any_of(delivered.begin(), delivered.end(),
                       [&](const Signal& s) { return s.kind == "offer" && s.from == from && s.to == to; });
  }

  int offers(const QString& from, const QString& to) const {
    return int(std::count_if(sent.begin(), sent.end(),
                             [&](const Signal& s) { return s.kind == "offer" && s.from == from && s.to == to; }));
  }

  // Whether `listener` hears `speaker`'s tone and sees its colour on the
  // far camera stream of that edge.
  bool receives(const QString& listener, const QString& speaker, double hz, QRgb colour) {
    Member& m = *members[listener];
    const GroupPeer* peer = m.session->peer(speaker);
    if (!peer || !peer->stream() || peer->stream()->videoTracks.isEmpty() || peer->stream()->audioTracks.isEmpty())
      return false;
    if (std::abs(m.peakHz.value(peer->stream()->audioTracks[0].id) - hz) > 40) return false;
    VideoRenderer* renderer = peer->connection()->remoteVideo(peer->stream()->videoTracks[0].id);
    if (!renderer) return false;
    if (!renderers.contains(renderer)) {
      renderers.insert(renderer, {});
      QObject::connect(renderer, &VideoRenderer::frame, &context, [this, renderer](const QImage& image) {
        renderers[renderer] = image.pixel(image.width() / 2, image.height() / 2);
      });
    }
    const QRgb seen = renderers.value(renderer);
    return std::abs(qRed(seen) - qRed(colour)) < 60 && std::abs(qGreen(seen) - qGreen(colour)) < 60 &&
           std::abs(qBlue(seen) - qBlue(colour)) < 60;
  }

  void TearDown() override {
    for (auto& [id, m] : members) m->session.reset();
    members.clear();
    CallsFixture::TearDown();
  }

  TestCaptureProvider capture;
  QObject context;
  std::map<QString, std::unique_ptr<Member>> members;
  QList<Signal> sent;
  QList<Signal> delivered;
  QHash<VideoRenderer*, QRgb> renderers;
};

const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);

TEST_F(GroupCallSessionTest, ThreeFormAFullMeshAndTheTwoLeftKeepTheirMediaWhenOneLeaves) {
  join("u-a", "tone-440", "red");
  join("u-b", "tone-880", "green");
  join("u-c", "tone-660", "blue");
  formRoom({"u-a", "u-b", "u-c"});
  const struct {
    QString id;
    double hz;
    QRgb colour;
  } all[] = {{"u-a", 440, red}, {"u-b", 880, green}, {"u-c", 660, blue}};
  const auto meshHolds = [&](const QStringList& present) {
    for (const auto& listener : all) {
      if (!present.contains(listener.id)) continue;
      for (const auto& speaker : all) {
        if (speaker.id == listener.id || !present.contains(speaker.id)) continue;
        if (!receives(listener.id, speaker.id, speaker.hz, speaker.colour)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(waitFor([&] { return meshHolds({"u-a", "u-b", "u-c"}); }, 20000));
  // On first contact only the first id of each pair offers.
  EXPECT_EQ(offers("u-a", "u-b"), 1);
  EXPECT_EQ(offers("u-a", "u-c"), 1);
  EXPECT_EQ(offers("u-b", "u-c"), 1);
  EXPECT_EQ(offers("u-b", "u-a") + offers("u-c", "u-a") + offers("u-c", "u-b"), 0);
  for (const auto& [id, m] : members) {
    EXPECT_EQ(m->session->participantCount(), 3) << id.toStdString();
    EXPECT_EQ(m->connectionsMade, 2) << id.toStdString();
    for (const auto& peer : m->session->peers()) EXPECT_TRUE(peer.second->connected());
  }

  // u-b leaves: the others drop its edge, their own goes on.
  members["u-b"]->session->dispose();
  EXPECT_TRUE(members["u-b"]->session->peers().isEmpty());
  members["u-a"]->session->removeParticipant("u-b");
  members["u-c"]->session->removeParticipant("u-b");
  EXPECT_EQ(members["u-a"]->session->peerIds(), QStringList{"u-c"});
  renderers.clear();
  for (auto& [id, m] : members) m->peakHz.clear();
  EXPECT_TRUE(waitFor([&] { return meshHolds({"u-a", "u-c"}); }, 10000));

  // After dispose nothing opens or offers again.
  const int before = int(sent.size());
  runTask(members["u-b"]->session->syncRoster({"u-a", "u-c", "u-d"}));
  runTask(members["u-b"]->session->addParticipant("u-d"));
  EXPECT_EQ(members["u-b"]->connectionsMade, 2);
  settle(300);
  EXPECT_EQ(int(std::count_if(sent.begin() + before, sent.end(), [](const Signal& s) { return s.from == "u-b"; })),
            0);
}

TEST_F(GroupCallSessionTest, OffersAreTakenOnlyFromTheRosterAndWithinSix) {
  Member& a = join("u-a", "", "");
  a.publish = false;
  join("u-0", "tone-440", "red");
  // u-0 knows the room id but is not in a's roster: its offer opens nothing.
  runTask(members["u-0"]->session->syncRoster({"u-a"}));
  ASSERT_TRUE(waitFor([&] { return offers("u-0", "u-a") == 1; }));
  settle(300);
  EXPECT_EQ(a.connectionsMade, 0);
  EXPECT_FALSE(a.session->hasPeer("u-0"));
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const Signal& s) { return s.from == "u-a"; }));
  ASSERT_EQ(a.refused.size(), 1);
  EXPECT_EQ(a.refused[0].first, "u-0");

  // A roster with this side, blanks and repeats adds the others once, in
  // its order, and no more than five of them.
  runTask(a.session->syncRoster({"u-a", "p1", "", "p2", "p1", "p3", "p4", "p5", "p6"}));
  EXPECT_EQ(a.session->peerIds(), (QStringList{"p1", "p2", "p3", "p4", "p5"}));
  EXPECT_EQ(a.session->participantCount(), GroupCallSession::maxParticipants);
  // The seventh, in the roster or not, gets no connection.
  ASSERT_EQ(sent.first().kind, "offer");
  const WebRtcSessionDescription offer{"offer", sent.first().payload.value("sdp").toString()};
  runTask(a.session->handleInboundOffer("p6", offer));
  runTask(a.session->addParticipant("p7"));
  EXPECT_EQ(a.connectionsMade, 5);
  EXPECT_EQ(a.refused.size(), 2);

  // One leaves: room for the one waiting; a removed one stays out.
  a.session->removeParticipant("p2");
  runTask(a.session->handleInboundOffer("p2", offer));
  EXPECT_FALSE(a.session->hasPeer("p2"));
  runTask(a.session->handleInboundOffer("p6", offer));
  EXPECT_TRUE(a.session->hasPeer("p6"));
  EXPECT_EQ(a.connectionsMade, 6);
}

TEST_F(GroupCallSessionTest, AnOfferFromLaterInTheRosterIsTakenWhileTheFirstConnectionIsStillBeingMade) {
  join("u-b", "tone-880", "green");
  Member& c = join("u-c", "tone-660", "blue");
  // c's engine is slow: while it makes the connection to u-a (who never
  // answers), u-b, named later in the same roster, already offers.
  c.createWhen = [this] { return offerDelivered("u-b", "u-c"); };
  fireAndForget(c.session->syncRoster({"u-a", "u-b"}), QStringLiteral("test"));
  fireAndForget(members["u-b"]->session->syncRoster({"u-c"}), QStringLiteral("test"));
  ASSERT_TRUE(waitFor([&] { return offers("u-b", "u-c") == 1; }));
  const auto edgeUp = [&](const QString& at, const QString& to) {
    for (const auto& peer : members[at]->session->peers())
      if (peer.first == to && peer.second->connected()) return true;
    return false;
  };
  EXPECT_TRUE(waitFor([&] { return edgeUp("u-b", "u-c") && edgeUp("u-c", "u-b"); }, 15000));
  EXPECT_TRUE(c.refused.isEmpty()) << c.refused.value(0).second.toStdString();
  EXPECT_EQ(offers("u-b", "u-c"), 1);
}

TEST_F(GroupCallSessionTest, CrossingSetUpsLeaveOnePeerAndCloseTheSpareConnection) {
  Member& a = join("u-a", "tone-440", "red");
  Member& b = join("u-b", "tone-880", "green");
  // b is slow to make its connection: a's offer arrives meanwhile.
  b.createWhen = [this] { return offerDelivered("u-a", "u-b"); };
  formRoom({"u-a", "u-b"});
  EXPECT_TRUE(waitFor([&] { return receives("u-b", "u-a", 440, red) && receives("u-a", "u-b", 880, green); }, 15000));
  EXPECT_EQ(b.connectionsMade, 2);
  EXPECT_EQ(b.session->peers().size(), 1);
  EXPECT_EQ(a.session->peers().size(), 1);
}

TEST_F(GroupCallSessionTest, AScreenTrackGoesToEveryEdgeAndTheFarSideShowsItAsAScreen) {
  Member& a = join("u-a", "tone-440", "red");
  Member& b = join("u-b", "tone-880", "green");
  Member& c = join("u-c", "tone-660", "blue");
  formRoom({"u-a", "u-b", "u-c"});
  ASSERT_TRUE(waitFor([&] { return receives("u-a", "u-c", 660, blue) && receives("u-c", "u-b", 880, green); }, 20000));
  const int offersBefore = offers("u-c", "u-a") + offers("u-c", "u-b");
  auto screen = capture.openCamera("green", QSize(320, 180), 15);
  // The far sides learn the screen's stream id first, as the call's
  // announcement tells them.
  a.session->markPeerScreenStreamId("u-c", QStringLiteral("screen-c"));
  b.session->markPeerScreenStreamId("u-c", QStringLiteral("screen-c"));
  runTask(c.session->addScreenTrack(screen.get(), QStringLiteral("screen-c")));
  // The one sharing offers on every edge, whichever side offered first.
  EXPECT_EQ(offers("u-c", "u-a") + offers("u-c", "u-b"), offersBefore + 2);
  const auto screenArrived = [&](Member& m) {
    const auto stream = m.session->remoteScreenStreamFor("u-c");
    return stream && stream->id == "screen-c" && stream->videoTracks.size() == 1 &&
           m.session->remoteStreamFor("u-c")->id == "cam-u-c";
  };
  EXPECT_TRUE(waitFor([&] { return screenArrived(a) && screenArrived(b); }, 10000));
  // Adding it again adds nothing.
  runTask(c.session->addScreenTrack(screen.get(), QStringLiteral("screen-c")));
  EXPECT_EQ(c.session->peer("u-a")->connection()->senders().size(), 3);

  runTask(c.session->removeScreenTrack(screen->id()));
  EXPECT_TRUE(waitFor([&] { return !a.session->remoteScreenStreamFor("u-c") && !b.session->remoteScreenStreamFor("u-c"); },
                      10000));
  renderers.clear();
  a.peakHz.clear();
  EXPECT_TRUE(waitFor([&] { return receives("u-a", "u-c", 660, blue); }, 10000));

  // An announcement naming the stream a peer already sends moves it to the screen.
  a.session->markPeerScreenStreamId("u-b", QStringLiteral("cam-u-b"));
  EXPECT_EQ(a.session->remoteScreenStreamFor("u-b")->id, "cam-u-b");
  EXPECT_FALSE(a.session->remoteStreamFor("u-b"));
  a.session->markPeerScreenStreamId("u-b", std::nullopt);
  EXPECT_FALSE(a.session->remoteScreenStreamFor("u-b"));
}

TEST(GroupCallSessionRules, TheFirstIdByCodeUnitsOffers) {
  EXPECT_TRUE(GroupCallSession::isOfferer("a", "b"));
  EXPECT_FALSE(GroupCallSession::isOfferer("b", "a"));
  EXPECT_TRUE(GroupCallSession::isOfferer("B", "a"));  // upper case sorts first
  EXPECT_TRUE(GroupCallSession::isOfferer("u1", "u10"));
  EXPECT_FALSE(GroupCallSession::isOfferer("a", "a"));
}

TEST(GroupCallSessionRules, TheRoomInformationNamesItsTransport) {
  const QList<std::pair<QVariantMap, GroupCallTransportKind>> cases = {
      {{}, GroupCallTransportKind::mesh},
      {{{"mediaTransport", QVariant()}}, GroupCallTransportKind::mesh},
      {{{"mediaTransport", " SFU "}}, GroupCallTransportKind::sfu},
      {{{"mediaTransport", "sfu2"}}, GroupCallTransportKind::mesh},
      {{{"mediaTransport", "mesh"}}, GroupCallTransportKind::mesh},
  };
  for (const auto& [info, kind] : cases) EXPECT_EQ(transportFromRoomInfo(info), kind);
  const QVariantMap stamped = stampTransport({{"roomName", "Team"}, {"mediaTransport", "sfu"}});
  EXPECT_EQ(stamped, (QVariantMap{{"roomName", "Team"}, {"mediaTransport", "mesh"}}));
}

}  // namespace
