/*
 * Talks to one MCP server over HTTP, turning calls into JSON-RPC requests and the answers into
 * plain records. initialize, listTools and callTool hand their parameters to rpc, which numbers
 * the request, sends it through exchange, picks the matching message with extractMessage and
 * throws when there is none or it holds an error. initialize has to come first where the server
 * hands out a session, because exchange stores the session id from an answer and sends it with
 * later requests. close ends that session, and a shared cancel token can abort whatever is
 * running.
 */
#include "core/local_ai/mcp/on_device_mcp_client.h"

#include "core/shared/services/api/shared_network.h"
#include "core/shared/utils/ordered_json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <utility>

namespace {

QString mcpDecodeUtf8(const QByteArray& bytes) {
  // Malformed sequences become replacement characters, whatever charset the headers name.
  QStringDecoder decoder(QStringDecoder::Utf8);
  return decoder.decode(bytes);
}

bool mcpIsResponse(const QJsonObject& message) { return message.contains(u"result") || message.contains(u"error"); }

bool mcpIdEquals(const QJsonValue& id, qint64 wanted) {
  if (!id.isDouble()) return false;  // a text "1" is not the number 1
  return id.toDouble() == static_cast<double>(wanted);
}

}  // namespace

QString cutAtCodePoint(const QString& text, qsizetype units) {
  if (text.size() <= units) return text;
  qsizetype keep = units;
  // With units = 300 and a surrogate pair at positions 299 and 300, the cut would leave half a
  // character, so 299 units are kept; the keep > 0 test stops a zero limit from reading position
  // -1.
  if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep);
}

QJsonObject toOpenAiTool(const McpToolDef& tool) {
  const QJsonObject schema = tool.parameters.isEmpty()
                                 ? QJsonObject{{"type", "object"}, {"properties", QJsonObject{}}}
                                 : tool.parameters;
  return QJsonObject{{"type", "function"},
                     {"function", QJsonObject{{"name", tool.name},
                                              {"description", cutAtCodePoint(tool.description, 300)},
                                              {"parameters", schema}}}};
}

void McpCancelToken::cancel() {
  // The flag is set and the list emptied before any abort, because an abort emits finished and can
  // resume a waiting exchange inside this loop. That exchange must already see the token as
  // cancelled, and a call to watch must not change the list being walked.
  m_cancelled = true;
  const QList<QPointer<QNetworkReply>> running = std::exchange(m_running, {});
  for (const QPointer<QNetworkReply>& reply : running)
    if (reply && !reply->isFinished()) reply->abort();
}

void McpCancelToken::watch(QNetworkReply* reply) {
  // Finished and deleted replies are dropped so the list does not grow over a long turn. A reply
  // added after cancel is not aborted, which is why exchange checks the token before it starts
  // one.
  m_running.removeIf([](const QPointer<QNetworkReply>& r) { return r.isNull() || r->isFinished(); });
  m_running.append(QPointer<QNetworkReply>(reply));
}

OnDeviceMcpClient::OnDeviceMcpClient(QUrl endpoint, QString token, Millis timeout, std::shared_ptr<McpCancelToken> cancel)
    : m_endpoint(std::move(endpoint)), m_token(std::move(token)), m_timeout(timeout), m_cancel(std::move(cancel)) {}

std::optional<QJsonObject> OnDeviceMcpClient::extractMessage(const QByteArray& contentType, const QByteArray& body,
                                                            qint64 id) {
  const QString text = mcpDecodeUtf8(body);
  if (!contentType.toLower().contains("text/event-stream")) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
      // A top-level scalar is JSON too, just not a message.
      if (OrderedJsonIo::parse(text.toUtf8())) return std::nullopt;
      throw McpException(QStringLiteral("MCP: invalid JSON: ") + error.errorString());
    }
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
  }

  // An event stream, read line by line in one pass.
  QString buffer;
  std::optional<QJsonObject> fallback;
  std::optional<QJsonObject> chosen;
  // Closes one event: the gathered data is taken out of the buffer even when it does not parse, so
  // a broken event is skipped without spoiling the next. A later event with the wanted id replaces
  // an earlier one, while the fallback keeps its first.
  auto flush = [&] {
    if (buffer.isEmpty()) return;
    const QByteArray data = std::exchange(buffer, QString()).toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject message = doc.object();
    if (mcpIdEquals(message.value(u"id"), id)) {
      chosen = message;
    } else if (!fallback && mcpIsResponse(message)) {
      // A notification never stands in for the answer.
      fallback = message;
    }
  };
  const qsizetype n = text.size();
  qsizetype start = 0;
  // The loop runs one step past the text so that a last line without a line break is still read;
  // the flush after the loop then closes an event that no blank line ended.
  for (qsizetype i = 0; i <= n; ++i) {
    const bool end = i == n;
    const QChar c = end ? QChar() : text.at(i);
    if (!end && c != u'\n' && c != u'\r') continue;
    const QStringView line = QStringView(text).mid(start, i - start);
    if (line.isEmpty()) {
      if (!end) flush();
    } else if (line.startsWith(u"data:")) {
      QStringView data = line.mid(5);
      qsizetype lead = 0;
      while (lead < data.size() && data.at(lead).isSpace()) ++lead;
      data = data.mid(lead);
      // Several data lines of one event are joined with nothing between them: 'data: {"id":' and
      // 'data: 1}' give {"id":1}.
      if (!data.isEmpty()) buffer += data;
    }
    // A CR LF pair counts as one line end. Taken as two, it would add an empty line after each
    // line and flush an event split over several data lines too early.
    if (!end && c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  flush();
  if (chosen) return chosen;
  return fallback;
}

McpToolDef OnDeviceMcpClient::toolFromJson(const QJsonObject& tool) {
  McpToolDef def;
  const QJsonValue name = tool.value(u"name");
  def.name = name.isString() ? name.toString() : (name.isUndefined() || name.isNull() ? QString() : name.toVariant().toString());
  const QJsonValue description = tool.value(u"description");
  def.description = description.isString() ? description.toString()
                                            : (description.isUndefined() || description.isNull() ? QString()
                                                                                                 : description.toVariant().toString());
  def.parameters = tool.value(u"inputSchema").toObject();
  const QJsonValue hint = tool.value(u"annotations").toObject().value(u"readOnlyHint");
  if (hint.isBool()) def.readOnlyHint = hint.toBool();
  return def;
}

McpToolResult OnDeviceMcpClient::resultFromJson(const QJsonObject& result) {
  McpToolResult out;
  out.isError = result.value(u"isError").isBool() && result.value(u"isError").toBool();
  const QJsonValue content = result.value(u"content");
  if (content.isArray()) {
    for (const QJsonValue& part : content.toArray()) {
      if (!part.isObject()) continue;
      const QJsonObject piece = part.toObject();
      if (piece.value(u"type").toString() != u"text") continue;
      const QJsonValue value = piece.value(u"text");
      out.text = value.isString() ? value.toString() : (value.isUndefined() ? QString() : value.toVariant().toString());
      // The first text part is the result; later text parts and parts of other types are left out,
      // and without a text part the text keeps its default.
      break;
    }
  }
  return out;
}

// Sends one request and gives back whatever HTTP status came, leaving its meaning to the caller;
// it throws McpTransportError when no status arrived, on timeout and on cancel. The verb is partly
// a label: "DELETE" sends a delete without the body, and anything else is posted, "NOTIFY"
// included.
QCoro::Task<OnDeviceMcpClient::Answer> OnDeviceMcpClient::exchange(QByteArray verb, QByteArray body) {
  if (m_cancel && m_cancel->isCancelled()) throw McpTransportError(QStringLiteral("cancelled"));
  if (SharedNetwork::isClosing()) throw McpTransportError(QStringLiteral("cancelled"));
  QNetworkRequest request(m_endpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader("Accept", "application/json, text/event-stream");
  request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
  if (m_sessionId) request.setRawHeader("Mcp-Session-Id", m_sessionId->toUtf8());
  // Redirects are not followed, so the bearer token goes to the configured endpoint only, and a
  // 3xx answer fails the 2xx test in rpc.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(0);

  QNetworkAccessManager& nam = SharedNetwork::manager();
  QNetworkReply* raw = verb == "DELETE" ? nam.deleteResource(request) : nam.post(request, body);
  QPointer<QNetworkReply> reply(raw);
  if (m_cancel) m_cancel->watch(raw);
  // The flag is shared with the timer's callback so that, once the await is over, an abort by the
  // timer can be told apart from one by the token: both end the reply the same way.
  auto timedOut = std::make_shared<bool>(false);
  ClockTimer limit = Clock::instance().startTimer(m_timeout, false, raw, [raw, timedOut] {
    *timedOut = true;
    raw->abort();
  });
  if (!raw->isFinished()) co_await raw;
  limit.cancel();
  if (!reply) throw McpTransportError(QStringLiteral("request dropped"));
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
  if (*timedOut) throw McpTransportError(QStringLiteral("MCP request timed out"));
  if (m_cancel && m_cancel->isCancelled()) throw McpTransportError(QStringLiteral("cancelled"));

  Answer answer;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    throw McpTransportError(QString::fromLatin1(name ? name : "network error"));
  }
  answer.status = status.toInt();
  answer.contentType = reply->rawHeader("content-type");
  answer.body = reply->readAll();
  const QByteArray session = reply->rawHeader("mcp-session-id");
  if (!session.isEmpty() && verb != "NOTIFY") m_sessionId = QString::fromUtf8(session);
  co_return answer;
}

QCoro::Task<QJsonObject> OnDeviceMcpClient::rpc(QString method, std::optional<OrderedJson> params) {
  const qint64 id = ++m_counter;
  OrderedJson message = OrderedJson::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["method"] = method.toStdString();
  if (params) message["params"] = *params;
  const QByteArray body = OrderedJsonIo::toBytes(message);
  const QByteArray verb("POST");
  const Answer answer = co_await exchange(verb, body);
  if (answer.status < 200 || answer.status > 299)
    throw McpException(QStringLiteral("MCP HTTP %1 on %2").arg(answer.status).arg(method));
  const std::optional<QJsonObject> found = extractMessage(answer.contentType, answer.body, id);
  if (!found) throw McpException(QStringLiteral("MCP: no response message for ") + method);
  const QJsonValue error = found->value(u"error");
  // A null "error" beside a result is not a failure, since only an object counts here. An error
  // without "message" is reported as its whole JSON.
  if (error.isObject()) {
    const QJsonObject e = error.toObject();
    const QString text = e.contains(u"message") ? e.value(u"message").toVariant().toString()
                                                : QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
    throw McpException(QStringLiteral("MCP error on %1: %2").arg(method, text));
  }
  co_return found->value(u"result").toObject();
}

QCoro::Task<bool> OnDeviceMcpClient::initialize() {
  try {
    OrderedJson params = OrderedJson::object();
    params["protocolVersion"] = "2025-03-26";
    params["capabilities"] = OrderedJson::object();
    params["clientInfo"] = OrderedJson{{"name", "halvix-on-device"}, {"version", "1.0"}};
    const QString method = QStringLiteral("initialize");
    const std::optional<OrderedJson> sent = params;
    (void)co_await rpc(method, sent);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[OnDeviceMcp] initialize failed:" << e.what();
    co_return false;
  }
  try {
    const QByteArray verb("NOTIFY");
    // Sent through exchange and not rpc: a notification has no id and gets no response message,
    // and rpc would throw for lack of one.
    const QByteArray body = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
    (void)co_await exchange(verb, body);
  } catch (...) {
    // The notification's outcome does not matter.
  }
  co_return true;
}

QCoro::Task<QList<McpToolDef>> OnDeviceMcpClient::listTools() {
  // The optional tells an empty tool list, which is kept, from a list not yet asked for; a failed
  // request throws before the list is stored, so the next call asks again.
  if (m_tools) {
    const QList<McpToolDef> cached = *m_tools;
    co_return cached;
  }
  const QString method = QStringLiteral("tools/list");
  const std::optional<OrderedJson> none;
  const QJsonObject result = co_await rpc(method, none);
  QList<McpToolDef> tools;
  const QJsonValue list = result.value(u"tools");
  if (list.isArray())
    for (const QJsonValue& tool : list.toArray())
      if (tool.isObject()) tools.append(toolFromJson(tool.toObject()));
  m_tools = tools;
  co_return tools;
}

QCoro::Task<McpToolResult> OnDeviceMcpClient::callTool(QString name, QJsonObject arguments) {
  const QString method = QStringLiteral("tools/call");
  OrderedJson params = OrderedJson::object();
  params["name"] = name.toStdString();
  params["arguments"] = OrderedJsonIo::fromQJson(arguments);
  const std::optional<OrderedJson> sent = params;
  const QJsonObject result = co_await rpc(method, sent);
  co_return resultFromJson(result);
}

QCoro::Task<> OnDeviceMcpClient::close() {
  if (m_closed) co_return;
  // Set before the await, so that a second close during the DELETE returns at once. On a cancelled
  // token exchange throws before sending, and no DELETE goes out.
  m_closed = true;
  if (!m_sessionId) co_return;
  try {
    const QByteArray verb("DELETE");
    const QByteArray body;
    (void)co_await exchange(verb, body);
  } catch (...) {
    // Ending the session is a courtesy: its outcome is ignored.
  }
}
