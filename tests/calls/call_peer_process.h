#pragma once

// A call_peer_node process seen from a test: its events as they come, the
// commands the test sends, and `link`, which passes descriptions and
// candidates between two nodes as signalling would (a candidate waits until
// its receiver has the description it belongs to).

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CallPeerProcess {
public:
  // The node's path, for a launcher that runs it (`ip netns exec`).
  static QString program() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("call_peer_node"));
  }
  // `launch` turns the node's program and arguments into what starts it;
  // empty: started as it is.
  explicit CallPeerProcess(const QStringList& args,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                           const std::function<QStringList(const QString&, const QStringList&)>& launch = {}) {
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_stderr += m_process.readAllStandardError(); });
    if (launch) {
      QStringList command = launch(program(), args);
      const QString first = command.takeFirst();
      m_process.start(first, command);
    } else {
      m_process.start(program(), args);
    }
  }
  ~CallPeerProcess() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(3000);
  }

  void send(const QJsonObject& command) {
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
  }
  // SIGKILL: the far side hears nothing more, not even a goodbye.
  void killHard() {
    m_process.kill();
    m_process.waitForFinished(3000);
  }

  const QList<QJsonObject>& events() const { return m_events; }
  QList<QJsonObject> events(const QString& name) const {
    QList<QJsonObject> out;
    for (const auto& e : m_events) {
      if (e.value(QStringLiteral("event")).toString() == name) out.append(e);
    }
    return out;
  }
  QJsonObject lastStats() const {
    const auto stats = events(QStringLiteral("stats"));
    return stats.isEmpty() ? QJsonObject() : stats.last();
  }
  QString connection() const { return m_connection; }
  bool running() const { return m_process.state() != QProcess::NotRunning; }
  bool hasRemoteDescription() const { return m_hasRemote; }
  QByteArray standardOutput() const { return m_stdout; }
  QByteArray standardError() const { return m_stderr; }
  std::function<void(const QJsonObject&)> onEvent;

private:
  void read() {
    const QByteArray chunk = m_process.readAllStandardOutput();
    m_stdout += chunk;
    m_pending += chunk;
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
      const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
      m_pending.remove(0, end + 1);
      if (event.isEmpty()) continue;
      m_events.append(event);
      const QString name = event.value(QStringLiteral("event")).toString();
      if (name == QLatin1String("state")) m_connection = event.value(QStringLiteral("connection")).toString();
      if (name == QLatin1String("done") && event.value(QStringLiteral("cmd")).toString() == QLatin1String("description"))
        m_hasRemote = true;
      if (onEvent) onEvent(event);
    }
  }

  QProcess m_process;
  QByteArray m_pending;
  QByteArray m_stdout;
  QByteArray m_stderr;
  QList<QJsonObject> m_events;
  QString m_connection;
  bool m_hasRemote = false;
};

// Signalling between two nodes: descriptions go across at once, candidates
// once their receiver has applied the far side's description.
inline void link(CallPeerProcess& a, CallPeerProcess& b) {
  struct Queue {
    std::vector<QJsonObject> early;
  };
  auto forB = std::make_shared<Queue>();
  auto forA = std::make_shared<Queue>();
  const auto relay = [](CallPeerProcess* from, CallPeerProcess* to, std::shared_ptr<Queue> toQueue,
                        std::shared_ptr<Queue> fromQueue) {
    from->onEvent = [from, to, toQueue, fromQueue](const QJsonObject& event) {
      const QString name = event.value(QStringLiteral("event")).toString();
      if (name == QLatin1String("description")) {
        QJsonObject command = event;
        command.remove(QStringLiteral("event"));
        command.insert(QStringLiteral("cmd"), QStringLiteral("description"));
        to->send(command);
      } else if (name == QLatin1String("candidate")) {
        QJsonObject command = event;
        command.remove(QStringLiteral("event"));
        command.insert(QStringLiteral("cmd"), QStringLiteral("candidate"));
        if (to->hasRemoteDescription())
          to->send(command);
        else
          toQueue->early.push_back(command);
      } else if (name == QLatin1String("done") &&
                 event.value(QStringLiteral("cmd")).toString() == QLatin1String("description")) {
        for (const auto& command : fromQueue->early) from->send(command);
        fromQueue->early.clear();
      }
    };
  };
  relay(&a, &b, forB, forA);
  relay(&b, &a, forA, forB);
}

// The packets a node's stats event counts on one m-line.
inline qint64 rtpPackets(const QJsonObject& stats, int mline) {
  return stats.value(QStringLiteral("rtp")).toArray().at(mline).toInteger();
}

// What a node received of the other between two of its stats events, per
// second, and what it last heard and saw.
struct Heard {
  double audioPackets = 0;
  double videoPackets = 0;
  double frames = 0;
  double level = -200;
  double peakHz = 0;
  QString colour;
};

inline Heard heardBetween(const QJsonObject& start, const QJsonObject& end) {
  Heard h;
  const double seconds =
      double(end.value(QStringLiteral("ms")).toInteger() - start.value(QStringLiteral("ms")).toInteger()) / 1000.0;
  if (seconds <= 0) return h;
  h.audioPackets = double(rtpPackets(end, 0) - rtpPackets(start, 0)) / seconds;
  h.videoPackets = double(rtpPackets(end, 1) - rtpPackets(start, 1)) / seconds;
  h.frames =
      double(end.value(QStringLiteral("frames")).toInteger() - start.value(QStringLiteral("frames")).toInteger()) / seconds;
  h.level = end.value(QStringLiteral("level")).toDouble();
  h.peakHz = end.value(QStringLiteral("peakHz")).toDouble();
  h.colour = end.value(QStringLiteral("colour")).toString();
  return h;
}
