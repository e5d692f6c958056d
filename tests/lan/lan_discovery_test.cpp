// Discovery on the loopback: which beacons make a peer, when the list is
// emitted, and when a silent peer goes.

#include "core/app_root/account_session.h"
#include "lan_peer_world.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>

class LanDiscoveryTest : public LanPeerWorld {
protected:
  void SetUp() override {
    LanPeerWorld::SetUp();
    discovery = std::make_unique<LanCallDiscovery>("Me", "u1", 5000);
    QObject::connect(discovery.get(), &LanCallDiscovery::peersChanged, discovery.get(),
                     [this](const QList<LanCallPeer>& peers) { emitted.append(peers); });
    ASSERT_TRUE(runTask(discovery->start()));
    ASSERT_NE(discovery->boundPort(), 0);
    QTest::qWait(30);  // its own first beacon comes back and is dropped
  }
  QStringList uids() const {
    QStringList out;
    for (const LanCallPeer& p : discovery->currentPeers()) out << p.uid;
    return out;
  }

  std::unique_ptr<LanCallDiscovery> discovery;
  QList<QList<LanCallPeer>> emitted;
};

TEST_F(LanDiscoveryTest, TakesOnlySignedBeaconsOfOtherCopies) {
  // Signed as a receiver rebuilds it: the uid in the name's place.
  OrderedJson noName = *OrderedJsonIo::parse(beacon("u2", "u2", 5001));
  noName.erase("name");
  OrderedJson textPort = *OrderedJsonIo::parse(beacon("u2", "Bo", 5123));
  textPort["port"] = "5123";
  OrderedJson otherType = *OrderedJsonIo::parse(beacon("u2", "Bo", 5001));
  otherType["t"] = "other";
  OrderedJson renamed = *OrderedJsonIo::parse(beacon("u2", "Bo", 5001));
  renamed["name"] = "Eve";  // signed as "Bo"

  struct Case {
    const char* what;
    QByteArray datagram;
    bool accepted;
    int port = 0;
    const char* name = "";
  };
  const QList<Case> cases = {
      {"unsigned", beacon("u2", "Bo", 5001, QString()), false},
      {"signed with another key", beacon("u2", "Bo", 5001, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), false},
      {"a changed name", OrderedJsonIo::toBytes(renamed), false},
      {"own uid", beacon("u1", "Me", 5001), false},
      {"another type", OrderedJsonIo::toBytes(otherType), false},
      {"port 0", beacon("u2", "Bo", 0), false},
      {"not JSON", QByteArray("halvix-call u2"), false},
      {"invalid UTF-8", QByteArray("{\"t\":\"halvix-call\",\"uid\":\"\xff\"}"), false},
      {"oversized", QByteArray(LanCallDiscovery::maxDatagramBytes + 1, ' ') + beacon("u2", "Bo", 5001), false},
      {"no name", OrderedJsonIo::toBytes(noName), true, 5001, "u2"},
      {"port as text", OrderedJsonIo::toBytes(textPort), true, 5123, "Bo"},
      {"signed", beacon("u2", "Bo", 5001), true, 5001, "Bo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(runTask(discovery->stop()));
    ASSERT_TRUE(runTask(discovery->start()));
    sendBeacon(*discovery, c.datagram);
    if (!c.accepted) {
      EXPECT_TRUE(discovery->currentPeers().isEmpty());
      continue;
    }
    ASSERT_EQ(discovery->currentPeers().size(), 1);
    const LanCallPeer peer = discovery->currentPeers().first();
    EXPECT_EQ(peer.uid, "u2");
    EXPECT_EQ(peer.name, c.name);
    EXPECT_EQ(peer.port, c.port);
    EXPECT_EQ(peer.address, "127.0.0.1");
  }
}

// A beacon caught on the network and sent again from another host within
// the time window: it names the address it was signed at, so it makes no peer
// there and does not move the peer it names.
TEST_F(LanDiscoveryTest, ABeaconCountsOnlyFromTheAddressItWasSignedAt) {
  OrderedJson unnamed = *OrderedJsonIo::parse(beacon("u2", "Bo", 5001, lanTestKey, "127.0.0.2"));
  unnamed.erase("addr");
  struct Case {
    const char* what;
    QByteArray datagram;
  };
  const QList<Case> cases = {
      {"signed at another address", beacon("u2", "Bo", 5001)},
      {"without an address", OrderedJsonIo::toBytes(unnamed)},
      {"an address of another form", beacon("u2", "Bo", 5001, lanTestKey, "::ffff:127.0.0.2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sendBeacon(*discovery, c.datagram, QHostAddress("127.0.0.2"));
    EXPECT_TRUE(discovery->currentPeers().isEmpty());
  }

  sendBeacon(*discovery, beacon("u2", "Bo", 5001));
  const QByteArray caught = beacon("u2", "Bo", 5001);  // never reached this copy
  sendBeacon(*discovery, caught, QHostAddress("127.0.0.2"));
  ASSERT_EQ(discovery->currentPeers().size(), 1);
  EXPECT_EQ(discovery->currentPeers().first().address, "127.0.0.1");

  // The copy itself moved: it signs its new address.
  sendBeacon(*discovery, beacon("u2", "Bo", 5001, lanTestKey, "127.0.0.2"), QHostAddress("127.0.0.2"));
  ASSERT_EQ(discovery->currentPeers().size(), 1);
  EXPECT_EQ(discovery->currentPeers().first().address, "127.0.0.2");
}

TEST_F(LanDiscoveryTest, DropsBeaconsFromItsOwnWifiAddress) {
  links.setWifiAddress(QHostAddress("127.0.0.1"));
  ASSERT_TRUE(runTask(discovery->stop()));
  ASSERT_TRUE(runTask(discovery->start()));
  sendBeacon(*discovery, beacon("u2", "Bo", 5001));
  EXPECT_TRUE(discovery->currentPeers().isEmpty());
  sendBeacon(*discovery, beacon("u2", "Bo", 5001, lanTestKey, "127.0.0.2"), QHostAddress("127.0.0.2"));
  EXPECT_EQ(uids(), QStringList{"u2"});
}

TEST_F(LanDiscoveryTest, EmitsNewPeersAndMovesButNotRefreshes) {
  sendBeacon(*discovery, beacon("u2", "Bo", 5001));
  sendBeacon(*discovery, beacon("u3", "Cy", 5002));
  sendBeacon(*discovery, beacon("u2", "Bo", 5001));       // only refreshes
  sendBeacon(*discovery, beacon("u2", "Bobby", 5001));    // a new name alone
  sendBeacon(*discovery, beacon("u2", "Bobby", 5009));    // a new port
  sendBeacon(*discovery, beacon("u2", "Bobby", 5009, lanTestKey, "127.0.0.2"), QHostAddress("127.0.0.2"));  // a new address
  ASSERT_EQ(emitted.size(), 4);
  EXPECT_EQ(emitted[0].size(), 1);
  EXPECT_EQ(emitted[1].size(), 2);
  EXPECT_EQ(emitted[2].first().port, 5009);
  EXPECT_EQ(emitted[3].first().address, "127.0.0.2");
  EXPECT_EQ(uids(), (QStringList{"u2", "u3"}));  // first-seen order kept
  EXPECT_EQ(discovery->currentPeers().first().toString(), "LanCallPeer(Bobby @ 127.0.0.2:5009)");
}

TEST_F(LanDiscoveryTest, ASilentPeerGoesAtTheFirstPruneMoreThanEightSecondsLater) {
  clock.advance(Millis(500));
  sendBeacon(*discovery, beacon("u2", "Bo", 5001));
  clock.advance(Millis(7500));  // prune at 8 s: heard 7.5 s ago, stays
  EXPECT_EQ(uids(), QStringList{"u2"});
  sendBeacon(*discovery, beacon("u3", "Cy", 5002));
  clock.advance(Millis(8000));  // prune at 16 s: u2 silent for 15.5 s, u3 for 8 s exactly
  EXPECT_EQ(uids(), QStringList{"u3"});
  clock.advance(Millis(8000));
  EXPECT_TRUE(uids().isEmpty());
  EXPECT_TRUE(emitted.last().isEmpty());
}

TEST_F(LanDiscoveryTest, StopEmitsAnEmptyListAndDisposeEmitsNothingMore) {
  sendBeacon(*discovery, beacon("u2", "Bo", 5001));
  ASSERT_TRUE(runTask(discovery->stop()));
  EXPECT_FALSE(discovery->isStarted());
  EXPECT_TRUE(emitted.last().isEmpty());
  discovery->dispose();
  const qsizetype count = emitted.size();
  ASSERT_TRUE(runTask(discovery->start()));
  EXPECT_FALSE(discovery->isStarted());
  ASSERT_TRUE(runTask(discovery->stop()));
  EXPECT_EQ(emitted.size(), count);
}

TEST_F(LanDiscoveryTest, AnnouncesItselfToTheOthersOnlyWithACredential) {
  // Another copy on 127.0.0.2 whose beacons go to this discovery's port.
  LanPeerEndpoint::set(LanPeerEndpoint{QHostAddress("127.0.0.2"), QHostAddress::LocalHost, discovery->boundPort()});
  LanCallDiscovery other("Bo", "u2", 5001);
  ASSERT_TRUE(runTask(other.start()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !discovery->currentPeers().isEmpty(); }, 2000));
  EXPECT_EQ(discovery->currentPeers().first().toString(), "LanCallPeer(Bo @ 127.0.0.2:5001)");

  ASSERT_TRUE(runTask(other.stop()));
  ASSERT_TRUE(runTask(discovery->stop()));
  ASSERT_TRUE(runTask(discovery->start()));
  LanPeerEndpoint::set(LanPeerEndpoint{QHostAddress("127.0.0.2"), QHostAddress::LocalHost, discovery->boundPort()});
  store->seed(lanPskKey("u1"), QString());
  AccountSession::current().destroy<LanCredentials>();  // read again from the secure storage
  ASSERT_TRUE(runTask(other.start()));
  clock.advance(LanCallDiscovery::announcePeriod * 2);
  QTest::qWait(100);
  EXPECT_TRUE(discovery->currentPeers().isEmpty());
}
