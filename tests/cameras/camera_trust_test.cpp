// Stream trust against TLS servers on 127.0.0.1 (the test authority's
// certificate and a self-signed one) and a plain HTTP server, and the
// connect watchdog on the fake clock.

#include "support/test_ca.h"
#include "support/test_world.h"

#include "features/cameras/data/camera_stream_trust.h"
#include "features/cameras/presentation/camera_connect_watchdog.h"

#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

// A certificate signed by its own key, so the test authority does not vouch for it and a pin is
// what can make it acceptable.
struct SelfSigned {
  QSslCertificate cert;
  QSslKey key;
};

// Built by the openssl command on the first call and reused for the rest of the process, since the
// pins computed from it must match the certificate the server presents.
const SelfSigned& selfSigned() {
  static const SelfSigned made = [] {
    static QTemporaryDir dir;
    QProcess openssl;
    // The subject alternative name carries the address the probe connects to. A refusal then comes
    // from the unknown issuer or the pin, not from a host name mismatch.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("k.pem"), "-out",
                              dir.filePath("c.pem")});
    openssl.waitForFinished(60000);
    SelfSigned s;
    // An empty list yields a null certificate instead of an out-of-range access; the probe test
    // asserts on that before it starts a server.
    s.cert = QSslCertificate::fromPath(dir.filePath("c.pem")).value(0);
    QFile keyFile(dir.filePath("k.pem"));
    keyFile.open(QIODevice::ReadOnly);
    s.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    return s;
  }();
  return made;
}

// Answers every request with a small 200, or never when `silent`.
class TrustServer {
public:
  // Each constructor starts one of the two listeners and leaves the other idle, and url() tells
  // them apart by which one listens.
  TrustServer(const QSslCertificate& cert, const QSslKey& key, bool silent) : m_silent(silent) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert);
    tls.setPrivateKey(key);
    m_tls.setSslConfiguration(tls);
    // For a TLS server this signal comes after the handshake, so a client that rejects the
    // certificate never reaches serve(). The loop drains the queue because one signal may stand
    // for several waiting sockets.
    QObject::connect(&m_tls, &QSslServer::pendingConnectionAvailable, &m_tls, [this] {
      while (QTcpSocket* s = m_tls.nextPendingConnection()) serve(s);
    });
    // Port 0 lets the system pick a free port, so several servers can run side by side in one
    // test.
    m_tls.listen(QHostAddress::LocalHost, 0);
  }
  explicit TrustServer(bool silent) : m_silent(silent) {
    QObject::connect(&m_plain, &QTcpServer::newConnection, &m_plain, [this] {
      while (QTcpSocket* s = m_plain.nextPendingConnection()) serve(s);
    });
    m_plain.listen(QHostAddress::LocalHost, 0);
  }
  QUrl url(const QString& scheme) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(m_tls.isListening() ? m_tls.serverPort()
                                                                                          : m_plain.serverPort()));
  }
  // Counts reads that brought request data, not connections: a handshake that breaks off leaves it
  // unchanged, and a short request arriving in one piece adds one.
  int served = 0;

private:
  void serve(QTcpSocket* s) {
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
      s->readAll();
      ++served;
      if (!m_silent) s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    // The server's sockets are released when the peer closes; a silent server's socket therefore
    // stays open until the client gives up.
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
  bool m_silent;
  QSslServer m_tls;
  QTcpServer m_plain;
};

// Produces a differently written form of the digest, for example "ab12" becomes "AB: 12", so that
// a test using it also exercises the normalisation of pins.
QString pinOf(const QSslCertificate& cert) {
  // Upper case with colons between the byte pairs, as pins are often written.
  const QString hex = CameraStreamTrust::fingerprintSha256(cert).toUpper();
  QStringList pairs;
  for (int i = 0; i < hex.size(); i += 2) pairs << hex.mid(i, 2);
  return pairs.join(": ");
}

}  // namespace

TEST(CameraTrust, FingerprintsAndVerdicts) {
  const QString digest = CameraStreamTrust::fingerprintSha256(TestCa::instance().serverCertificate());
  // SHA-256 gives 32 bytes, written as two hex digits each.
  EXPECT_EQ(digest.size(), 64);
  EXPECT_EQ(CameraStreamTrust::normalizeFingerprint(pinOf(TestCa::instance().serverCertificate())), digest);
  EXPECT_EQ(CameraStreamTrust::normalizeFingerprint(std::nullopt), "");
  // None of these characters is a hex digit, so nothing remains after normalising.
  EXPECT_EQ(CameraStreamTrust::normalizeFingerprint("xyz-!"), "");
  struct Case {
    std::optional<QString> pin, presented;
    CameraTrustDecision decision;
  };
  // A pin that normalises to nothing, such as "zz::", counts as no pin at all. Without a pin the
  // verdict is negative even when a digest is presented: evaluate() knows nothing of authorities,
  // and that acceptance is added by the probe.
  const std::vector<Case> cases = {
      {pinOf(TestCa::instance().serverCertificate()), digest, {true, "pin-match"}},
      {digest, "00" + digest.mid(2), {false, "pin-mismatch"}},
      {digest, "", {false, "pin-set-but-no-cert"}},
      {digest, std::nullopt, {false, "pin-set-but-no-cert"}},
      {"", digest, {false, "untrusted-no-pin"}},
      {"zz::", digest, {false, "untrusted-no-pin"}},
      {std::nullopt, std::nullopt, {false, "untrusted-no-pin"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CameraStreamTrust::evaluate(c.pin, c.presented), c.decision) << c.pin.value_or("none").toStdString();
}

class CameraProbe : public TestWorld {};

TEST_F(CameraProbe, OnlyThePinnedCertificateOrAValidatedOneWithoutAPinPasses) {
  // The pin takes the place of the authority check in both directions: it admits a self-signed
  // certificate, and it refuses an authority-signed one whose digest differs.
  const SelfSigned& own = selfSigned();
  ASSERT_FALSE(own.cert.isNull());
  TrustServer pinnedCamera(own.cert, own.key, false);
  TrustServer caSigned(TestCa::instance().serverCertificate(), TestCa::instance().serverKey(), false);
  TrustServer plain(false);
  struct Case {
    const char* name;
    QUrl url;
    QString pin;
    CameraTrustDecision decision;
  };
  const std::vector<Case> cases = {
      {"self-signed, pinned", pinnedCamera.url("https"), pinOf(own.cert), {true, "connected-pin-ok"}},
      {"self-signed, other pin", pinnedCamera.url("https"), pinOf(TestCa::instance().serverCertificate()),
       {false, "probe-failed"}},
      {"self-signed, no pin", pinnedCamera.url("https"), "", {false, "probe-failed"}},
      {"authority-signed, other pin", caSigned.url("https"), pinOf(own.cert), {false, "probe-failed"}},
      {"authority-signed, no pin", caSigned.url("https"), "", {true, "connected-ca-trusted"}},
      {"plain http, no pin", plain.url("http"), "", {true, "connected-no-cert"}},
      {"plain http, pinned", plain.url("http"), pinOf(own.cert), {false, "pin-set-but-no-cert"}},
  };
  // The servers are shared by the cases and their counters add up, so the totals are checked after
  // the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = runTask(CameraStreamTrust::probeHttps(c.url, c.pin), Millis(20000));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.decision) << got->reason.toStdString();
  }
  // Two cases target this server. The one with the other pin stops in the handshake and the one
  // without a pin sends its request, which makes one.
  EXPECT_EQ(caSigned.served, 1) << "a refused certificate ends the handshake before the request";
  EXPECT_EQ(plain.served, 1) << "a pinned probe of plain http never connects";
}

TEST_F(CameraProbe, AServerThatNeverAnswersFailsAfterTheLimit) {
  // An authority-signed certificate without a pin passes the trust check, so the missing answer is
  // what remains to fail the probe.
  TrustServer silent(TestCa::instance().serverCertificate(), TestCa::instance().serverKey(), true);
  QElapsedTimer took;
  took.start();
  const auto got = runTask(CameraStreamTrust::probeHttps(silent.url("https"), "", Millis(300)), Millis(10000));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (CameraTrustDecision{false, "probe-failed"}));
  // Proves that the request did get through the handshake and the failure came from waiting for
  // the reply.
  EXPECT_EQ(silent.served, 1);
  // Real time, with a wide margin over the 300 ms limit so that a slow machine does not fail the
  // test.
  EXPECT_LT(took.elapsed(), 5000);
}

class CameraWatchdog : public TestWorld {};

TEST_F(CameraWatchdog, RearmingRestartsTheTimeAndOnlyAPendingAttemptFires) {
  CameraConnectWatchdog dog(Millis(30000));
  int fired = 0;
  bool pending = true;
  // The first function is asked when the time runs out, not when arming, so it captures the flag
  // by reference.
  dog.arm([&] { return pending; }, [&] { ++fired; });
  clock.advance(Millis(20000));
  dog.arm([&] { return pending; }, [&] { ++fired; });
  clock.advance(Millis(20000));
  EXPECT_EQ(fired, 0) << "the second arm restarted the full time";
  // The second arm came at 20 s and is due at 50 s. The clock stood at 40 s, past the first arm's
  // 30 s, and now reaches 50 s.
  clock.advance(Millis(10000));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(dog.isArmed());
  dog.cancel();  // nothing armed: nothing happens

  pending = false;
  dog.arm([&] { return pending; }, [&] { ++fired; });
  clock.advance(Millis(30000));
  EXPECT_EQ(fired, 1) << "an attempt that is no longer pending does not fire";

  pending = true;
  dog.arm([&] { return pending; }, [&] { ++fired; });
  dog.cancel();
  // Twice the limit, so a timer that survived cancel() would have fired by now.
  clock.advance(Millis(60000));
  EXPECT_EQ(fired, 1);
}
