#pragma once

// An MCP tool server on a free loopback port: minimal HTTP/1.1 with
// JSON-RPC over POST "/mcp", answered as JSON or as an event stream.
// Tools, their answers and one-shot faults per method are scripted; every
// request is recorded in calls().

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

struct McpCall {
  QByteArray verb;
  QString path;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QJsonObject json() const;
  QString method() const { return json().value(u"method").toString(); }
};

// What one answer does instead of the default.
struct McpFault {
  std::optional<int> status;
  std::optional<QByteArray> contentType;
  std::optional<QByteArray> body;  // sent as it is
  QList<QPair<QByteArray, QByteArray>> headers;
  bool never = false;  // read the request, answer nothing
};

class FakeMcpServer : public QObject {
  Q_OBJECT
public:
  explicit FakeMcpServer(QObject* parent = nullptr);
  ~FakeMcpServer() override;

  quint16 port() const { return m_port; }
  QUrl url() const;

  void setTools(QJsonArray tools) { m_tools = std::move(tools); }
  // The answer of tools/call for `name` (the "result" object).
  void onTool(const QString& name, std::function<QJsonObject(const QJsonObject& arguments)> result);
  // Answers as "text/event-stream" (a notification first, then the answer).
  void setEventStream(bool on) { m_sse = on; }
  void setSessionId(QByteArray id) { m_sessionId = std::move(id); }
  // The next answer to `method` ("DELETE" for a session end) does this.
  void faultNext(const QString& method, McpFault fault) { m_faults[method].append(std::move(fault)); }

  QList<McpCall> calls() const { return m_calls; }
  QList<McpCall> callsOf(const QString& method) const;
  bool waitForCalls(const QString& method, int count, int timeoutMs = 5000);
  void clearLog() { m_calls.clear(); }

  static QJsonObject textResult(const QString& text, bool isError = false);

private:
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const McpCall& call);

  std::unique_ptr<QTcpServer> m_server;
  quint16 m_port = 0;
  QJsonArray m_tools;
  QHash<QString, std::function<QJsonObject(const QJsonObject&)>> m_toolAnswers;
  QHash<QString, QList<McpFault>> m_faults;
  QHash<QTcpSocket*, QByteArray> m_buffers;
  QList<McpCall> m_calls;
  QByteArray m_sessionId = "session-1";
  bool m_sse = false;
};
