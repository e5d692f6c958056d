// Which addresses a peer may make the app fetch: names and addresses of
// this computer and the local networks are refused, in every spelling,
// while the API's own authority and the configured media hosts pass.

#include "chat_media_support.h"

#include "core/shared/services/peer_destination_policy.h"
#include "core/shared/services/peer_fetch.h"
#include "features/messages/data/link_preview_service.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <utility>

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

// ---- fetching what a peer chose ----

namespace {

const QHostAddress kPublic(QStringLiteral("93.184.216.34"));

// Answers each name from a script, one answer per lookup (the last one
// repeats), and counts the lookups.
struct ScriptedResolver {
  QHash<QString, QList<QList<QHostAddress>>> answers;
  QHash<QString, int> lookups;

  PeerDestinationPolicy::Resolver port() {
    return [this](QString host) -> QCoro::Task<QList<QHostAddress>> {
      const int n = lookups[host]++;
      const QList<QList<QHostAddress>> script = answers.value(host);
      co_return script.isEmpty() ? QList<QHostAddress>{} : script.value(std::min<qsizetype>(n, script.size() - 1));
    };
  }
};

QList<QHostAddress> addresses(std::initializer_list<const char*> texts) {
  QList<QHostAddress> out;
  for (const char* t : texts) out.append(QHostAddress(QString::fromLatin1(t)));
  return out;
}

}  // namespace

// The stand-in for the public internet is the backend, reached only through
// the route of the public address; the user's network is a second server at
// the port the links name, reached by anything that connects where a later
// lookup points.
class PeerFetching : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    signIn();
    PeerDestinationPolicy::setResolver(resolver.port());
    const quint16 publicPort = backend.port();
    PeerFetch::setRoute([publicPort](const QHostAddress& address, quint16 port) {
      if (address == kPublic) return std::pair<QHostAddress, quint16>{QHostAddress::LocalHost, publicPort};
      return std::pair<QHostAddress, quint16>{address, port};
    });
  }
  QString onLan(const char* path) const { return QStringLiteral("https://localhost:%1%2").arg(lan.port()).arg(path); }

  ScriptedResolver resolver;
  FakeBackend lan;
};

TEST_F(PeerFetching, ANameIsLookedUpOnceAndOnlyTheAddressItGaveIsFetched) {
  struct Case {
    const char* name;
    QList<QList<QHostAddress>> localhost;  // the lookups of the links' name, in order
    QByteArray redirect;                    // where the public page sends on, if anywhere
    bool fetched;
  };
  const QByteArray lanPort = QByteArray::number(lan.port());
  const Case cases[] = {
      {"public first, loopback after", {addresses({"93.184.216.34"}), addresses({"127.0.0.1"})}, {}, true},
      {"public first, the LAN after", {addresses({"93.184.216.34"}), addresses({"192.168.1.20"})}, {}, true},
      {"public and loopback at once", {addresses({"93.184.216.34", "127.0.0.1"})}, {}, false},
      {"public and the LAN at once", {addresses({"93.184.216.34", "10.1.2.3"})}, {}, false},
      {"a redirect to a loopback address", {addresses({"93.184.216.34"})}, "https://127.0.0.1:" + lanPort + "/page", false},
      {"a redirect to a name on the LAN", {addresses({"93.184.216.34"})}, "https://lan.example:" + lanPort + "/page", false},
      {"a redirect down to http", {addresses({"93.184.216.34"})}, "http://localhost:" + lanPort + "/page", false},
  };
  resolver.answers.insert("lan.example", {addresses({"192.168.1.20"})});
  lan.on("GET", "/*", FakeReply::raw(200, "<head><title>Inside</title></head>", "text/html"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resolver.answers.insert("localhost", c.localhost);
    const QString page = QStringLiteral("/page%1").arg(++n);
    const QString media = QStringLiteral("/media/m%1.jpg").arg(n);
    const FakeReply answer = c.redirect.isEmpty()
                                 ? FakeReply::raw(200, "<head><title>Outside</title></head>", "text/html")
                                 : FakeReply::raw(302).withHeader("Location", c.redirect);
    backend.on("GET", page, answer);
    backend.on("GET", media, c.redirect.isEmpty() ? FakeReply::raw(200, "picture", "image/jpeg") : answer);

    // Each fetch meets the name afresh: its first lookup is the one scripted first.
    resolver.lookups.clear();
    ChatMediaTest::Background<std::optional<LinkPreviewData>> preview(LinkPreviewService::instance().fetch(onLan(qPrintable(page))));
    ASSERT_TRUE(driveUntil(clock, [&] { return preview.done(); }));
    EXPECT_EQ(resolver.lookups.value("localhost"), 1) << "the preview looked the name up again";
    resolver.lookups.clear();
    const std::optional<QString> file = downloaded(onLan(qPrintable(media)));
    EXPECT_EQ(resolver.lookups.value("localhost"), 1) << "the download looked the name up again";

    EXPECT_EQ(preview.value().value_or(std::nullopt).has_value(), c.fetched);
    if (c.fetched) {
      EXPECT_EQ(preview.value()->value().title, "Outside");
    }
    EXPECT_EQ(file.has_value(), c.fetched);
    EXPECT_TRUE(lan.requests().isEmpty()) << "the user's network was reached";
    const auto sent = backend.requestsTo(page);
    EXPECT_EQ(sent.size(), c.localhost.size() == 1 && c.localhost[0].size() > 1 ? 0 : 1);
    if (!sent.isEmpty()) {
      EXPECT_EQ(sent[0].header("Host"), "localhost:" + lanPort) << "the name is kept";
      EXPECT_FALSE(sent[0].hasHeader("Cookie"));
    }
  }
}

namespace {

// A plain HTTP server that answers every request with the same bytes and
// then closes, as the case asks; keeps what it was sent.
class RawServer {
public:
  RawServer() {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          m_request += socket->readAll();
          if (!m_request.contains("\r\n\r\n") || m_answered) return;
          m_answered = true;
          socket->write(answer);
          if (closes) socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return m_server.serverPort(); }
  QByteArray request() const { return m_request; }
  void reset(QByteArray bytes, bool close) {
    answer = std::move(bytes);
    closes = close;
    m_request.clear();
    m_answered = false;
  }

private:
  QTcpServer m_server;
  QByteArray answer;
  bool closes = true;
  QByteArray m_request;
  bool m_answered = false;
};

}  // namespace

TEST_F(PeerFetching, AnswersAreReadHoweverTheyAreFramed) {
  RawServer server;
  const quint16 rawPort = server.port();
  PeerFetch::setRoute([rawPort](const QHostAddress&, quint16) { return std::pair<QHostAddress, quint16>{QHostAddress::LocalHost, rawPort}; });
  resolver.answers.insert("raw.example", {addresses({"93.184.216.34"})});
  struct Case {
    const char* name;
    QByteArray answer;
    bool closes;
    std::optional<QByteArray> body;  // none: the fetch fails
  };
  const Case cases[] = {
      {"a stated length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "hello"},
      {"chunks with an extension and a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n", false,
       "hello world"},
      {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, "ok"},
      {"to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nuntil close", true, "until close"},
      {"cut before the stated length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true, std::nullopt},
      {"cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\nhalf", true, std::nullopt},
      {"no HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", true, std::nullopt},
      {"a head without end", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70 * 1024, 'a'), false, std::nullopt},
      {"a body past the cap", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n01234567890123456789", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.reset(c.answer, c.closes);
    PeerFetchOptions options;
    options.headers = {{"Accept", "*/*"}, {"Cookie", "x=1"}, {"X-Bad", "a\r\nInjected: 1"}};
    options.maxBodyBytes = 16;
    options.idleLimit = Millis(2000);
    ChatMediaTest::Background<PeerAnswer> fetch(PeerFetch::get(QUrl("http://raw.example/x?q=1"), std::move(options)));
    ASSERT_TRUE(driveUntil(clock, [&] { return fetch.done(); }, kDriveLimitMs, Millis(50)));
    EXPECT_EQ(fetch.value().has_value(), c.body.has_value());
    if (c.body && fetch.value()) {
      EXPECT_EQ(fetch.value()->body, *c.body);
    }
    const QByteArray sent = server.request();
    EXPECT_TRUE(sent.startsWith("GET /x?q=1 HTTP/1.1\r\nHost: raw.example\r\n")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("\r\nConnection: close\r\n"));
    EXPECT_FALSE(sent.contains("Injected")) << "a header holding a line break is not sent";
    EXPECT_FALSE(sent.contains("Cookie")) << "a stranger gets no cookie";
  }
}
