// The account's token goes with a picture request only to the backend's own
// origin: not to another host, not along a redirect that leaves it, and not
// when the same server is named by another host name.

#include "chat_media_support.h"

#include "core/config/build_settings.h"
#include "core/shared/services/network_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonObject>

namespace {

// Loads pictures through NetworkImage from a fake backend that records its requests, then reads
// the Authorization header off the record. One server plays both sides: it is reached by the
// backend's own host name and as localhost, which is another origin although the same routes
// answer. A load has to finish before its header is read. The origin rule itself is also asked
// directly, without any request, with addresses that differ from the backend's in one part.
QByteArray tinyPng() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

}  // namespace

class NetworkImageToken : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    // The token given here is the one expected back as "Bearer access-1".
    signIn("u1", "access-1");
    // The same fake server under another name stands for a media host of
    // someone else's choosing; it is let through as a configured media host.
    QJsonObject o = BuildSettings::instance().overrides();
    // Added to the overrides already in force, so the fixture's own settings stay. The port
    // belongs to the entry, since the server does not listen on the default one.
    o.insert("mediaHosts", QStringLiteral("localhost:%1").arg(backend.url("/").port()));
    BuildSettings::instance().setOverrides(o);
  }
  // Same port and path as the backend's address; the host name is all that differs.
  QString elsewhere(const QString& path) const {
    QUrl url = backend.url(path);
    url.setHost("localhost");
    return url.toString();
  }
  QByteArray tokenOf(const QString& path) const {
    const auto requests = backend.requestsTo(path);
    return requests.isEmpty() ? QByteArray("<none>") : requests.last().header("Authorization");
  }
  bool loads(const QString& url, NetworkImage::Source source) {
    // The load runs in the background while the clock is driven, as the fake server answers from
    // the same event loop.
    ChatMediaTest::Background<QImage> run(NetworkImage::load(url, url, source));
    EXPECT_TRUE(driveUntil(clock, [&] { return run.done(); })) << url.toStdString();
    // True needs both a finished task and a decoded picture; a load that ends with a null image
    // counts as failed.
    return run.value() && !run.value()->isNull();
  }
};

TEST_F(NetworkImageToken, OnlyTheBackendsOriginGetsTheToken) {
  backend.on("GET", "/media/own.png", FakeReply::raw(200, tinyPng(), "image/png"));
  backend.on("GET", "/media/other.png", FakeReply::raw(200, tinyPng(), "image/png"));
  backend.on("GET", "/media/peer.png", FakeReply::raw(200, tinyPng(), "image/png"));
  // The first two rows show that the address decides and not the source: a peer's picture gets the
  // token too when it lies on the backend.
  const struct {
    QString url;
    NetworkImage::Source source;
    QString path;
    QByteArray token;
  } cases[] = {
      {address("/media/own.png"), NetworkImage::Source::backend, "/media/own.png", "Bearer access-1"},
      {address("/media/peer.png"), NetworkImage::Source::peer, "/media/peer.png", "Bearer access-1"},
      {elsewhere("/media/other.png"), NetworkImage::Source::peer, "/media/other.png", ""},
  };
  for (const auto& c : cases) {
    // Has to come before the token is read, because it is the load that makes the request.
    EXPECT_TRUE(loads(c.url, c.source)) << c.url.toStdString();
    EXPECT_EQ(tokenOf(c.path), c.token) << c.url.toStdString();
  }
}

TEST_F(NetworkImageToken, ARedirectOffTheBackendLeavesTheTokenBehind) {
  // The two redirects differ in where they lead: an absolute address on the other host, and a bare
  // path that resolves to the backend again.
  backend.on("GET", "/media/moved.png",
             FakeReply::raw(302).withHeader("Location", elsewhere("/cdn/moved.png").toUtf8()));
  backend.on("GET", "/media/here.png", FakeReply::raw(307).withHeader("Location", "/media/there.png"));
  backend.on("GET", "/cdn/moved.png", FakeReply::raw(200, tinyPng(), "image/png"));
  backend.on("GET", "/media/there.png", FakeReply::raw(200, tinyPng(), "image/png"));
  EXPECT_TRUE(loads(address("/media/moved.png"), NetworkImage::Source::peer));
  // The first hop is on the backend and carries the token; the second request is judged anew by
  // its own address.
  EXPECT_EQ(tokenOf("/media/moved.png"), "Bearer access-1");
  EXPECT_EQ(tokenOf("/cdn/moved.png"), "");
  // Within the backend the token stays.
  EXPECT_TRUE(loads(address("/media/here.png"), NetworkImage::Source::backend));
  EXPECT_EQ(tokenOf("/media/there.png"), "Bearer access-1");

  // A redirect loop ends, with nothing shown.
  backend.on("GET", "/media/loop.png", FakeReply::raw(302).withHeader("Location", "/media/loop.png"));
  EXPECT_FALSE(loads(address("/media/loop.png"), NetworkImage::Source::backend));
  // Six requests are the first one and five redirects followed; after that the load gives up.
  EXPECT_EQ(backend.requestsTo("/media/loop.png").size(), 6);
}

TEST_F(NetworkImageToken, TheBackendsOriginIsHttpsOnItsOwnHostAndPort) {
  const QUrl api = backend.url("/media/p.png");
  // Path and query stay those of the backend's address, so a row's answer depends on scheme, host
  // and port alone.
  const auto with = [&api](const char* scheme, const QString& host, int port) {
    QUrl url = api;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(host);
    url.setPort(port);
    return url;
  };
  // Each refused row changes a single part of the origin. The last shows that the whole host name
  // is compared and not just how it begins.
  const struct {
    const char* name;
    QUrl url;
    bool backend;
  } cases[] = {
      {"the origin itself", api, true},
      {"its host in capitals", with("https", api.host().toUpper(), api.port()), true},
      {"plain http there", with("http", api.host(), api.port()), false},
      {"another port", with("https", api.host(), api.port() + 1), false},
      {"the same server by another name", with("https", "localhost", api.port()), false},
      {"a longer name ending in the host", with("https", api.host() + ".evil.example", api.port()), false},
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkImage::atBackendOrigin(c.url), c.backend) << c.name;
}
