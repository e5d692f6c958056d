// Which addresses a peer may make the app fetch: names and addresses of
// this computer and the local networks are refused, in every spelling,
// while the API's own authority and the configured media hosts pass.

#include "core/shared/services/peer_destination_policy.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonObject>
#include <QUrl>

class PeerDestination : public TestWorld {
protected:
  QJsonObject extraSettings() const override { return QJsonObject{{"mediaHosts", "media.example:8443, 10.9.9.9"}}; }
};

TEST(PeerDestinationAddresses, InternalRanges) {
  struct Case {
    const char* address;
    bool internal;
  };
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.8.9.10", true},        {"10.0.0.1", true},
      {"10.255.255.255", true},   {"172.16.0.1", true},        {"172.31.255.1", true},
      {"172.32.0.1", false},      {"192.168.1.20", true},      {"100.64.0.1", true},
      {"100.127.255.254", true},  {"100.128.0.1", false},      {"169.254.169.254", true},
      {"0.0.0.0", true},          {"224.0.0.251", true},       {"239.255.255.250", true},
      {"255.255.255.255", true},  {"93.184.216.34", false},    {"8.8.8.8", false},
      {"::", true},               {"::1", true},               {"fe80::1", true},
      {"fc00::1", true},          {"fd12:3456::1", true},      {"ff02::fb", true},
      {"::ffff:127.0.0.1", true}, {"::ffff:10.1.2.3", true},   {"::ffff:169.254.1.1", true},
      {"::ffff:8.8.8.8", false},  {"::127.0.0.1", true},       {"2606:4700:4700::1111", false},
  };
  for (const auto& c : cases) {
    const QHostAddress address(QString::fromLatin1(c.address));
    ASSERT_FALSE(address.isNull()) << c.address;
    EXPECT_EQ(PeerDestinationPolicy::isInternalAddress(address), c.internal) << c.address;
  }
}

TEST_F(PeerDestination, NamesAndAuthorities) {
  struct Case {
    QString url;
    bool allowed;
  };
  const QString api = backend.baseUrl().toString();
  const Case cases[] = {
      {api + "/media/a.jpg", true},
      {QStringLiteral("https://127.0.0.1:%1/a.jpg").arg(backend.port() + 1), false},
      {"https://localhost/a.jpg", false},
      {"http://localhost:8080/a.jpg", false},
      {"https://10.0.0.5/a.jpg", false},
      {"https://100.64.1.1/a.jpg", false},
      {"https://169.254.169.254/latest/meta-data", false},
      {"https://[fc00::1]/a.jpg", false},
      {"https://[::ffff:127.0.0.1]/a.jpg", false},
      {"https://0.0.0.0/a.jpg", false},
      {"https://224.0.0.1/a.jpg", false},
      {"https://93.184.216.34/a.jpg", true},
      {"http://93.184.216.34/a.jpg", true},
      {"https://media.example:8443/a.jpg", true},
      {"https://10.9.9.9/a.jpg", true},
      {"https://10.9.9.9:8443/a.jpg", false},
      {"ftp://93.184.216.34/a.jpg", false},
      {"file:///etc/passwd", false},
      {"https:///a.jpg", false},
  };
  for (const auto& c : cases) {
    const auto allowed = runTask(PeerDestinationPolicy::allows(QUrl(c.url)));
    ASSERT_TRUE(allowed) << c.url.toStdString();
    EXPECT_EQ(*allowed, c.allowed) << c.url.toStdString();
  }
}
