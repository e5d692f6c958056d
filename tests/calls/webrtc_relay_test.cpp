// Media through a TURN relay only: coturn on loopback with a shared secret,
// the time-limited username and HMAC credential the backend would hand out,
// both copies told to gather relay candidates only. GStreamer's most verbose
// debug output is on, and the credential must reach none of it.

#include "call_peer_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QUrl>

#include <memory>

namespace {

quint16 freeUdpPort() {
  QUdpSocket socket;
  if (!socket.bind(QHostAddress::LocalHost, 0)) return 0;
  return socket.localPort();
}

// coturn started for one test and stopped with it.
class TurnServer {
public:
  bool start(const QString& secret) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
    if (program.isEmpty() || !m_dir.isValid()) return false;
    m_port = freeUdpPort();
    const quint16 relayLow = freeUdpPort();
    if (!m_port || !relayLow) return false;
    m_process.setProgram(program);
    m_process.setArguments({QStringLiteral("-n"), QStringLiteral("--listening-ip=127.0.0.1"),
                            QStringLiteral("--relay-ip=127.0.0.1"), QStringLiteral("--listening-port=%1").arg(m_port),
                            QStringLiteral("--min-port=%1").arg(relayLow), QStringLiteral("--max-port=%1").arg(relayLow + 40),
                            QStringLiteral("--use-auth-secret"), QStringLiteral("--static-auth-secret=") + secret,
                            QStringLiteral("--realm=halvix.test"), QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"),
                            QStringLiteral("--allow-loopback-peers"), QStringLiteral("--no-cli"),
                            QStringLiteral("--pidfile=") + m_dir.filePath(QStringLiteral("turn.pid")),
                            QStringLiteral("--userdb=") + m_dir.filePath(QStringLiteral("turndb")),
                            QStringLiteral("--log-file=stdout"), QStringLiteral("--simple-log")});
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(3000)) return false;
    // Listening once it answers a STUN binding request.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    const QByteArray binding = QByteArray::fromHex("000100002112a442") + QByteArray("halvix-probe", 12);
    return QTest::qWaitFor([&] {
      m_log += m_process.readAll();
      if (probe.hasPendingDatagrams()) return probe.receiveDatagram().data().startsWith("\x01\x01");
      probe.writeDatagram(binding, QHostAddress::LocalHost, m_port);
      return false;
    }, 5000);
  }
  ~TurnServer() {
    m_process.kill();
    m_process.waitForFinished(3000);
  }
  quint16 port() const { return m_port; }
  QByteArray log() {
    m_log += m_process.readAll();
    return m_log;
  }

private:
  QTemporaryDir m_dir;
  QProcess m_process;
  QByteArray m_log;
  quint16 m_port = 0;
};

struct RelayCredential {
  QString username;
  QString credential;
};

// The relay's REST form: "<expiry>:<user>" and Base64(HMAC-SHA1(secret, username)).
// Expiries are tried until the credential holds "/" (it always ends in "=").
RelayCredential credentialFor(const QString& secret) {
  qint64 expiry = QDateTime::currentSecsSinceEpoch() + 3600;
  for (;; ++expiry) {
    const QString username = QStringLiteral("%1:u1@halvix.test").arg(expiry);
    const QString credential = QString::fromLatin1(
        QMessageAuthenticationCode::hash(username.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha1).toBase64());
    if (credential.contains(QLatin1Char('/')) && credential.contains(QLatin1Char('='))) return {username, credential};
  }
}

TEST(WebRtcRelay, MediaFlowsOnlyThroughTheRelayAndItsCredentialReachesNoLog) {
  const QString secret = QString::number(QRandomGenerator::system()->generate64(), 36);
  TurnServer turn;
  if (!turn.start(secret)) GTEST_SKIP() << "no TURN server here: " << turn.log().constData();
  const RelayCredential relay = credentialFor(secret);
  const QJsonArray servers{QJsonObject{
      {"urls", QJsonArray{QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(turn.port())}},
      {"username", relay.username},
      {"credential", relay.credential}}};
  const QStringList relayOnly{QStringLiteral("--relay"), QStringLiteral("--ice-servers"),
                              QString::fromUtf8(QJsonDocument(servers).toJson(QJsonDocument::Compact))};
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("GST_DEBUG"), QStringLiteral("*:9"));
  environment.insert(QStringLiteral("GST_DEBUG_NO_COLOR"), QStringLiteral("1"));
  const auto args = [&](const char* mic, const char* camera) {
    return QStringList{QStringLiteral("--mic"), QString::fromLatin1(mic), QStringLiteral("--camera"),
                       QString::fromLatin1(camera), QStringLiteral("--address"), QStringLiteral("127.0.0.1")} +
           relayOnly;
  };
  CallPeerProcess a(args("tone-440", "red"), environment);
  CallPeerProcess b(args("tone-880", "green"), environment);
  link(a, b);
  a.send({{"cmd", "offer"}});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return a.connection() == QLatin1String("connected") && b.connection() == QLatin1String("connected"); },
      20000))
      << turn.log().right(2000).constData();
  const qint64 before = b.lastStats().value(QStringLiteral("rtp")).toArray().at(0).toInteger();
  // The most verbose debug output slows both sides down a lot, so give them time.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return b.lastStats().value(QStringLiteral("rtp")).toArray().at(0).toInteger() > before + 20; }, 15000))
      << b.lastStats().value(QStringLiteral("rtp")).toArray().at(0).toInteger() << " audio packets, "
      << a.standardError().size() << " bytes of A's debug output";

  for (const CallPeerProcess* node : {&a, &b}) {
    const auto candidates = node->events(QStringLiteral("candidate"));
    EXPECT_FALSE(candidates.isEmpty());
    for (const auto& c : candidates)
      EXPECT_TRUE(c.value(QStringLiteral("candidate")).toString().contains(QLatin1String(" typ relay")))
          << c.value(QStringLiteral("candidate")).toString().toStdString();
  }

  a.send({{"cmd", "quit"}});
  b.send({{"cmd", "quit"}});
  QTest::qWait(300);
  const QByteArray encoded = QUrl::toPercentEncoding(relay.credential);
  for (const CallPeerProcess* node : {&a, &b}) {
    const QByteArray everything = node->standardOutput() + node->standardError();
    EXPECT_GT(everything.size(), 100000);  // the debug output did run
    EXPECT_FALSE(everything.contains(relay.credential.toUtf8()));
    EXPECT_FALSE(everything.contains(encoded)) << "percent-encoded credential in the output";
  }
}

}  // namespace
