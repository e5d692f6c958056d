// Which addresses a peer may make the app fetch: names and addresses of
// this computer and the local networks are refused, in every spelling,
// while the API's own authority and the configured media hosts pass.

#include "chat_media_support.h"

#include "core/shared/services/peer_destination_policy.h"
#include "core/shared/services/peer_fetch.h"
#include "core/shared/services/network_image.h"
#include "features/messages/data/link_preview_service.h"
#include "features/messages/services/avatar_loader.h"
#include "platform/media_player.h"
#include "support/peer_addresses.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QSignalSpy>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Tests the rule on peer addresses from the inside out: bare IP addresses first, then whole URLs,
// then the real fetching paths, and last the reading of raw HTTP answers. For the fetching paths,
// a rig decides what a name resolves to and where a connection ends up. A path is then judged by
// what it returned, how often the name was looked up and which server saw a request. The backend,
// the rig's local server and the fetching code share one event loop, so results are awaited by
// driving the clock.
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
      // IPv4 carried inside IPv6: translated, NAT64 and 6to4 forms reach the address inside.
      {"::ffff:0:7f00:1", true},  {"::ffff:0:a00:5", true},    {"::ffff:0:808:808", false},
      {"64:ff9b::7f00:1", true},  {"64:ff9b::a9fe:a9fe", true}, {"64:ff9b::808:808", false},
      {"64:ff9b:1::808:808", true},
      {"2002:7f00:1::1", true},   {"2002:c0a8:114::1", true},  {"2002:808:808::1", false},
  };
  for (const auto& c : cases) {
    const QHostAddress address(QString::fromLatin1(c.address));
    // A literal that does not parse gives a null address, so a typing error in the table stops
    // here and is not taken for the policy's answer.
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
  // The API is let through by host and port together: loopback on the next port is refused.
  // Schemes other than http and https are refused even for a public address, and so is a URL
  // without a host.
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
      {"https://[::ffff:0:7f00:1]/a.jpg", false},
      {"https://[64:ff9b::7f00:1]/a.jpg", false},
      {"https://[2002:7f00:1::1]/a.jpg", false},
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
    // The outer optional tells whether the task finished, the inner value what it decided.
    ASSERT_TRUE(allowed) << c.url.toStdString();
    EXPECT_EQ(*allowed, c.allowed) << c.url.toStdString();
  }
}

// ---- fetching what a peer chose ----

namespace {

// A real PNG, because the picture paths are judged by a decoded image; other bytes would look just
// like a refusal.
QByteArray peerPng() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

}  // namespace

class PeerFetching : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    // Signed in on purpose: only with a session is there a token that could wrongly go along to a
    // peer's address.
    signIn();
    rig.emplace(backend);
  }
  template <typename T>
  std::optional<T> run(QCoro::Task<T> task) {
    ChatMediaTest::Background<T> running(std::move(task));
    EXPECT_TRUE(driveUntil(clock, [&] { return running.done(); }));
    return running.value();
  }

  // Optional because it is built from the backend, which is ready only after the base class has
  // been set up.
  std::optional<PeerAddresses::Rig> rig;
};

// Every path that fetches an address from someone else's record: the name
// is looked up once, only the address that lookup gave is connected to, and
// the user's own network is never reached.
TEST_F(PeerFetching, EveryPathFetchesOnlyWhatTheCheckLetThrough) {
  struct Path {
    const char* name;
    // Shaped for the path under test, with a body and content type it can use, so that a failed
    // fetch means a refusal.
    FakeReply answer;
    // True if the content arrived. Each path reports success in its own way, and this reduces them
    // to one answer.
    std::function<bool(const QString& link)> fetches;
  };
  const Path paths[] = {
      {"a link preview", FakeReply::raw(200, "<head><title>Outside</title></head>", "text/html"),
       [this](const QString& link) {
         // Three steps: the task finished, it found a preview, and the title is the one served.
         const auto preview = run(LinkPreviewService::instance().fetch(link));
         return preview && *preview && (*preview)->title == "Outside";
       }},
      {"an attachment", FakeReply::raw(200, "clip", "audio/ogg"),
       [this](const QString& link) { return downloaded(link).has_value(); }},
      {"a peer's picture", FakeReply::raw(200, peerPng(), "image/png"),
       [this](const QString& link) {
         // A load that did not finish is counted as a null image, the same as a refused one.
         return !run(NetworkImage::load(link, link, NetworkImage::Source::peer)).value_or(QImage()).isNull();
       }},
      // A record from the backend that carries another user's choice: a
      // caller's picture in an offer, a blocked or shared-to user's, a product's.
      {"a picture a backend record names", FakeReply::raw(200, peerPng(), "image/png"),
       [this](const QString& link) { return !run(NetworkImage::load(link)).value_or(QImage()).isNull(); }},
      {"a picture's bytes", FakeReply::raw(200, "<svg/>", "image/svg+xml"),
       [this](const QString& link) {
         // The fetch returns an optional of its own; value_or folds an unfinished task into the
         // same empty result.
         return run(NetworkImage::fetch(link, NetworkImage::Source::backend)).value_or(std::nullopt).has_value();
       }},
      {"an inbox avatar", FakeReply::raw(200, peerPng(), "image/png"),
       [this](const QString& link) {
         AvatarLoader loader;
         (void)loader.picture(link);
         QSignalSpy ready(&loader, &AvatarLoader::pictureReady);
         // Refused at once or shown: either way within a few turns of the
         // loop. A refusal sends no signal; the load is over once the image
         // loader no longer has it on its way.
         driveUntil(clock, [&] {
           return !ready.isEmpty() || !AccountSession::current().get<NetworkImageMemory>().loading.contains(link);
         }, 3000);
         // Asking again reads the outcome: the first call above started the load, and a picture is
         // there now only if it succeeded.
         return !loader.picture(link).isNull();
       }},
  };
  // Runs on across both loops, so each combination has its own path (/peer/1.bin, /peer/2.bin and
  // so on) and sees none of the requests of another.
  int n = 0;
  for (const Path& path : paths) {
    for (const PeerAddresses::Case& c : PeerAddresses::cases(rig->lan.port())) {
      SCOPED_TRACE(std::string(path.name) + ": " + c.name);
      const QString at = QStringLiteral("/peer/%1.bin").arg(++n);
      // Names, routes and answers have to be in place before the link is fetched.
      rig->arrange(c, backend, at, path.answer);
      EXPECT_EQ(path.fetches(rig->link(at)), c.reached);
      // A second lookup could give another address than the one that was checked, so exactly one
      // is allowed, redirect or refusal included.
      EXPECT_EQ(rig->lookups(), 1) << "the name was looked up again, or not at all";
      EXPECT_TRUE(rig->lan.requests().isEmpty()) << "the user's network was reached";
      const auto sent = backend.requestsTo(at);
      // With a redirect the first request may rightly reach the backend before the next hop is
      // refused, so silence is demanded only without one.
      if (!c.reached && c.redirect.isEmpty()) {
        EXPECT_TRUE(sent.isEmpty()) << "a refused name is not connected to at all";
      }
      if (!sent.isEmpty()) {
        // The connection goes to the address already looked up, yet the header has to name the
        // host and port of the link, or a server with several sites would answer for the wrong
        // one.
        EXPECT_EQ(sent[0].header("Host"), "localhost:" + QByteArray::number(rig->lan.port())) << "the name is kept";
        EXPECT_FALSE(sent[0].hasHeader("Cookie"));
        EXPECT_FALSE(sent[0].hasHeader("Authorization"));
      }
    }
  }
}

// The player is handed files only: an address, even a public one, is
// failed without the player's own network stack looking it up.
TEST_F(PeerFetching, ThePlayerOpensNoAddress) {
  // Takes away any factory set before, so that create() makes the regular player.
  MediaPlayer::setFactory({});
  const PeerAddresses::Case open = PeerAddresses::cases(rig->lan.port()).front();
  // The file would be served if anyone asked, so an empty request list at the end means that
  // nobody did.
  rig->arrange(open, backend, "/peer/played.ogg", FakeReply::raw(200, "OggS", "audio/ogg"));
  // One address is a peer's link, the other lies on the backend itself; both are refused alike.
  for (const QString& source : {rig->link("/peer/played.ogg"), backend.url("/peer/played.ogg").toString()}) {
    SCOPED_TRACE(source.toStdString());
    std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
    QSignalSpy failed(player.get(), &MediaPlayer::failed);
    player->play(QUrl(source));
    EXPECT_TRUE(driveUntil(clock, [&] { return !failed.isEmpty(); }, 3000));
    player->load(QUrl(source));
    // No events are handled between load() and this check, so the failure has to be signalled
    // within the call itself.
    EXPECT_EQ(failed.size(), 2);
    (void)driveUntil(clock, [] { return false; }, 200);
  }
  EXPECT_TRUE(backend.requestsTo("/peer/played.ogg").isEmpty());
  EXPECT_TRUE(rig->lan.requests().isEmpty());
}

namespace {

// A plain HTTP server that answers every request with the same bytes and
// then closes, as the case asks; keeps what it was sent.
class RawServer {
public:
  RawServer() {
    // Listens on loopback with a port chosen by the system; port() tells which.
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      // One signal may stand for several waiting connections, so all of them are taken.
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request can arrive in pieces, so it is gathered until the blank line that ends its
          // head.
          m_request += socket->readAll();
          if (!m_request.contains("\r\n\r\n") || m_answered) return;
          // Holds until reset(), so one answer is given per case and not per connection or per
          // piece that arrives.
          m_answered = true;
          socket->write(answer);
          // Data already written is still sent before the connection closes. When it is left open,
          // the client has to find the end of the body from the framing.
          if (closes) socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return m_server.serverPort(); }
  QByteArray request() const { return m_request; }
  // Needed before each case: an old request would mix with the new one, and a flag left set would
  // keep the server silent.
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
  // Copied out so that the route below holds a number and no reference to the server.
  const quint16 rawPort = server.port();
  // Sends each connection to the raw server whatever address was checked. The policy thus judges a
  // public address while the bytes stay on this computer.
  PeerFetch::setRoute([rawPort](const QHostAddress&, quint16) { return std::pair<QHostAddress, quint16>{QHostAddress::LocalHost, rawPort}; });
  rig->resolver.answers.insert("raw.example", {PeerAddresses::hostAddresses({"93.184.216.34"})});
  struct Case {
    const char* name;
    QByteArray answer;
    bool closes;
    std::optional<QByteArray> body;  // none: the fetch fails
  };
  // In the chunked row 5 and 6 bytes join to the 11 of "hello world"; the extension and the
  // trailer are dropped. The cut chunk announces A, ten bytes, and delivers four. Twenty bytes
  // exceed the cap of 16. Rows that succeed on an open connection prove that the end was found
  // without waiting for a close.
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
    // Two of these have to be held back: the cookie, and the value with a line break, which would
    // otherwise put a second header into the request.
    options.headers = {{"Accept", "*/*"}, {"Cookie", "x=1"}, {"X-Bad", "a\r\nInjected: 1"}};
    // Above the longest accepted body, 11 bytes, and below the 20 of the last row.
    options.maxBodyBytes = 16;
    options.idleLimit = Millis(2000);
    ChatMediaTest::Background<PeerAnswer> fetch(PeerFetch::get(QUrl("http://raw.example/x?q=1"), std::move(options)));
    ASSERT_TRUE(driveUntil(clock, [&] { return fetch.done(); }, kDriveLimitMs, Millis(50)));
    // Failure is an empty result, so it is told apart from an answer with an empty body.
    EXPECT_EQ(fetch.value().has_value(), c.body.has_value());
    if (c.body && fetch.value()) {
      EXPECT_EQ(fetch.value()->body, *c.body);
    }
    const QByteArray sent = server.request();
    // Checked for failing answers too, as the request goes out before the answer is known. Host
    // has no port because 80 is the default for http.
    EXPECT_TRUE(sent.startsWith("GET /x?q=1 HTTP/1.1\r\nHost: raw.example\r\n")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("\r\nConnection: close\r\n"));
    EXPECT_FALSE(sent.contains("Injected")) << "a header holding a line break is not sent";
    EXPECT_FALSE(sent.contains("Cookie")) << "a stranger gets no cookie";
  }
}
