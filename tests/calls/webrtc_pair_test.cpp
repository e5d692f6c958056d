// Two copies of the media engine in two processes (call_peer_node), with
// real SDP and ICE on 127.0.0.1: what each hears and sees of the other, and
// how each reports a far side that went quiet or was killed. Real clock.

#include "call_peer_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QJsonArray>
#include <QTest>

#include <cmath>

namespace {

QStringList nodeArgs(const QString& mic, const QString& camera, const QString& stream,
                     const QStringList& extra = {}, const QString& address = QStringLiteral("127.0.0.1")) {
  // A small camera keeps the frame rate up on a busy machine.
  return QStringList{QStringLiteral("--mic"), mic, QStringLiteral("--camera"), camera, QStringLiteral("--stream"),
                     stream, QStringLiteral("--address"), address, QStringLiteral("--size"),
                     QStringLiteral("320x240")} +
         extra;
}

bool connected(const CallPeerProcess& a, const CallPeerProcess& b, int ms = 10000) {
  return QTest::qWaitFor(
      [&] { return a.connection() == QLatin1String("connected") && b.connection() == QLatin1String("connected"); },
      ms);
}

// "ice/connection" of every state a node printed, for a failure message.
QString states(const CallPeerProcess& node) {
  QStringList out;
  for (const auto& e : node.events(QStringLiteral("state")))
    out << e.value(QStringLiteral("ice")).toString() + QLatin1Char('/') + e.value(QStringLiteral("connection")).toString();
  return out.join(QLatin1Char(' '));
}

Heard listen(CallPeerProcess& a, CallPeerProcess& b, Heard* ofB) {
  const int statsA = int(a.events(QStringLiteral("stats")).size());
  const int statsB = int(b.events(QStringLiteral("stats")).size());
  const QJsonObject startA = a.lastStats();
  const QJsonObject startB = b.lastStats();
  (void)QTest::qWaitFor([&] {
    return a.events(QStringLiteral("stats")).size() >= statsA + 2 && b.events(QStringLiteral("stats")).size() >= statsB + 2;
  }, 5000);
  *ofB = heardBetween(startA, a.lastStats());
  return heardBetween(startB, b.lastStats());
}

TEST(WebRtcPair, TwoProgramsConnectOnLoopbackAndEachHearsTheOthersToneAndSeesItsColour) {
  CallPeerProcess a(nodeArgs(QStringLiteral("tone-440"), QStringLiteral("red"), QStringLiteral("stream-a")));
  CallPeerProcess b(nodeArgs(QStringLiteral("tone-880"), QStringLiteral("blue"), QStringLiteral("stream-b")));
  link(a, b);
  a.send({{"cmd", "offer"}});
  ASSERT_TRUE(connected(a, b)) << a.standardError().constData() << b.standardError().constData();
  // Let the jitter buffers fill and the level settle.
  QTest::qWait(1500);
  Heard aHeardB;
  const Heard bHeardA = listen(a, b, &aHeardB);

  struct Side {
    const char* name;
    const Heard& heard;
    double farHz;
    QString farColour;
  };
  for (const Side& side : {Side{"B hearing A", bHeardA, 440, QStringLiteral("ff0000")},
                           Side{"A hearing B", aHeardB, 880, QStringLiteral("0000ff")}}) {
    SCOPED_TRACE(side.name);
    EXPECT_GE(side.heard.audioPackets, 40.0);  // 50 a second of 20 ms frames
    // 20 pictures a second are sent; a busy machine's encoders deliver far
    // fewer, and what is checked is that the picture flows.
    EXPECT_GE(side.heard.videoPackets, 5.0);
    EXPECT_GE(side.heard.frames, 5.0);
    EXPECT_GT(side.heard.level, -30.0);
    EXPECT_LT(std::abs(side.heard.peakHz - side.farHz), 30.0) << side.heard.peakHz;
    // VP8 shifts a plain colour by a few steps.
    const QRgb far = QString(side.farColour).toUInt(nullptr, 16);
    const QRgb seen = side.heard.colour.toUInt(nullptr, 16);
    EXPECT_LT(std::abs(qRed(seen) - qRed(far)) + std::abs(qGreen(seen) - qGreen(far)) + std::abs(qBlue(seen) - qBlue(far)),
              60)
        << side.heard.colour.toStdString();
  }

  // Only host candidates on the address handed out, each with its m-line's mid.
  for (const CallPeerProcess* node : {&a, &b}) {
    const auto candidates = node->events(QStringLiteral("candidate"));
    EXPECT_FALSE(candidates.isEmpty());
    for (const auto& c : candidates) {
      const QString text = c.value(QStringLiteral("candidate")).toString();
      EXPECT_TRUE(text.contains(QLatin1String(" 127.0.0.1 ")) && text.contains(QLatin1String(" typ host")))
          << text.toStdString();
      EXPECT_FALSE(c.value(QStringLiteral("sdpMid")).toString().isEmpty());
    }
  }
  // The far tracks arrive under the far stream id, on the m-lines of the order they were added in.
  const auto tracks = b.events(QStringLiteral("track"));
  ASSERT_EQ(tracks.size(), 2);
  for (const auto& t : tracks) {
    const int mline = t.value(QStringLiteral("mline")).toInt();
    EXPECT_EQ(t.value(QStringLiteral("kind")).toString(), mline == 0 ? QStringLiteral("audio") : QStringLiteral("video"));
    EXPECT_EQ(t.value(QStringLiteral("streamId")).toString(), QStringLiteral("stream-a"));
  }
}

TEST(WebRtcPair, APeerSendingNothingStaysConnectedAndAKilledOneIsReportedGoneThenFailed) {
  const QStringList watch{QStringLiteral("--failed-ms"), QStringLiteral("2000")};
  CallPeerProcess a(nodeArgs(QStringLiteral("tone-440"), QStringLiteral("red"), QStringLiteral("stream-a"), watch));
  CallPeerProcess b(nodeArgs(QStringLiteral("tone-880"), QStringLiteral("blue"), QStringLiteral("stream-b"), watch));
  link(a, b);
  a.send({{"cmd", "offer"}});
  ASSERT_TRUE(connected(a, b)) << a.standardError().constData() << b.standardError().constData();

  // A sends no media at all: its RTCP still tells B it is there.
  a.send({{"cmd", "send"}, {"kind", "audio"}, {"on", false}});
  a.send({{"cmd", "send"}, {"kind", "video"}, {"on", false}});
  QTest::qWait(1500);
  const qint64 audioBefore = rtpPackets(b.lastStats(), 0);
  bool wentAway = false;
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 7000) {
    QTest::qWait(100);
    wentAway = wentAway || b.connection() != QLatin1String("connected");
  }
  EXPECT_FALSE(wentAway) << states(b).toStdString();
  EXPECT_LE(rtpPackets(b.lastStats(), 0) - audioBefore, 5);

  // Killed: no goodbye, no packets. B notices within six seconds, then fails.
  a.killHard();
  QElapsedTimer gone;
  gone.start();
  // (RTCP comes every 0.5 to 1.5 s, so the last may be that old at the kill.)
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.connection() == QLatin1String("disconnected"); }, 6500));
  EXPECT_LE(gone.elapsed(), 6000);
  EXPECT_GE(gone.elapsed(), 3400);
  EXPECT_TRUE(QTest::qWaitFor([&] { return b.connection() == QLatin1String("failed"); }, 4000));
  EXPECT_GE(gone.elapsed(), 5400);
}

TEST(WebRtcPair, FiftyConnectionsOpenedAndClosedLeaveNoPipelineOrCaptureAlive) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("GST_TRACERS"), QStringLiteral("leaks"));
  CallPeerProcess node({QStringLiteral("--churn"), QStringLiteral("50"), QStringLiteral("--address"), QStringLiteral("127.0.0.1")},
                       environment);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !node.events(QStringLiteral("churned")).isEmpty(); }, 30000))
      << node.standardError().right(2000).constData();
  const QJsonObject churned = node.events(QStringLiteral("churned")).first();
  EXPECT_EQ(churned.value(QStringLiteral("opened")).toInt(), 50);
  ASSERT_TRUE(churned.value(QStringLiteral("traced")).toBool());
  // webrtcbin keeps one DTLS agent (its certificate) for the whole process.
  for (const auto& type : churned.value(QStringLiteral("alive")).toArray())
    EXPECT_EQ(type.toString(), QStringLiteral("GstDtlsAgent"));
}

// In a network of its own (with_private_net.sh): A on 10.77.0.1, B on
// 10.77.0.2. Taking A's address away cuts the path without a word to either
// side; giving it back does not mend a failed connection, a restart does.
TEST(WebRtcPrivateNet, ACutPathShowsOnBothSidesAndARestartOfferBringsTheMediaBackOnAFreshTransport) {
  if (qEnvironmentVariable("HALVIX_PRIVATE_NET") != QLatin1String("1"))
    GTEST_SKIP() << "needs a network of its own (root, with_private_net.sh)";
  const auto ip = [](const QString& verb, const QString& address, const QString& device) {
    return QProcess::execute(QStringLiteral("ip"), {QStringLiteral("addr"), verb, address, QStringLiteral("dev"), device});
  };
  const QStringList watch{QStringLiteral("--failed-ms"), QStringLiteral("2000")};
  CallPeerProcess a(nodeArgs(QStringLiteral("tone-440"), QStringLiteral("red"), QStringLiteral("stream-a"), watch,
                             QStringLiteral("10.77.0.1")));
  CallPeerProcess b(nodeArgs(QStringLiteral("tone-880"), QStringLiteral("blue"), QStringLiteral("stream-b"), watch,
                             QStringLiteral("10.77.0.2")));
  link(a, b);
  a.send({{"cmd", "offer"}});
  ASSERT_TRUE(connected(a, b)) << a.standardError().constData() << b.standardError().constData();
  const auto ufrag = [](const CallPeerProcess& node) { return node.lastStats().value(QStringLiteral("ufrag")).toString(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ufrag(a).isEmpty() && !ufrag(b).isEmpty(); }, 3000));
  const QString ufragA = ufrag(a);
  const QString ufragB = ufrag(b);

  ASSERT_EQ(ip(QStringLiteral("del"), QStringLiteral("10.77.0.1/24"), QStringLiteral("pn-a")), 0);
  QElapsedTimer cut;
  cut.start();
  qint64 aGone = -1;
  qint64 bGone = -1;
  (void)QTest::qWaitFor([&] {
    if (aGone < 0 && a.connection() != QLatin1String("connected")) aGone = cut.elapsed();
    if (bGone < 0 && b.connection() != QLatin1String("connected")) bGone = cut.elapsed();
    return aGone >= 0 && bGone >= 0;
  }, 6500);
  EXPECT_TRUE(aGone >= 0 && aGone <= 6000) << aGone << ": " << states(a).toStdString();
  EXPECT_TRUE(bGone >= 0 && bGone <= 6000) << bGone << ": " << states(b).toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return a.connection() == QLatin1String("failed") && b.connection() == QLatin1String("failed"); }, 4000))
      << states(a).toStdString() << " | " << states(b).toStdString();

  ASSERT_EQ(ip(QStringLiteral("add"), QStringLiteral("10.77.0.1/24"), QStringLiteral("pn-a")), 0);
  a.send({{"cmd", "restart"}});
  ASSERT_TRUE(connected(a, b)) << states(a).toStdString() << " | " << states(b).toStdString();
  // New credentials on both sides, and each is down to one webrtcbin once
  // the answer is in (a stats report may still count the old one).
  const auto transports = [](const CallPeerProcess& node) {
    return node.lastStats().value(QStringLiteral("transports")).toInt();
  };
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return ufrag(a) != ufragA && ufrag(b) != ufragB && transports(a) == 1 && transports(b) == 1; }, 5000))
      << "transports " << transports(a) << " and " << transports(b);
  // The fresh transport's DTLS and the jitter buffers take a moment after
  // "connected" (seconds on a busy machine): wait for full rate both ways.
  Heard aHeardB;
  Heard bHeardA;
  const bool flowing = QTest::qWaitFor([&] {
    bHeardA = listen(a, b, &aHeardB);
    return bHeardA.audioPackets >= 40.0 && aHeardB.audioPackets >= 40.0 && bHeardA.videoPackets >= 5.0 &&
           aHeardB.videoPackets >= 5.0;
  }, 15000);
  EXPECT_TRUE(flowing) << "B hears A at " << bHeardA.audioPackets << " audio / " << bHeardA.videoPackets
                       << " video packets a second, A hears B at " << aHeardB.audioPackets << " / "
                       << aHeardB.videoPackets;
  EXPECT_EQ(a.connection(), QStringLiteral("connected"));
  EXPECT_EQ(b.connection(), QStringLiteral("connected"));
}

}  // namespace
