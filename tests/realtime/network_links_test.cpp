#include "platform/network_links.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

TEST(NetworkLinks, InterfacesMapOntoLinkKinds) {
  using T = QNetworkInterface;
  struct Case {
    const char* name;
    T::InterfaceType type;
    std::optional<NetworkLink> expected;
  };
  const Case cases[] = {
      {"lo", T::Loopback, std::nullopt},
      {"wlan0", T::Wifi, NetworkLink::wifi},
      {"wlp2s0", T::Ieee80211, NetworkLink::wifi},
      {"eth0", T::Ethernet, NetworkLink::ethernet},
      {"enp3s0", T::Ethernet, NetworkLink::ethernet},
      {"tun0", T::Virtual, NetworkLink::vpn},
      {"wg0", T::Unknown, NetworkLink::vpn},
      {"wwan0", T::Ethernet, NetworkLink::mobile},
      {"ppp0", T::Ppp, NetworkLink::mobile},
      {"docker0", T::Ethernet, std::nullopt},
      {"veth12ab", T::Ethernet, std::nullopt},
      {"virbr0", T::Virtual, std::nullopt},
      {"br-1a2b3c", T::Ethernet, std::nullopt},
      // The kinds are told by how a name begins, in the drivers' own case.
      {"mytun0", T::Ethernet, NetworkLink::ethernet},
      {"TUN0", T::Ethernet, NetworkLink::ethernet},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SystemNetworkLinks::classify(QString::fromLatin1(c.name), c.type), c.expected) << c.name;
}

TEST(NetworkLinks, OnlyWifiEthernetAndVpnAreALocalNetwork) {
  EXPECT_TRUE(NetworkLinkService::hasLanLink({NetworkLink::mobile, NetworkLink::vpn}));
  EXPECT_TRUE(NetworkLinkService::hasLanLink({NetworkLink::ethernet}));
  EXPECT_FALSE(NetworkLinkService::hasLanLink({NetworkLink::mobile}));
  EXPECT_FALSE(NetworkLinkService::hasLanLink({NetworkLink::none}));
  EXPECT_FALSE(SystemNetworkLinks().scan().isEmpty());
}

// The system's links are listed on a timer only while someone listens for
// their changes, however the listener goes.
TEST(NetworkLinks, TheSystemLinksAreWatchedOnlyWhileSomeoneListens) {
  SystemNetworkLinks links;
  EXPECT_FALSE(links.isWatching());
  auto listener = std::make_unique<QObject>();
  QObject other;
  QObject::connect(&links, &NetworkLinkService::linksChanged, listener.get(), [] {});
  const auto second = QObject::connect(&links, &NetworkLinkService::linksChanged, &other, [] {});
  EXPECT_TRUE(links.isWatching());
  listener.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(links.isWatching()) << "one listener is left";
  QObject::disconnect(second);
  QCoreApplication::processEvents();
  EXPECT_FALSE(links.isWatching());
  QObject::connect(&links, &NetworkLinkService::linksChanged, &other, [] {});
  EXPECT_TRUE(links.isWatching());
}

}  // namespace
