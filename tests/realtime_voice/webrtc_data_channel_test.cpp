// The media engine's data channel between two connections on 127.0.0.1:
// announced in-band with the offer, handed to the far side with whatever it
// said first, ordered both ways, nothing sent before it opens, and closed
// with its connection.

#include "support/test_world.h"

#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>

#include <memory>
#include <utility>

namespace {

// Puts two real peer connections in one process and joins them by hand: a makes the offer, b
// answers, and negotiate() carries descriptions and candidates between them as a signalling server
// would. A test creates its channel on a first, so that the offer announces it, then connects its
// handlers, negotiates and lets waitFor() run the event loop until the expected signals have come.
// The channels go away with their connection, so tests watch the far end through a QPointer.
class WebRtcDataChannelTest : public TestWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  // A WebRtcError from either constructor skips the test instead of failing it. googletest does
  // not run the body after a skip in SetUp, so no test meets a null a or b.
  void SetUp() override {
    TestWorld::SetUp();
    try {
      a = std::make_unique<WebRtcPeerConnection>(PeerConnectionConfiguration{});
      b = std::make_unique<WebRtcPeerConnection>(PeerConnectionConfiguration{});
    } catch (const WebRtcError& error) {
      GTEST_SKIP() << "no webrtcbin here: " << error.what();
    }
  }

  // A's offer, B's answer, candidates across once each side can take them.
  void negotiate() {
    // Connected before the offer exists, so that no candidate is missed. One that comes before b
    // has its remote description waits in forB.
    QObject::connect(a.get(), &WebRtcPeerConnection::iceCandidate, b.get(), [this](const WebRtcIceCandidate& c) {
      if (bReady) {
        b->addIceCandidate(c);
      } else {
        forB.append(c);
      }
    });
    QObject::connect(b.get(), &WebRtcPeerConnection::iceCandidate, a.get(), [this](const WebRtcIceCandidate& c) {
      if (aReady) {
        a->addIceCandidate(c);
      } else {
        forA.append(c);
      }
    });
    const WebRtcSessionDescription offer = taskResult(a->createOffer());
    taskResult(a->setLocalDescription(offer));
    taskResult(b->setRemoteDescription(offer));
    // From here a's candidates go straight to b; those already queued wait for the loops at the
    // end.
    bReady = true;
    const WebRtcSessionDescription answer = taskResult(b->createAnswer());
    taskResult(b->setLocalDescription(answer));
    taskResult(a->setRemoteDescription(answer));
    aReady = true;
    // exchange() empties the member and the loop walks the old contents, so nothing that runs
    // inside addIceCandidate can change the list under it.
    for (const auto& c : std::exchange(forB, {})) b->addIceCandidate(c);
    for (const auto& c : std::exchange(forA, {})) a->addIceCandidate(c);
  }

  // Runs the event loop while it waits and returns false at the timeout without failing anything,
  // so callers wrap it in ASSERT_TRUE or EXPECT_TRUE.
  static bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

  std::unique_ptr<WebRtcPeerConnection> a;
  std::unique_ptr<WebRtcPeerConnection> b;
  QVector<WebRtcIceCandidate> forA;
  QVector<WebRtcIceCandidate> forB;
  bool aReady = false;
  bool bReady = false;
};

}  // namespace

TEST_F(WebRtcDataChannelTest, MessagesGoBothWaysInOrderOnceTheChannelIsOpen) {
  WebRtcDataChannel* mine = a->createDataChannel(QStringLiteral("oai-events"));
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->label(), "oai-events");
  EXPECT_EQ(mine->readyState(), "connecting");
  // A refused send is dropped, not kept for later: "too early" must be missing from heardThere
  // below.
  EXPECT_FALSE(mine->send(QStringLiteral("too early")));
  // Said the moment it opens, before the far side's code heard of the channel.
  int openedHere = 0;
  QObject::connect(mine, &WebRtcDataChannel::opened, mine, [&] {
    ++openedHere;
    for (const char* text : {"one", "two", "three"}) EXPECT_TRUE(mine->send(QString::fromLatin1(text)));
  });
  QStringList heardHere;
  QObject::connect(mine, &WebRtcDataChannel::message, mine, [&](const QString& text) { heardHere << text; });

  QPointer<WebRtcDataChannel> theirs;
  QStringList heardThere;
  int openedThere = 0;
  // Both handlers are connected inside this signal; openedThere reaching 1 and "one" being heard
  // show that opened and the first messages come after it.
  QObject::connect(b.get(), &WebRtcPeerConnection::dataChannel, b.get(), [&](WebRtcDataChannel* channel) {
    theirs = channel;
    QObject::connect(channel, &WebRtcDataChannel::opened, channel, [&] { ++openedThere; });
    QObject::connect(channel, &WebRtcDataChannel::message, channel, [&](const QString& text) {
      heardThere << text;
      // The size is 3 only once, so the long fourth message draws no second reply.
      if (heardThere.size() == 3) theirs->send(QStringLiteral("{\"type\":\"session.created\"}"));
    });
  });
  negotiate();

  ASSERT_TRUE(waitFor([&] { return heardThere.size() == 3; })) << heardThere.join(',').toStdString();
  EXPECT_EQ(heardThere, (QStringList{"one", "two", "three"}));
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->label(), "oai-events");
  EXPECT_EQ(openedHere, 1);
  EXPECT_EQ(openedThere, 1);
  ASSERT_TRUE(waitFor([&] { return heardHere.size() == 1; }));
  EXPECT_EQ(heardHere, (QStringList{"{\"type\":\"session.created\"}"}));
  // A text of any size and script arrives whole.
  const QString longText = QString(QStringLiteral("سلام ✓ ")).repeated(2000);
  // The seven characters repeated 2000 times are 14,000 UTF-16 units but 26,000 bytes in UTF-8, so
  // a length counted in the wrong unit would cut the text.
  EXPECT_TRUE(mine->send(longText));
  ASSERT_TRUE(waitFor([&] { return heardThere.size() == 4; }));
  EXPECT_EQ(heardThere.last(), longText);

  // Closed on one side: the other hears of it.
  int closedThere = 0;
  QObject::connect(theirs, &WebRtcDataChannel::closed, theirs, [&] { ++closedThere; });
  mine->close();
  EXPECT_TRUE(waitFor([&] { return closedThere == 1; }));
  EXPECT_FALSE(mine->send(QStringLiteral("after close")));
}

TEST_F(WebRtcDataChannelTest, AClosedConnectionTakesItsChannelsAndRefusesNewOnes) {
  WebRtcDataChannel* mine = a->createDataChannel(QStringLiteral("oai-events"));
  QPointer<WebRtcDataChannel> theirs;
  QObject::connect(b.get(), &WebRtcPeerConnection::dataChannel, b.get(), [&](WebRtcDataChannel* c) { theirs = c; });
  negotiate();
  ASSERT_TRUE(waitFor([&] { return mine->isOpen() && theirs && theirs->isOpen(); }));
  int heard = 0;
  QObject::connect(theirs, &WebRtcDataChannel::message, theirs, [&] { ++heard; });
  a->close();
  // No wait before this check: closing the connection closes its channel within the call.
  EXPECT_EQ(mine->readyState(), "closed");
  EXPECT_FALSE(mine->send(QStringLiteral("gone")));
  EXPECT_THROW(a->createDataChannel(QStringLiteral("another")), WebRtcError);
  // Absence cannot be waited for, so 200 ms of event loop give a stray message time to arrive.
  QTest::qWait(200);
  EXPECT_EQ(heard, 0);
  // The channel goes with its connection.
  QPointer<WebRtcDataChannel> watched = mine;
  // mine dangles after this line; only watched can still be read.
  a.reset();
  EXPECT_FALSE(watched);
}

TEST_F(WebRtcDataChannelTest, AnIceRestartIsRefusedWhileAChannelIsOpenAndTheChannelGoesOn) {
  WebRtcDataChannel* mine = a->createDataChannel(QStringLiteral("oai-events"));
  QPointer<WebRtcDataChannel> theirs;
  QObject::connect(b.get(), &WebRtcPeerConnection::dataChannel, b.get(), [&](WebRtcDataChannel* c) { theirs = c; });
  negotiate();
  ASSERT_TRUE(waitFor([&] { return mine->isOpen() && theirs && theirs->isOpen(); }));
  QStringList heard;
  QObject::connect(theirs, &WebRtcDataChannel::message, theirs, [&](const QString& text) { heard << text; });
  // A fresh transport would carry no channel: the offer it made would be empty.
  EXPECT_THROW(a->restartIce(), WebRtcError);
  // Still the one transport, so the refused restart did not leave a new one behind.
  EXPECT_EQ(a->transports(), 1);
  EXPECT_TRUE(mine->send(QStringLiteral("still here")));
  ASSERT_TRUE(waitFor([&] { return heard.size() == 1; }));
  EXPECT_EQ(heard, QStringList{"still here"});
  // Once the channel closed, the connection may restart.
  mine->close();
  ASSERT_TRUE(waitFor([&] { return mine->readyState() == QLatin1String("closed"); }));
  EXPECT_NO_THROW(a->restartIce());
}
