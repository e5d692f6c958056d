// A video sender's encoding parameters as the far side sees them (size,
// frame rate, layers), webrtcbin's statistics in the standard's names, and
// the packet loss the test capture makes.

#include "calls_fixture.h"

#include "features/calls/services/call_stats_poller.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QElapsedTimer>
#include <QJsonObject>

#include <memory>
#include <utility>

namespace {

// Two peer connections in one process, A sending to B over the loopback address, with generated
// sound and pictures in place of devices. connect() must have succeeded before a test uses
// videoSender or renderer.
class WebRtcEncodingTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override {
    return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}};
  }

  // A skip raised here keeps the test body from running, but TearDown still runs, so it has to
  // cope with connections that were never made.
  void SetUp() override {
    CallsFixture::SetUp();
    try {
      a = std::make_unique<WebRtcPeerConnection>(PeerConnectionConfiguration{});
      b = std::make_unique<WebRtcPeerConnection>(PeerConnectionConfiguration{});
    } catch (const WebRtcError& error) {
      GTEST_SKIP() << "no webrtcbin here: " << error.what();
    }
  }

  void TearDown() override {
    // The loss is set for the class and not for one connection, so without this it would carry
    // over into the next test.
    WebRtcPeerConnection::setTestLoss(std::nullopt);
    // The connections go before the tracks, which are members and live until the fixture is
    // destroyed: addTrack was given bare pointers to them. The renderer came from B and must not
    // be used after this.
    a.reset();
    b.reset();
    CallsFixture::TearDown();
  }

  // A sends a tone and a 640×480 camera at 30 fps to B; a busy picture
  // makes as many packets as a real camera.
  void connect(bool busy = false) {
    mic = capture.openMicrophone(QStringLiteral("tone-440"));
    camera = busy ? std::make_unique<WebRtcCaptureTrack>(
                        QStringLiteral("video"), QStringLiteral("snow"),
                        QStringLiteral("videotestsrc is-live=true pattern=snow ! video/x-raw,width=640,height=480,framerate=30/1"))
                  : capture.openCamera(QStringLiteral("red"), QSize(640, 480), 30);
    // The microphone goes first, and later code counts on that order: B's second remote track is
    // the video, and A's first sender is the voice.
    a->addTrack(mic.get(), QStringLiteral("s"));
    videoSender = a->addTrack(camera.get(), QStringLiteral("s"));
    // Candidates can appear as soon as A has its local description, before B has the remote one it
    // needs to take them. Until bReady is set they wait in early; the other direction does the
    // same with aReady and earlyB.
    QObject::connect(a.get(), &WebRtcPeerConnection::iceCandidate, b.get(), [this](const WebRtcIceCandidate& c) {
      if (bReady) b->addIceCandidate(c); else early.append(c);
    });
    QObject::connect(b.get(), &WebRtcPeerConnection::iceCandidate, a.get(), [this](const WebRtcIceCandidate& c) {
      if (aReady) a->addIceCandidate(c); else earlyB.append(c);
    });
    const auto offer = taskResult(a->createOffer());
    taskResult(a->setLocalDescription(offer));
    taskResult(b->setRemoteDescription(offer));
    // Set before the waiting candidates are handed over, so that later ones go straight to B. The
    // exchange empties the list, so none is added twice.
    bReady = true;
    for (const auto& c : std::exchange(early, {})) b->addIceCandidate(c);
    const auto answer = taskResult(b->createAnswer());
    taskResult(b->setLocalDescription(answer));
    taskResult(a->setRemoteDescription(answer));
    aReady = true;
    for (const auto& c : std::exchange(earlyB, {})) a->addIceCandidate(c);
    // ASSERT in a helper leaves only the helper, so each test checks HasFatalFailure after
    // connect() and returns itself.
    ASSERT_TRUE(waitFor([&] { return b->remoteTracks().size() == 2; }, 10000));
    renderer = b->remoteVideo(b->remoteTracks()[1].id);
    ASSERT_TRUE(renderer);
    // More than five frames shown means that the media really flows and decodes, not just that the
    // track was announced.
    ASSERT_TRUE(waitFor([&] { return renderer->framesRendered() > 5; }, 5000));
  }

  // Averages over three seconds to even out bursts: 24 more frames in that time give 8.0.
  double framesPerSecond() {
    const auto before = renderer->framesRendered();
    settle(3000);
    return double(renderer->framesRendered() - before) / 3.0;
  }

  // Writes one line for each entry, its type and then its values as JSON, for the message of a
  // failed check.
  static std::string dump(const WebRtcStatsReport& report) {
    std::string out;
    for (const auto& e : report)
      out += e.type.toStdString() + " " + QJsonDocument(QJsonObject::fromVariantMap(e.values)).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return out;
  }

  // Finds the first entry of that type and kind, or nothing; early in a call an entry may not
  // exist yet, so callers poll for it.
  static std::optional<WebRtcStatsEntry> entry(const WebRtcStatsReport& report, const QString& type,
                                               const QString& kind) {
    for (const auto& e : report)
      if (e.type == type && e.text(QStringLiteral("kind")) == kind) return e;
    return std::nullopt;
  }

  TestCaptureProvider capture;
  std::unique_ptr<WebRtcPeerConnection> a, b;
  std::unique_ptr<WebRtcCaptureTrack> mic, camera;
  QString videoSender;
  VideoRenderer* renderer = nullptr;
  QVector<WebRtcIceCandidate> early, earlyB;
  bool aReady = false, bReady = false;
};

TEST_F(WebRtcEncodingTest, AVideoSendersParametersScaleItDownCapItsFrameRateAndKeepItDecodableInLayers) {
  connect();
  if (HasFatalFailure()) return;
  EXPECT_EQ(renderer->frameSize(), QSize(640, 480));
  const WebRtcSendParameters initial = a->parameters(videoSender);
  ASSERT_EQ(initial.encodings.size(), 1);

  WebRtcSendParameters lower = initial;
  // Each value differs from the start so that its effect can be seen: 640×480 divided by 2.0
  // arrives as 320×240, and 8 fps lies well below the camera's 30. L1T3 is one spatial layer with
  // three temporal ones.
  lower.encodings[0].maxBitrate = 240000;
  lower.encodings[0].maxFramerate = 8;
  lower.encodings[0].scaleResolutionDownBy = 2.0;
  lower.encodings[0].scalabilityMode = QStringLiteral("L1T3");
  lower.degradationPreference = QStringLiteral("maintain-resolution");
  a->setParameters(videoSender, lower);
  // The parameters read back exactly as set, including the fields that the picture does not show.
  EXPECT_EQ(a->parameters(videoSender), lower);
  EXPECT_TRUE(waitFor([&] { return renderer->frameSize() == QSize(320, 240); }, 5000))
      << renderer->frameSize().width() << "x" << renderer->frameSize().height();
  const double capped = framesPerSecond();
  EXPECT_GE(capped, 5);
  EXPECT_LE(capped, 12);  // 30 uncapped; a busy machine delivers in bursts

  // Back to the full size and rate, in two layers.
  WebRtcSendParameters full = initial;
  full.encodings[0].scalabilityMode = QStringLiteral("L1T2");
  a->setParameters(videoSender, full);
  EXPECT_TRUE(waitFor([&] { return renderer->frameSize() == QSize(640, 480); }, 5000));
  // The cap is gone: more than it let through (the full rate is the machine's).
  EXPECT_GT(framesPerSecond(), *lower.encodings[0].maxFramerate);

  // Refused, changing nothing.
  WebRtcSendParameters none;
  // Three refusals: no encoding at all, a factor below 1, which would enlarge the picture, and an
  // unknown sender. The comparison with full afterwards catches a refusal that had already applied
  // part of its input.
  EXPECT_THROW(a->setParameters(videoSender, none), WebRtcError);
  WebRtcSendParameters upscale = initial;
  upscale.encodings[0].scaleResolutionDownBy = 0.5;
  EXPECT_THROW(a->setParameters(videoSender, upscale), WebRtcError);
  EXPECT_THROW(a->setParameters(QStringLiteral("sender-99"), initial), WebRtcError);
  EXPECT_EQ(a->parameters(videoSender), full);
  // A voice sender has no encoding to set.
  EXPECT_TRUE(a->parameters(a->senders().first().id).encodings.isEmpty());
}

TEST_F(WebRtcEncodingTest, StatisticsComeInTheStandardsNamesAndTheTestLossShowsInTheFarSidesReports) {
  connect();
  if (HasFatalFailure()) return;
  // The far side's receiver reports reach A about every second.
  std::optional<WebRtcStatsEntry> remote;
  // The condition also stores the entry it finds, so the checks below read the report that ended
  // the wait. It waits for the round trip time itself, as an entry without that value would not
  // do.
  ASSERT_TRUE(waitFor(
      [&] {
        remote = entry(taskResult(a->getStats()), QStringLiteral("remote-inbound-rtp"), QStringLiteral("video"));
        return remote && remote->number(QStringLiteral("roundTripTime"));
      },
      8000));
  EXPECT_LT(*remote->number(QStringLiteral("roundTripTime")), 0.2);
  // A missing value counts as total loss here, so it fails the check instead of passing as a clean
  // line.
  EXPECT_LT(remote->number(QStringLiteral("fractionLost")).value_or(1), 0.02);
  WebRtcStatsReport sent;
  EXPECT_TRUE(waitFor(
      [&] {
        sent = taskResult(a->getStats());
        const auto outbound = entry(sent, QStringLiteral("outbound-rtp"), QStringLiteral("video"));
        return outbound && outbound->number(QStringLiteral("packetsSent")).value_or(0) > 20;
      },
      5000))
      << dump(sent);
  // The same stream from B's side: what A lists as outbound, B lists as inbound.
  const auto inbound = entry(taskResult(b->getStats()), QStringLiteral("inbound-rtp"), QStringLiteral("video"));
  ASSERT_TRUE(inbound) << dump(taskResult(b->getStats()));
  EXPECT_GT(inbound->number(QStringLiteral("packetsReceived")).value_or(0), 20);
  EXPECT_TRUE(inbound->number(QStringLiteral("packetsLost")));
  // Each kind as the connection knows it, whatever webrtcbin wrote.
  EXPECT_TRUE(entry(sent, QStringLiteral("outbound-rtp"), QStringLiteral("audio")));
  // webrtcbin writes its fields with hyphens, such as "packets-sent", where the standard has
  // "packetsSent"; a hyphen left in a key means that it was not translated.
  for (const auto& e : sent) {
    for (auto it = e.values.begin(); it != e.values.end(); ++it)
      EXPECT_FALSE(it.key().contains(QLatin1Char('-'))) << e.type.toStdString() << " " << it.key().toStdString();
  }

  // A tenth of the video packets dropped on the way out.
  WebRtcPeerConnection::setTestLoss(0.1);
  EXPECT_TRUE(waitFor(
      [&] {
        remote = entry(taskResult(a->getStats()), QStringLiteral("remote-inbound-rtp"), QStringLiteral("video"));
        // Half of the tenth being dropped is enough, since a single report covers few packets and
        // its share varies.
        return remote && remote->number(QStringLiteral("fractionLost")).value_or(0) > 0.05;
      },
      8000))
      << dump(taskResult(a->getStats())) << dump(taskResult(b->getStats()));
  WebRtcPeerConnection::setTestLoss(0);
  EXPECT_TRUE(waitFor(
      [&] {
        remote = entry(taskResult(a->getStats()), QStringLiteral("remote-inbound-rtp"), QStringLiteral("video"));
        // The fraction covers the time since the previous report and not the whole call, so it can
        // fall again once the loss ends. A missing value counts as 1 and keeps the wait going.
        return remote && remote->number(QStringLiteral("fractionLost")).value_or(1) < 0.02;
      },
      8000));
}

TEST_F(WebRtcEncodingTest, UnderLossTheVideoStepsDownAndTheGradeTurnsPoorAndBothComeBackAfter) {
  connect(true);
  if (HasFatalFailure()) return;
  // The poller gets callbacks instead of objects, so it asks for the connection and its senders
  // when it needs them. "_self" is the key under which the sender's ladder is looked up below.
  CallStatsPoller poller({
      [this] { return a.get(); },
      [this] { return QList<CallVideoSenderRef>{{QStringLiteral("_self"), a.get(), videoSender}}; },
      [this] { return QList<QPair<QString, QPointer<WebRtcPeerConnection>>>{{QStringLiteral("_self"), a.get()}}; },
      [] { return 1; },
      [] { return true; },
  });
  poller.start();
  ASSERT_TRUE(waitFor([&] { return poller.ladder(QStringLiteral("_self")); }, 1000));
  EXPECT_EQ(poller.ladder(QStringLiteral("_self"))->rung().name, "full");
  EXPECT_EQ(a->parameters(videoSender).encodings[0].maxBitrate, 900000);
  // The grade must have been better than poor before the loss starts; otherwise the later check
  // for poor would prove nothing.
  ASSERT_TRUE(waitFor([&] { return poller.qualityStats() && poller.qualityStats()->grade != CallQuality::poor; }, 8000));

  WebRtcPeerConnection::setTestLoss(0.1);
  // Hides the fixture's clock on purpose of measuring real time, in which the statistics arrive.
  QElapsedTimer clock;
  clock.start();
  // The wait is longer than the 6.5 s allowed below, so a step that comes slightly late is
  // reported with its time and not just as missing.
  EXPECT_TRUE(waitFor([&] { return poller.ladder(QStringLiteral("_self"))->rungIndex() > 0; }, 8000));
  EXPECT_LT(clock.elapsed(), 6500);
  EXPECT_LT(a->parameters(videoSender).encodings[0].maxBitrate.value_or(0), 900000);
  EXPECT_TRUE(waitFor([&] { return poller.qualityStats()->grade == CallQuality::poor; }, 12000))
      << int(poller.qualityStats()->grade);

  WebRtcPeerConnection::setTestLoss(0);
  EXPECT_TRUE(waitFor([&] { return poller.qualityStats()->grade != CallQuality::poor; }, 12000));
  // Five healthy passes a rung.
  EXPECT_TRUE(waitFor([&] { return poller.ladder(QStringLiteral("_self"))->rungIndex() == 0; }, 40000))
      << poller.ladder(QStringLiteral("_self"))->rung().toString().toStdString();
  // Back on the first rung, the sender has its 900000 bit/s again, so the recovery reached the
  // encoder and not only the ladder.
  EXPECT_EQ(a->parameters(videoSender).encodings[0].maxBitrate, 900000);
  poller.stop();
  EXPECT_TRUE(poller.ladderKeys().isEmpty());
}

// The setting alone makes the loss, from the first packet.
class WebRtcTestLossSettingTest : public WebRtcEncodingTest {
protected:
  QJsonObject extraSettings() const override {
    // Starts from the base settings, as replacing them would lose the test capture and the
    // loopback address.
    QJsonObject settings = WebRtcEncodingTest::extraSettings();
    settings.insert("callTestLoss", "0.1");
    return settings;
  }
};

TEST_F(WebRtcTestLossSettingTest, TheTestCapturesLossSettingDropsAShareOfTheVideo) {
  // A plain picture: its key frames are few packets, so some get through.
  connect();
  if (HasFatalFailure()) return;
  std::optional<WebRtcStatsEntry> remote;
  // The share must lie on both sides of the tenth that was set, between 0.05 and 0.2, so a line
  // that loses far too much fails as well. Without a report the share counts as 0 and the wait
  // goes on.
  EXPECT_TRUE(waitFor(
      [&] {
        remote = entry(taskResult(a->getStats()), QStringLiteral("remote-inbound-rtp"), QStringLiteral("video"));
        const double lost = remote ? remote->number(QStringLiteral("fractionLost")).value_or(0) : 0;
        return lost > 0.05 && lost < 0.2;
      },
      8000))
      << dump(taskResult(a->getStats()));
}

}  // namespace
