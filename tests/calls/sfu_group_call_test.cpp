// The SFU transport over a fake SFU client, and the join token request
// against the fake backend.

#include "calls_fixture.h"

#include "features/calls/services/call_api.h"
#include "features/calls/services/sfu_group_call_session.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// An SFU client that completes its work at once and records what the session asks of it. Tracks
// and rooms write their records here through a reference, so the counts can still be read once the
// session has let go of them. The fake must outlive the session, which is why the tests declare it
// first.
struct FakeSfu final : SfuClient {
  struct Track final : SfuLocalTrack {
    Track(FakeSfu& sfu, QString id, QString kind) : sfu(sfu), m_id(std::move(id)), m_kind(std::move(kind)) {}
    QString id() const override { return m_id; }
    QString kind() const override { return m_kind; }
    void setMuted(bool muted) override { this->muted = muted; }
    void setFrontCamera(bool front) override { this->front = front; }
    // Counted by track id, so that a track stopped twice shows as 2 rather than passing unseen.
    void stop() override { ++sfu.stops[m_id]; }
    FakeSfu& sfu;
    QString m_id, m_kind;
    bool muted = false, front = true;
  };
  struct Room final : SfuRoom {
    explicit Room(FakeSfu& sfu) : sfu(sfu) {}
    // Kept on the fake rather than in the room, so that event() can reach it without holding the
    // room.
    void setListener(std::function<void()> onEvent) override { sfu.listener = std::move(onEvent); }
    QCoro::Task<> connect(QString url, QString token) override {
      sfu.connectedWith = {url, token};
      co_return;
    }
    bool hasLocalParticipant() const override { return true; }
    QCoro::Task<> publish(SfuLocalTrack* track) override {
      sfu.published.append(track->id());
      co_return;
    }
    QList<SfuRemoteParticipant> remoteParticipants() const override { return sfu.participants; }
    void disconnect() override { ++sfu.disconnects; }
    FakeSfu& sfu;
  };
  std::unique_ptr<SfuRoom> createRoom() override { return std::make_unique<Room>(*this); }
  void useApplicationManagedAudio() override {
    if (audioFails) throw std::runtime_error("audio session");
  }
  std::unique_ptr<SfuLocalTrack> createAudioTrack() override { return std::make_unique<Track>(*this, "mic", "audio"); }
  // The request is recorded before the check for a camera, so it can be read even when there is
  // none. A null result stands for a machine without a camera.
  std::unique_ptr<SfuLocalTrack> createCameraTrack(int w, int h, int fps, int bitrate) override {
    cameraAsked = {w, h, fps, bitrate};
    if (!hasCamera) return nullptr;
    auto track = std::make_unique<Track>(*this, "cam", "video");
    camera = track.get();
    return track;
  }
  // Plays a room event. A test changes participants first and then calls this, as the session
  // learns of the change only by reading the list again.
  void event() {
    if (listener) listener();
  }

  std::function<void()> listener;
  QList<SfuRemoteParticipant> participants;
  QPair<QString, QString> connectedWith;
  QStringList published;
  std::map<QString, int> stops;
  QList<int> cameraAsked;
  // Not owned: the session holds the track, so this may be read only until the session disposes of
  // it.
  Track* camera = nullptr;
  int disconnects = 0;
  bool hasCamera = true, audioFails = false;
};

class SfuGroupCallTest : public CallsFixture {};

TEST_F(SfuGroupCallTest, PeersFollowTheRoomsParticipantsAndTracks) {
  FakeSfu sfu;
  int changes = 0;
  // The session fetches its token through this coroutine when it connects; changes counts how
  // often it reports a new set of peers.
  SfuGroupCallSession session("room-1", "me", sfu, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
                              [&] { ++changes; });
  EXPECT_FALSE(session.usesSharedLocalStream());
  // Three kinds of participant: this side itself, a peer with the "u:" prefix that also has a data
  // track, and a peer without the prefix that shares only a screen.
  sfu.participants = {{"u:me", {}},
                      {"u:42", {{"a42", "audio", false, "s42"}, {"v42", "video", false, "s42"}, {"d", "data", false, "x"}}},
                      {"7", {{"scr7", "video", true, "screen7"}}}};
  runTask(session.connect(true));
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(sfu.connectedWith, (QPair<QString, QString>{SfuGroupCallSession::defaultEndpoint, "tok"}));
  // The microphone is published before the camera.
  EXPECT_EQ(sfu.published, (QStringList{"mic", "cam"}));
  EXPECT_EQ(sfu.cameraAsked, (QList<int>{640, 480, 20, 500000}));
  EXPECT_EQ(session.localStream()->id, "sfu-local-room-1");
  // "u:" comes off the identity; this side is never its own peer.
  EXPECT_EQ(session.peerIds(), (QStringList{"42", "7"}));
  // The data track "d" belongs to neither list and is left out of the stream.
  EXPECT_EQ(session.remoteStreamFor("42"),
            (CallMediaStream{"s42", {{"v42", true}}, {{"a42", true}}}));
  // Only a screen: connected, with a screen stream and no camera stream.
  const auto* screenOnly = static_cast<const SfuPeer*>(session.peers()[1].second);
  EXPECT_TRUE(screenOnly->connected());
  EXPECT_FALSE(screenOnly->stream());
  EXPECT_EQ(screenOnly->screenTrackId(), "scr7");
  EXPECT_EQ(session.remoteScreenStreamFor("7")->id, "screen7");
  // Connecting reports once, not once for each participant found.
  EXPECT_EQ(changes, 1);

  // One leaves: gone at the next event.
  sfu.participants.removeLast();
  sfu.event();
  EXPECT_EQ(session.peerIds(), QStringList{"42"});
  EXPECT_EQ(changes, 2);
  // The participants are the same as at the last event, so nothing is reported.
  sfu.event();
  EXPECT_EQ(changes, 2);

  // Mesh signals are counted and ignored; the application's own tracks are refused.
  runTask(session.handleInboundOffer("42", {}));
  runTask(session.handleInboundIce("42", {}));
  EXPECT_EQ(session.strayMessages(), 2);
  // The refusal comes through the task here and directly from the call on the next line, since
  // replaceScreenTrack is not a coroutine.
  EXPECT_THROW(runTask(session.addScreenTrack(nullptr, "s")), SfuUnsupportedError);
  EXPECT_THROW(session.replaceScreenTrack(nullptr, "t"), SfuUnsupportedError);

  // Switching the camera off mutes the published track and takes it out of the local stream, but
  // does not stop it: the count of one stop for "cam" at the end covers this too. Switching it on
  // puts the same track back.
  session.setLocalCameraEnabled(false);
  EXPECT_TRUE(sfu.camera->muted);
  EXPECT_TRUE(session.localStream()->videoTracks.isEmpty());
  session.setLocalCameraEnabled(true);
  EXPECT_EQ(session.localStream()->videoTracks.size(), 1);
  runTask(session.switchLocalCamera());
  EXPECT_FALSE(sfu.camera->front);

  // The second call must change nothing: one disconnect and one stop for each track.
  session.dispose();
  session.dispose();
  EXPECT_EQ(sfu.disconnects, 1);
  EXPECT_EQ(sfu.stops, (std::map<QString, int>{{"cam", 1}, {"mic", 1}}));
  EXPECT_TRUE(session.peers().isEmpty());
  EXPECT_FALSE(session.localStream());
  // A disposed session stays closed. Connecting it again returns without an error and without a
  // connection.
  runTask(session.connect(true));
  EXPECT_FALSE(session.isConnected());
}

TEST_F(SfuGroupCallTest, WithoutACameraTheCallGoesOnWithVoice) {
  FakeSfu sfu;
  // createCameraTrack now returns null, which must not fail the call: only "mic" is published.
  sfu.hasCamera = false;
  SfuGroupCallSession session("room-1", "me", sfu, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, {});
  runTask(session.connect(true));
  EXPECT_EQ(sfu.published, QStringList{"mic"});
  EXPECT_TRUE(session.localStream()->videoTracks.isEmpty());
  FakeSfu failing;
  failing.audioFails = true;
  SfuGroupCallSession refused("room-1", "me", failing, []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); }, {});
  // Unlike a missing camera, a failing audio setup ends the attempt, and its exception reaches the
  // caller.
  EXPECT_THROW(runTask(refused.connect(false)), std::runtime_error);
  EXPECT_FALSE(refused.isConnected());
}

TEST_F(SfuGroupCallTest, TheJoinTokenComesForRoomIdsOnly) {
  signIn();
  const QString room = "0f8fad5b-d9cb-469f-a165-70867728950e";
  backend.on("POST", "/Call/rooms/" + room + "/livekit-token",
             okData(QJsonObject{{"value", QJsonObject{{"token", "jwt"}, {"url", "wss://x"}}}}));
  EXPECT_EQ(runTask(CallApi::fetchLiveKitToken(room)), (LiveKitJoinToken{"jwt", "wss://x"}));
  EXPECT_EQ(backend.requestsTo("/Call/rooms/" + room + "/livekit-token").size(), 1);

  // The count is taken before the bad ids and compared after them, which shows that they are
  // refused before a request is made.
  const int before = int(backend.requests().size());
  // The id becomes part of the request path, so these try to climb out of it, to add a query or to
  // append to a valid id. The last two are near misses: one brace without its partner, and the
  // right digits without hyphens.
  for (const QString bad : {"../x", "a?b", "", "0f8fad5b-d9cb-469f-a165-70867728950e/../../Users",
                             "{0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5bd9cb469fa16570867728950e"})
    EXPECT_THROW(runTask(CallApi::fetchLiveKitToken(bad)), std::invalid_argument) << bad.toStdString();
  EXPECT_EQ(int(backend.requests().size()), before);
  // Upper case and a matching pair of braces are accepted.
  EXPECT_TRUE(CallApi::isRoomIdShaped("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));

  backend.on("POST", "/Call/rooms/" + room + "/livekit-token", okData(QJsonObject{{"data", QJsonObject{{"url", "u"}}}}));
  // EXPECT_THROW would not show the message. std::invalid_argument is also a std::logic_error, so
  // it is the text that tells a missing token from a refused id.
  try {
    runTask(CallApi::fetchLiveKitToken(room));
    ADD_FAILURE() << "no token, no join";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(QString::fromStdString(error.what()),
              "no LiveKit token in the response for room " + room +
                  " \u2014 the SFU is not available for this call. Check GroupCalls:Sfu:Enabled and the LiveKit:* "
                  "config on the backend.");
  }
}

}  // namespace
