#pragma once

// A client of one MCP tool server (streamable HTTP, JSON-RPC 2.0): the
// handshake, the tool list and tool calls, for one conversation turn.
// Built per turn by whoever runs the turn, which also closes it.

#include "core/runtime/clock.h"
#include "core/shared/utils/ordered_json.h"
#include "core/voice_assist/mcp_tool_records.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkReply;

// A protocol failure: an HTTP status outside 2xx, an answer without a
// response message, or the server's JSON-RPC error.
class McpException : public std::runtime_error {
public:
  explicit McpException(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  QString message() const { return m_message; }

private:
  QString m_message;
};

// The connection failed, timed out or was cancelled before a whole answer came.
class McpTransportError : public std::runtime_error {
public:
  explicit McpTransportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Cut to at most `units` UTF-16 units without splitting a surrogate pair.
QString cutAtCodePoint(const QString& text, qsizetype units);

// A tool in the function-tool form of OpenAI-style chat requests; the
// description is cut to 300 units and an empty schema becomes an empty object schema.
QJsonObject toOpenAiTool(const McpToolDef& tool);

// Turns a turn's in-flight requests off at once: what runs is aborted and
// nothing new starts once it has been cancelled.
class McpCancelToken {
public:
  bool isCancelled() const { return m_cancelled; }
  void cancel();
  // `reply` is aborted when the token is cancelled.
  void watch(QNetworkReply* reply);

private:
  bool m_cancelled = false;
  QList<QPointer<QNetworkReply>> m_running;
};

class OnDeviceMcpClient {
public:
  OnDeviceMcpClient(QUrl endpoint, QString token, Millis timeout = Millis(20000),
                    std::shared_ptr<McpCancelToken> cancel = nullptr);

  // The handshake and the "initialized" notification; false (and one log
  // line) on any failure.
  QCoro::Task<bool> initialize();
  // The first call asks the server and keeps its answer; later calls give that.
  QCoro::Task<QList<McpToolDef>> listTools();
  QCoro::Task<McpToolResult> callTool(QString name, QJsonObject arguments);
  // Ends the server's session when one was opened; its answer is not read.
  QCoro::Task<> close();

  std::optional<QString> sessionId() const { return m_sessionId; }

  // The response message of an answer body for the request `id`: the whole
  // body as JSON, or for an event stream the last event whose id equals
  // `id`, else its first response (an object with "result" or "error").
  // Throws McpException when a plain body is not JSON.
  static std::optional<QJsonObject> extractMessage(const QByteArray& contentType, const QByteArray& body, qint64 id);
  // One tool of a "tools/list" answer.
  static McpToolDef toolFromJson(const QJsonObject& tool);
  static McpToolResult resultFromJson(const QJsonObject& result);

private:
  struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
  };
  QCoro::Task<Answer> exchange(QByteArray verb, QByteArray body);
  QCoro::Task<QJsonObject> rpc(QString method, std::optional<OrderedJson> params);

  QUrl m_endpoint;
  QString m_token;
  Millis m_timeout;
  std::shared_ptr<McpCancelToken> m_cancel;
  std::optional<QString> m_sessionId;
  qint64 m_counter = 0;
  std::optional<QList<McpToolDef>> m_tools;
  bool m_closed = false;
};
