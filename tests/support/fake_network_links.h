#pragma once

// Network links that the test sets. setLinks() reports a change (even to the
// same list, as a platform may); failing makes links() and the address throw.

#include "platform/network_links.h"

#include <stdexcept>

class FakeNetworkLinks final : public NetworkLinkService {
public:
  explicit FakeNetworkLinks(QList<NetworkLink> links = {NetworkLink::wifi}) : m_links(std::move(links)) {
    NetworkLinkService::setInstance(this);
  }
  ~FakeNetworkLinks() override { NetworkLinkService::setInstance(nullptr); }

  QCoro::Task<QList<NetworkLink>> links() override {
    ++m_queries;
    if (m_failing) throw std::runtime_error("link query failed");
    co_return QList<NetworkLink>(m_links);  // a member would be moved from
  }
  QCoro::Task<std::optional<QHostAddress>> wifiIpv4Address() override {
    if (m_failing) throw std::runtime_error("address query failed");
    co_return std::optional<QHostAddress>(m_wifiAddress);
  }
  void setWifiAddress(std::optional<QHostAddress> address) { m_wifiAddress = std::move(address); }
  void setLinks(QList<NetworkLink> links) {
    m_links = std::move(links);
    Q_EMIT linksChanged(m_links);
  }
  void setFailing(bool failing) { m_failing = failing; }
  int queries() const { return m_queries; }

private:
  QList<NetworkLink> m_links;
  std::optional<QHostAddress> m_wifiAddress;
  bool m_failing = false;
  int m_queries = 0;
};
