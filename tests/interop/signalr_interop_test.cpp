/*
 * Runs the JavaScript SignalR client in a Node process against FakeHub and checks both ends of the
 * conversation. interopInstall prepares a work folder with the script and its npm package, then
 * NodeClient starts the script there and gathers its standard output line by line. The test
 * follows those lines in order with waitFor, and in between makes the hub send an event and drop
 * its connections. The waits keep the Qt event loop running, which the output handler depends on.
 */
#include "support/fake_backend.h"
#include "support/fake_hub.h"
#include "support/test_ca.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest/QTest>

namespace {

// An unreadable file and an empty one give the same answer, an empty array.
QByteArray interopRead(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty or unreadable source counts as a failure. A target that already holds the same bytes is
// left untouched.
bool interopCopy(const QString& from, const QString& to) {
  const QByteArray bytes = interopRead(from);
  if (bytes.isEmpty()) return false;
  if (interopRead(to) == bytes) return true;
  QFile out(to);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

// The client installed in the work folder; npm runs only when the package
// list changed since the last install.
QString interopInstall(const QString& npm, const QString& dir) {
  const QString source = QStringLiteral(HALVIX_INTEROP_SOURCE_DIR);
  if (!QDir().mkpath(dir)) return QStringLiteral("cannot make ") + dir;
  if (!interopCopy(source + "/hub_client.js", dir + "/hub_client.js")) return QStringLiteral("cannot copy the client script");
  const QByteArray wanted = interopRead(source + "/package.json");
  const QString stamp = dir + "/installed-package.json";
  // Both conditions are needed: the stamp tells which package list was installed, the file under
  // node_modules that the package is still there.
  if (QFile::exists(dir + "/node_modules/@microsoft/signalr/package.json") && interopRead(stamp) == wanted) return {};
  if (!interopCopy(source + "/package.json", dir + "/package.json")) return QStringLiteral("cannot copy package.json");
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(npm, {"install", "--no-audit", "--no-fund", "--loglevel=error"});
  // waitForFinished is also false when npm could not be started, so that case ends here too, as
  // does a run longer than five minutes.
  if (!p.waitForFinished(5 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("npm install failed: ") + QString::fromUtf8(p.readAll());
  // The stamp is written last, so an install that failed or was interrupted leaves no matching
  // stamp and the next run tries again.
  QFile out(stamp);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(wanted) != wanted.size())
    return QStringLiteral("cannot write the install stamp");
  return {};
}

class NodeClient {
public:
  NodeClient(const QString& node, const QString& dir, const QUrl& hubUrl) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set before the start because Node reads this variable once, when it launches; without it the
    // client would reject a certificate signed by the test CA.
    env.insert("NODE_EXTRA_CA_CERTS", TestCa::instance().caCertPath());
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(dir);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // One signal may bring several lines or part of one. The loop takes complete lines and leaves
    // a partial one in the buffer for the next signal.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
      while (m_process.canReadLine()) m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    });
    m_process.start(node, {"hub_client.js", hubUrl.toString()});
  }
  ~NodeClient() {
    // Ends the process while m_lines still exists: members are destroyed in reverse order, so
    // m_lines goes before m_process, whose handler appends to it.
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // Waits for a line that starts with `prefix`; returns it, or empty.
  QString waitFor(const QString& prefix, int ms = 20000) {
    QString found;
    (void)QTest::qWaitFor(
        [&] {
          // The search starts after the last match, and a match also uses up the lines before it.
          // After "reconnected" has matched, an earlier "result 5" can't answer a new wait for
          // "result".
          for (qsizetype i = m_seen; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(prefix)) {
              found = m_lines[i];
              m_seen = i + 1;
              return true;
            }
          // A process that has ended prints nothing more, so the wait stops early and `found`
          // stays empty.
          return m_process.state() == QProcess::NotRunning && !m_process.canReadLine();
        },
        ms);
    return found;
  }
  void write(const QByteArray& line) { m_process.write(line + "\n"); }
  // waitForFinished answers false for a process that has already ended.
  bool waitForExit(int ms = 10000) {
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
  }
  // Reading standard error empties it, so a second call shows just what arrived since the first.
  QString transcript() { return m_lines.join('\n') + "\nstderr: " + QString::fromUtf8(m_process.readAllStandardError()); }

private:
  QProcess m_process;
  QStringList m_lines;
  qsizetype m_seen = 0;
};

TEST(SignalRInterop, TheOfficialJavaScriptClientTalksToTheFakeHub) {
  QString node = QStandardPaths::findExecutable("node");
  if (node.isEmpty()) node = QStandardPaths::findExecutable("nodejs");
  if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
  const QString npm = QStandardPaths::findExecutable("npm");
  ASSERT_FALSE(npm.isEmpty()) << "node is there but npm is not";
  const QString dir = QStringLiteral(HALVIX_INTEROP_WORK_DIR);
  const QString installError = interopInstall(npm, dir);
  ASSERT_TRUE(installError.isEmpty()) << installError.toStdString();

  FakeBackend backend;
  FakeHub hub(backend, QStringLiteral("/InteropHub"));
  hub.onInvoke("Add", [](const QJsonArray& a) { return HubAnswer::ok(a.at(0).toInt() + a.at(1).toInt()); });
  hub.onInvoke("Echo", [](const QJsonArray& a) { return HubAnswer::ok(a.at(0)); });
  hub.onInvoke("Fail", HubAnswer::fail("refused by the hub"));

  NodeClient client(node, dir, hub.url(QStringLiteral("?userId=js")));
  ASSERT_EQ(client.waitFor("connected"), "connected") << client.transcript().toStdString();
  EXPECT_EQ(client.waitFor("result"), "result 5");
  EXPECT_TRUE(client.waitFor("error").contains("refused by the hub")) << client.transcript().toStdString();
  ASSERT_EQ(client.waitFor("ready"), "ready");
  // One negotiation up to here; the count of two after the drop shows that the client negotiated
  // anew to reconnect.
  ASSERT_EQ(hub.negotiations().size(), 1);
  EXPECT_EQ(hub.negotiations().first().query.queryItemValue("negotiateVersion"), "1");
  EXPECT_EQ(hub.negotiations().first().query.queryItemValue("userId"), "js");

  hub.sendEvent("greet", {"node", 3});
  EXPECT_EQ(client.waitFor("event"), "event node 3");

  hub.dropAll();
  ASSERT_EQ(client.waitFor("reconnecting"), "reconnecting") << client.transcript().toStdString();
  ASSERT_EQ(client.waitFor("reconnected"), "reconnected") << client.transcript().toStdString();
  EXPECT_EQ(client.waitFor("result"), "result again");
  EXPECT_EQ(hub.handshakes(), 2);
  EXPECT_EQ(hub.negotiations().size(), 2);

  client.write("stop");
  EXPECT_EQ(client.waitFor("closed"), "closed");  // a plain stop, no error
  EXPECT_TRUE(client.waitForExit());
}

}  // namespace
