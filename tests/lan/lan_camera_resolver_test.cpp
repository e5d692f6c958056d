// The LAN camera path per mode, camera type and address, and its signed
// stream header.

#include "lan_world.h"

#include "support/test_ca.h"

#include "core/services/lan/lan_camera_resolver.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <memory>

// Checks which LAN address, protocol and signature a camera gets, and that a pinned stream is
// opened only to the certificate it names. Table rows are turned into camera records and passed to
// resolve(); the resulting target decides whether streamHeaders() signs and whether openStream()
// connects. A small TLS server on loopback keeps the bytes it receives, so a test can prove that a
// refused connection never carried the signed header. The stream test changes the process-wide TLS
// defaults and puts them back for each row.
class LanCameraResolverTest : public LanWorld {};

namespace {

// The fields of a camera record the resolver reads, in a table's order.
struct Cam {
  QString id;
  QString type;
  std::optional<QString> localIP;
  std::optional<QString> ip;
  std::optional<QString> streamType;
  std::optional<QString> certSha256;
  std::optional<QString> hostDeviceId;
  // Lets a row written as a plain list of values go straight to resolve(). Fields of the record
  // that are not set here keep their defaults.
  operator CameraItem() const {
    CameraItem c;
    c.id = id;
    c.type = type;
    c.localIP = localIP;
    c.ip = ip;
    c.streamType = streamType;
    c.certSha256 = certSha256;
    c.hostDeviceId = hostDeviceId;
    return c;
  }
};

// A camera's stream over TLS with the test authority's server certificate;
// keeps what reached it and answers with one frame.
class TlsStreamServer : public QTcpServer {
public:
  // Grows across connections until a test clears it.
  QByteArray received;

protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    // If the descriptor cannot be taken over, the socket stays with its parent, the server, which
    // deletes it later.
    if (!socket->setSocketDescriptor(descriptor)) return;
    // The certificate and key must be in place before encryption starts below, because the
    // handshake presents them.
    socket->setLocalCertificate(TestCa::instance().serverCertificate());
    socket->setPrivateKey(TestCa::instance().serverKey());
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
      // A request may arrive in pieces, so the bytes are collected and the answer waits for the
      // blank line that ends the headers. The answer's length of 5 is that of "frame".
      received += socket->readAll();
      if (received.contains("\r\n\r\n"))
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5\r\n\r\nframe");
    });
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->ignoreSslErrors(); });
    socket->startServerEncryption();
  }
};

// The pin is the SHA-256 of the certificate's DER bytes, written as 64 lowercase hex digits.
QString pinOf(const QSslCertificate& cert) {
  return QString::fromLatin1(QCryptographicHash::hash(cert.toDer(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

// The pin is checked on the stream's own connection: a camera that shows
// another certificate never sees the signed request, whether or not a trusted
// authority signed that certificate.
TEST_F(LanCameraResolverTest, OpensAPinnedStreamOnlyOverAConnectionThatShowsThePin) {
  TlsStreamServer camera;
  // No port is given, so the system picks a free one; the URL below is built after this call
  // because it needs that number.
  ASSERT_TRUE(camera.listen(QHostAddress::LocalHost));
  const QString url = QStringLiteral("https://127.0.0.1:%1/stream").arg(camera.serverPort());
  const QString right = pinOf(TestCa::instance().serverCertificate());
  // A well-formed pin of a real certificate, but the authority's and not the server's. The pin
  // must match the certificate that is shown, and one belonging to its issuer does not do.
  const QString wrong = pinOf(TestCa::instance().caCertificate());
  const LanCameraResolver::Headers headers{{"X-Halvix-Auth", "kid:1:AAAAAAAAAAAA:mac"}};
  // The default configuration is shared by the whole process. It is kept here so that trust in the
  // test authority can be taken back after each request.
  const QSslConfiguration system = QSslConfiguration::defaultConfiguration();

  struct Case {
    const char* what;
    QString pin;
    bool trustTheAuthority;
    bool plays;
  };
  // The four rows combine a right or wrong pin with a trusted or unknown authority. The outcome
  // follows the pin alone: trust does not rescue a wrong pin, and a right pin does not need it.
  const QList<Case> cases = {
      {"the pinned certificate", right, false, true},
      {"another certificate", wrong, false, false},
      {"another certificate of a trusted authority", wrong, true, false},
      {"the pinned certificate of a trusted authority", right, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera.received.clear();
    QSslConfiguration tls = system;
    if (c.trustTheAuthority) tls.addCaCertificate(TestCa::instance().caCertificate());
    // Must come before the stream is opened, because new requests take their TLS settings from the
    // default.
    QSslConfiguration::setDefaultConfiguration(tls);
    LanCameraTarget target;
    target.transport = LanCameraTransport::httpMjpeg;
    target.url = url;
    target.isSigned = true;
    target.certSha256 = c.pin;
    // A new manager for each row, so no connection opened under an earlier row's pin or trust can
    // be reused.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(LanCameraResolver::instance().openStream(network, target, headers));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    QSslConfiguration::setDefaultConfiguration(system);
    if (c.plays) {
      // The server sends its frame only after a complete request, so a played stream also shows
      // that the signed header went through the pinned connection.
      EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
      EXPECT_EQ(reply->readAll(), "frame");
      EXPECT_TRUE(camera.received.contains("X-Halvix-Auth: kid:1:AAAAAAAAAAAA:mac"));
    } else {
      EXPECT_NE(reply->error(), QNetworkReply::NoError);
      // An error alone would not be enough: the header must not have reached the server before the
      // connection was refused.
      EXPECT_FALSE(camera.received.contains("X-Halvix-Auth")) << camera.received.toStdString();
    }
  }

  // A pinned target over plain HTTP, or a target of another transport, is not opened.
  LanCameraTarget plain;
  // Plain HTTP shows no certificate, so the pin could not be checked. The result is a null reply
  // and not an unpinned stream.
  plain.transport = LanCameraTransport::httpMjpeg;
  plain.url = QStringLiteral("http://127.0.0.1:%1/stream").arg(camera.serverPort());
  plain.certSha256 = right;
  QNetworkAccessManager network;
  EXPECT_EQ(LanCameraResolver::instance().openStream(network, plain, headers), nullptr);
  LanCameraTarget rtsp = LanCameraResolver::instance().resolve(Cam{"c", "ip", "192.168.1.60", {}, {}, {}, {}},
                                                               ConnMode::localOnly);
  EXPECT_EQ(LanCameraResolver::instance().openStream(network, rtsp, headers), nullptr);
}

TEST_F(LanCameraResolverTest, ResolvesATargetPerModeTypeAndAddress) {
  struct Case {
    const char* what;
    ConnMode mode;
    Cam camera;
    LanCameraTransport transport;
    std::optional<QString> url;
    bool isSigned;
    QString label;
  };
  const QList<Case> cases = {
      {"online", ConnMode::online, {"c", "iot", "192.168.1.50", {}, {}, {}, {}}, LanCameraTransport::none, {}, false,
       "cloud preferred (not localOnly)"},
      {"offline", ConnMode::offline, {"c", "ip", "192.168.1.50", {}, {}, {}, {}}, LanCameraTransport::none, {}, false,
       "cloud preferred (not localOnly)"},
      {"hardware on its address", ConnMode::localOnly, {"c", "iot", "", "192.168.1.50", {}, {}, {}},
       LanCameraTransport::httpMjpeg, "http://192.168.1.50/stream", true,
       "Halvix hardware camera on LAN (192.168.1.50)"},
      {"hardware prefers its LAN address", ConnMode::localOnly, {"c", "iot", " 10.0.0.7 ", "192.168.1.50", {}, {}, {}},
       LanCameraTransport::httpMjpeg, "http://10.0.0.7/stream", true, "Halvix hardware camera on LAN (10.0.0.7)"},
      {"hardware with a public LAN address", ConnMode::localOnly, {"c", "iot", "8.8.8.8", "172.16.0.9", {}, {}, {}},
       LanCameraTransport::httpMjpeg, "http://172.16.0.9/stream", true, "Halvix hardware camera on LAN (172.16.0.9)"},
      {"hardware only public", ConnMode::localOnly, {"c", "iot", {}, "203.0.113.5", {}, {}, {}},
       LanCameraTransport::none, {}, false, "no local path"},
      {"pinned hardware", ConnMode::localOnly, {"c", "iot", "192.168.1.50", {}, {}, " ab12 ", {}},
       LanCameraTransport::httpMjpeg, "https://192.168.1.50/stream", true,
       "Halvix hardware camera on LAN (192.168.1.50) [cert-pinned]"},
      {"a pin of spaces", ConnMode::localOnly, {"c", "iot", "192.168.1.50", {}, {}, "   ", {}},
       LanCameraTransport::httpMjpeg, "http://192.168.1.50/stream", true,
       "Halvix hardware camera on LAN (192.168.1.50)"},
      {"ip camera", ConnMode::localOnly, {"c", "ip", "192.168.1.60", {}, {}, {}, {}}, LanCameraTransport::rtsp,
       "rtsp://192.168.1.60:554/", false, "IP camera RTSP on LAN (192.168.1.60)"},
      {"RTSP stream type", ConnMode::localOnly, {"c", "other", "192.168.1.61", {}, "RTSP", {}, {}},
       LanCameraTransport::rtsp, "rtsp://192.168.1.61:554/", false, "IP camera RTSP on LAN (192.168.1.61)"},
      {"hosted camera", ConnMode::localOnly, {"c", "local", "192.168.1.62", {}, {}, {}, "hub-1"},
       LanCameraTransport::none, {}, false, "no local path"},
      {"ip camera, public", ConnMode::localOnly, {"c", "ip", "cam.example.com", {}, {}, {}, {}},
       LanCameraTransport::none, {}, false, "no local path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LanCameraTarget target = LanCameraResolver::instance().resolve(c.camera, c.mode);
    EXPECT_EQ(target.transport, c.transport);
    EXPECT_EQ(target.url, c.url);
    EXPECT_EQ(target.isSigned, c.isSigned);
    EXPECT_EQ(target.label, c.label);
  }
  const LanCameraTarget pinned =
      LanCameraResolver::instance().resolve(Cam{"c", "iot", "192.168.1.50", {}, {}, " ab12 ", {}}, ConnMode::localOnly);
  // The pin is stored without the surrounding spaces.
  EXPECT_EQ(pinned.certSha256, "ab12");
  // The probe address is the root of the same host and exists only for a pinned target.
  EXPECT_EQ(pinned.httpsTrustProbe(), "https://192.168.1.50/");
  const LanCameraTarget spaces =
      LanCameraResolver::instance().resolve(Cam{"c", "iot", "192.168.1.50", {}, {}, "  ", {}}, ConnMode::localOnly);
  // A pin of nothing but spaces counts as no pin, which agrees with the plain http URL in the
  // table.
  EXPECT_FALSE(spaces.hasCert());
  EXPECT_EQ(spaces.httpsTrustProbe(), std::nullopt);
}

TEST_F(LanCameraResolverTest, SignsTheStreamPathOnlyForSignedTargetsWithACredential) {
  const LanCameraTarget hardware =
      LanCameraResolver::instance().resolve(Cam{"c", "iot", "192.168.1.50", {}, {}, {}, {}}, ConnMode::localOnly);
  const LanCameraTarget rtsp =
      LanCameraResolver::instance().resolve(Cam{"c", "ip", "192.168.1.60", {}, {}, {}, {}}, ConnMode::localOnly);
  // Without a credential the result is an empty list and not an error.
  EXPECT_TRUE(runTask(LanCameraResolver::instance().streamHeaders(hardware))->isEmpty());  // no credential yet

  storeCredential("u1", lanTestKeyId, lanTestKey);
  // The same target now gets its header, so the credential is looked up at the time of the call
  // and is not part of the target.
  const auto headers = *runTask(LanCameraResolver::instance().streamHeaders(hardware));
  ASSERT_EQ(headers.size(), 1);
  EXPECT_EQ(headers[0].first, "X-Halvix-Auth");
  // The signature covers an empty body, the method GET and the path alone, without scheme or host.
  EXPECT_TRUE(LanAuth::verify(QString(), QString::fromUtf8(headers[0].second), "GET", "/stream", lanTestKey,
                              lanTestKeyId));
  // The credential is present by now, so the empty list comes from the target not being marked as
  // signed.
  EXPECT_TRUE(runTask(LanCameraResolver::instance().streamHeaders(rtsp))->isEmpty());
}

TEST_F(LanCameraResolverTest, MatchesACertificateAgainstItsPin) {
  const QSslCertificate cert = TestCa::instance().serverCertificate();
  ASSERT_FALSE(cert.isNull());
  const QByteArray hex = QCryptographicHash::hash(cert.toDer(), QCryptographicHash::Sha256).toHex();
  QByteArray colons;
  // Builds the common notation of uppercase pairs with colons: "ab12" would become "AB:12". The
  // first pair gets no colon in front.
  for (int i = 0; i < hex.size(); i += 2) colons += (i ? ":" : "") + hex.mid(i, 2).toUpper();
  EXPECT_TRUE(LanCameraResolver::certificateMatchesPin(cert, QString::fromLatin1(hex)));
  // Letter case and colons do not matter in a pin.
  EXPECT_TRUE(LanCameraResolver::certificateMatchesPin(cert, QString::fromLatin1(colons)));
  // The test authority's certificate is made afresh on each machine, so change the last digit to one it is not.
  const QByteArray otherLast = hex.endsWith('0') ? QByteArray("1") : QByteArray("0");
  // The first 63 digits are right and only the last differs, so a comparison of just the beginning
  // would be caught.
  EXPECT_FALSE(LanCameraResolver::certificateMatchesPin(cert, QString::fromLatin1(hex.left(63) + otherLast)));
  // An empty pin matches no certificate; it does not mean that every certificate is accepted.
  EXPECT_FALSE(LanCameraResolver::certificateMatchesPin(cert, QString()));
}
