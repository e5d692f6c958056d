#include "background_task.h"
#include "realtime_fixture.h"

#include "support/fake_network_links.h"

#include "core/services/lan/connectivity_controller.h"

#include <QSignalSpy>

namespace {

const QString probePath = QStringLiteral("/.well-known/jwks.json");

class ConnectivityTest : public RealtimeFixture {
protected:
  int probes() const { return backend.requestsTo(probePath).size(); }

  // Lets the probes that are on their way (`sent` of them in all) arrive
  // and get their answer, then moves the clock past their time limit.
  void finishProbes(int sent = -1) {
    if (sent >= 0) waitFor([&] { return probes() >= sent; }, 3000);
    settle(100);
    clock.advance(ConnectivityController::probeTimeout);
    settle();
  }

  FakeNetworkLinks links;
};

TEST_F(ConnectivityTest, TheModeFollowsTheProbeAndTheLinks) {
  struct Case {
    const char* name;
    QList<NetworkLink> links;
    std::optional<FakeReply> probe;  // nullopt: the connection is refused
    ConnMode expected;
  };
  const QList<Case> cases = {
      {"answered 404", {NetworkLink::wifi}, FakeReply::raw(404), ConnMode::online},
      {"answered 500", {NetworkLink::none}, FakeReply::raw(500), ConnMode::online},
      {"slow, Wi-Fi", {NetworkLink::wifi}, FakeReply::raw(200).after(Millis(3000)), ConnMode::localOnly},
      {"slow, Ethernet", {NetworkLink::ethernet}, FakeReply::never(), ConnMode::localOnly},
      {"refused, VPN", {NetworkLink::vpn, NetworkLink::mobile}, std::nullopt, ConnMode::localOnly},
      {"refused, mobile only", {NetworkLink::mobile}, std::nullopt, ConnMode::offline},
      {"slow, no link", {NetworkLink::none}, FakeReply::never(), ConnMode::offline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    links.setLinks(c.links);
    std::optional<ScopedBackendSettings> refused;
    if (c.probe) {
      backend.on("GET", probePath, *c.probe);
    } else {
      refused.emplace(backend, QJsonObject{{"apiBaseUrl", "https://127.0.0.1:1"}});
      AppEnv::reset();
    }
    ConnectivityController controller(&links);
    EXPECT_EQ(controller.mode(), ConnMode::online);  // until the first probe
    const int before = probes();
    BackgroundTask<> start(controller.start());
    const bool answersAtOnce = c.probe && !c.probe->noAnswer && c.probe->delay.count() == 0;
    if (!answersAtOnce) finishProbes(c.probe ? before + 2 : -1);
    ASSERT_TRUE(start.wait());
    EXPECT_EQ(controller.mode(), c.expected);
    BackgroundTask<bool> gate(LocalModeGate::instance().ensure());
    ASSERT_TRUE(gate.wait());
    EXPECT_TRUE(gate.value().value_or(false));
    refused.reset();
    AppEnv::reset();
  }
}

TEST_F(ConnectivityTest, RealtimeLinksKeepTheAppOnlineUntilAProbeSaysOtherwise) {
  backend.on("GET", probePath, FakeReply::never());
  ConnectivityController c(&links);
  QSignalSpy changes(&c, &ChangeNotifier::changed);
  c.setMqttConnected(true);
  BackgroundTask<> start(c.start());
  finishProbes();
  ASSERT_TRUE(start.wait());
  EXPECT_EQ(c.mode(), ConnMode::online);  // the probe failed, MQTT is up
  EXPECT_EQ(changes.size(), 0);

  c.setSignalrConnected(true);
  const int before = probes();
  c.setMqttConnected(false);  // the hub is still up: no probe
  c.setMqttConnected(false);  // the same report again: nothing at all
  settle();
  EXPECT_EQ(probes(), before);

  c.setSignalrConnected(false);  // the last link: a probe, online until it ends
  ASSERT_TRUE(waitFor([&] { return probes() == before + 1; }));
  EXPECT_EQ(c.mode(), ConnMode::online);
  finishProbes();
  EXPECT_EQ(c.mode(), ConnMode::localOnly);
  EXPECT_EQ(changes.size(), 1);

  c.setSignalrConnected(true);
  EXPECT_EQ(c.mode(), ConnMode::online);
  EXPECT_EQ(changes.size(), 2);
}

TEST_F(ConnectivityTest, OnlyModeChangesNotifyAndRepeatedLinkListsAreIgnored) {
  backend.on("GET", probePath, FakeReply::never());
  ConnectivityController c(&links);
  const qint64 startedAt = clock.monotonicMs();
  BackgroundTask<> start(c.start());
  finishProbes();
  ASSERT_TRUE(start.wait());
  ASSERT_EQ(c.mode(), ConnMode::localOnly);
  QSignalSpy changes(&c, &ChangeNotifier::changed);
  const int queries = links.queries();

  links.setLinks({NetworkLink::ethernet});
  links.setLinks({NetworkLink::ethernet});
  finishProbes();
  EXPECT_EQ(links.queries(), queries + 1);
  EXPECT_EQ(changes.size(), 0);  // still local-only

  links.setLinks({NetworkLink::mobile});
  finishProbes();
  EXPECT_EQ(c.mode(), ConnMode::offline);
  links.setFailing(true);
  links.setLinks({NetworkLink::wifi});
  finishProbes();
  EXPECT_EQ(c.mode(), ConnMode::offline);  // a failing query is no LAN link
  EXPECT_EQ(changes.size(), 1);

  // The periodic probe brings it back.
  backend.on("GET", probePath, FakeReply::raw(404));
  clock.advance(Millis(startedAt + ConnectivityController::probeInterval.count() - clock.monotonicMs()));
  ASSERT_TRUE(waitFor([&] { return c.mode() == ConnMode::online; }));
}

// While nothing needs the network (nobody signed in) no probe goes out, not
// at the start, not on a link change, not on the clock, the links are not
// listed and their changes are not followed; once it is needed the links are looked at again, a probe
// goes out and changes are followed; signed out again, they no longer are.
TEST_F(ConnectivityTest, NoProbeGoesOutWhileTheNetworkIsNotWanted) {
  backend.on("GET", probePath, FakeReply::raw(404));
  links.setLinks({NetworkLink::wifi});
  bool wanted = false;
  ConnectivityController c(&links);
  c.setNetworkWanted([&wanted] { return wanted; });
  const int before = probes();
  const qint64 startedAt = clock.monotonicMs();
  BackgroundTask<> start(c.start());
  ASSERT_TRUE(start.wait());
  const int queries = links.queries();
  EXPECT_EQ(queries, 0) << "nor are the links listed at the start";
  links.setLinks({NetworkLink::ethernet});
  clock.advance(Millis(startedAt + ConnectivityController::probeInterval.count() - clock.monotonicMs()));
  finishProbes();
  EXPECT_EQ(probes(), before);
  EXPECT_EQ(links.queries(), queries) << "a link change is not followed";
  EXPECT_EQ(c.mode(), ConnMode::online) << "as it was";

  wanted = true;
  c.networkWantedChanged();
  finishProbes(before + 1);
  EXPECT_EQ(probes(), before + 1);
  EXPECT_EQ(links.queries(), queries + 1) << "the links are looked at again";
  EXPECT_EQ(c.mode(), ConnMode::online);
  links.setLinks({NetworkLink::mobile});
  finishProbes(before + 2);
  EXPECT_EQ(links.queries(), queries + 2);

  wanted = false;
  c.networkWantedChanged();
  links.setLinks({NetworkLink::wifi});
  finishProbes();
  EXPECT_EQ(links.queries(), queries + 2) << "signed out again";
  EXPECT_EQ(probes(), before + 2);
}

TEST_F(ConnectivityTest, AStaleProbeLosesToANewerOne) {
  ConnectivityController c(&links);
  backend.enqueue("GET", probePath, FakeReply::never());
  BackgroundTask<> first(c.probeNow());
  finishProbes();
  ASSERT_TRUE(first.wait());
  ASSERT_EQ(c.mode(), ConnMode::localOnly);

  backend.enqueue("GET", probePath, FakeReply::never());
  backend.on("GET", probePath, FakeReply::raw(200));
  BackgroundTask<> slow(c.probeNow());
  ASSERT_TRUE(waitFor([&] { return probes() == 2; }));
  clock.advance(Millis(1000));
  BackgroundTask<> quick(c.probeNow());
  ASSERT_TRUE(quick.wait());
  EXPECT_EQ(c.mode(), ConnMode::online);
  clock.advance(Millis(1500));  // the slow one times out now
  ASSERT_TRUE(slow.wait());
  EXPECT_EQ(c.mode(), ConnMode::online);
}

TEST_F(ConnectivityTest, TheProbeAddressKeepsSchemeHostAndPort) {
  ScopedBackendSettings other(backend, QJsonObject{{"apiBaseUrl", "https://api.example.test:8443/v2?x=1"}});
  AppEnv::reset();
  EXPECT_EQ(ConnectivityController::reachabilityProbeUri().toString(), "https://api.example.test:8443/.well-known/jwks.json");
  AppEnv::reset();
}

}  // namespace
