/*
 * Runs the ai_host_node program from the application's own folder, writes JSON commands to its
 * input one per line, and turns each line of its output into a stored event that the queries
 * filter. Output arrives through signals, so a caller must run the event loop between sending a
 * command and asking for its event.
 */
#pragma once

// An ai_host_node process seen from a test or a benchmark: its events as
// they come and the commands sent to it.

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

class AiHostNodeProcess {
public:
  explicit AiHostNodeProcess(const QStringList& args) {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_stderr += m_process.readAllStandardError(); });
    m_process.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ai_host_node")), args);
  }
  ~AiHostNodeProcess() {
    if (m_process.state() == QProcess::NotRunning) return;
    send({{"cmd", "quit"}});
    // A process that ignores quit for 3 s is killed; the second wait collects it, so destruction
    // can block for about 6 s.
    if (!m_process.waitForFinished(3000)) {
      m_process.kill();
      m_process.waitForFinished(3000);
    }
  }
  AiHostNodeProcess(const AiHostNodeProcess&) = delete;
  AiHostNodeProcess& operator=(const AiHostNodeProcess&) = delete;

  void send(const QJsonObject& command) { m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n'); }
  QList<QJsonObject> events(const QString& name) const {
    QList<QJsonObject> out;
    for (const auto& e : m_events)
      if (e.value(QStringLiteral("event")).toString() == name) out.append(e);
    return out;
  }
  // The reply event of a chat, or an empty object while none came.
  QJsonObject reply(const QString& id) const {
    for (const auto& e : events(QStringLiteral("reply")))
      if (e.value(QStringLiteral("id")).toString() == id) return e;
    return {};
  }
  QList<QString> replyOrder() const {
    QList<QString> out;
    for (const auto& e : events(QStringLiteral("reply"))) out << e.value(QStringLiteral("id")).toString();
    return out;
  }
  QByteArray standardError() const { return m_stderr; }
  QByteArray standardOutput() const { return m_stdout; }

private:
  void read() {
    const QByteArray chunk = m_process.readAllStandardOutput();
    m_stdout += chunk;
    m_pending += chunk;
    qsizetype end;
    // A chunk may end inside a line. From `{"a":1}\n{"b` one event is taken and `{"b` waits for
    // the next chunk.
    while ((end = m_pending.indexOf('\n')) >= 0) {
      const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
      m_pending.remove(0, end + 1);
      // A line that is not a JSON object parses as an empty one and is dropped here, but stays in
      // m_stdout.
      if (!event.isEmpty()) m_events.append(event);
    }
  }

  QProcess m_process;
  QByteArray m_pending;
  QByteArray m_stdout;
  QByteArray m_stderr;
  QList<QJsonObject> m_events;
};
