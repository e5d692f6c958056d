// Media through a TURN relay only: coturn on loopback with a shared secret,
// the time-limited username and HMAC credential the backend hands out on
// "/Call/ice-config" to two signed-in copies, both told to gather relay
// candidates only. GStreamer's and GLib's most verbose
// debug output is on, and the credential must reach none of it.

#include "calls_fixture.h"

#include "call_peer_process.h"
#include "support/fake_call_hub.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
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

// Every file under `dir` whose bytes hold `needle`.
QStringList filesHolding(const QString& dir, const QByteArray& needle) {
  QStringList out;
  QDirIterator files(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) out << file.fileName();
  }
  return out;
}

class WebRtcRelay : public CallsFixture {
protected:
  FakeCallHub calls{backend};
};

TEST_F(WebRtcRelay, MediaFlowsOnlyThroughTheRelayAndItsCredentialReachesNoLog) {
  const QString secret = QString::number(QRandomGenerator::system()->generate64(), 36);
  TurnServer turn;
  if (!turn.start(secret)) GTEST_SKIP() << "no TURN server here: " << turn.log().constData();
  const RelayCredential relay = credentialFor(secret);
  // The backend hands the relay out as it would to a call.
  calls.serveIceConfig(QJsonObject{
      {"iceServers", QJsonArray{QJsonObject{{"urls", QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(turn.port())},
                                            {"username", relay.username},
                                            {"credential", relay.credential}}}},
      {"credentialTtlSeconds", 3600}});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("GST_DEBUG"), QStringLiteral("*:9"));
  environment.insert(QStringLiteral("GST_DEBUG_NO_COLOR"), QStringLiteral("1"));
  // GLib's debug messages too, libnice's among them.
  environment.insert(QStringLiteral("G_MESSAGES_DEBUG"), QStringLiteral("all"));
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid() && QDir(data.path()).mkpath("u1") && QDir(data.path()).mkpath("u2"));
  const auto args = [&](const char* mic, const char* camera, const QString& user, const QString& peer) {
    return QStringList{QStringLiteral("--mic"), QString::fromLatin1(mic), QStringLiteral("--camera"),
                       QString::fromLatin1(camera), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("--relay"), QStringLiteral("--backend-ice"), QStringLiteral("--hub-user"), user,
                       QStringLiteral("--token"), FakeCallHub::jwtFor(user), QStringLiteral("--peer"), peer,
                       QStringLiteral("--data"), data.filePath(user)};
  };
  CallPeerProcess a(args("tone-440", "red", "u1", "u2"), environment);
  CallPeerProcess b(args("tone-880", "green", "u2", "u1"), environment);
  const auto hubUp = [](const CallPeerProcess& node) {
    const auto events = node.events(QStringLiteral("hub"));
    return !events.isEmpty() && events.first().value(QStringLiteral("connected")).toBool();
  };
  ASSERT_TRUE(waitFor([&] { return hubUp(a) && hubUp(b); }, 30000))
      << a.standardOutput().right(2000).constData();
  for (const CallPeerProcess* node : {&a, &b})
    EXPECT_EQ(node->events(QStringLiteral("ice")).value(0).value(QStringLiteral("servers")).toInt(), 1);
  a.send({{"cmd", "offer"}});
  ASSERT_TRUE(waitFor(
      [&] { return a.connection() == QLatin1String("connected") && b.connection() == QLatin1String("connected"); },
      30000))
      << turn.log().right(2000).constData();
  const qint64 before = b.lastStats().value(QStringLiteral("rtp")).toArray().at(0).toInteger();
  // The most verbose debug output slows both sides down a lot, so give them time.
  ASSERT_TRUE(waitFor(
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
  ASSERT_TRUE(waitFor([&] { return !a.running() && !b.running(); }, 10000));
  const QByteArray encoded = QUrl::toPercentEncoding(relay.credential);
  for (const CallPeerProcess* node : {&a, &b}) {
    const QByteArray everything = node->standardOutput() + node->standardError();
    EXPECT_GT(everything.size(), 100000);  // the debug output did run
    EXPECT_FALSE(everything.contains(relay.credential.toUtf8()));
    EXPECT_FALSE(everything.contains(encoded)) << "percent-encoded credential in the output";
  }
  // Nothing the copies kept (preferences, diagnostic records and their
  // buffer) nor sent to the backend holds it either.
  for (const QByteArray& form : {relay.credential.toUtf8(), encoded}) {
    EXPECT_EQ(filesHolding(data.path(), form), QStringList());
    for (const RecordedRequest& request : backend.requests())
      EXPECT_FALSE(request.body.contains(form) || request.query.toString().toUtf8().contains(form)) << request.path.toStdString();
  }
}

}  // namespace
