#pragma once

// The backend on loopback: HTTPS on 127.0.0.1 (certificate from TestCa) with
// scripted replies, a log of every request, and websocket upgrades handed to
// handlers by path.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QWebSocket;
class QTcpSocket;
class QHttpServerRequest;

struct RecordedRequest {
  QString method;  // "GET", "POST", ...
  QString path;    // as sent, percent-encoding kept ("/api/users/a%2Fb")
  QUrlQuery query;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QDateTime time;        // Clock::instance() on arrival
  qint64 monotonicMs = 0;
  quint16 clientPort = 0;  // the same for requests that came over one connection

  // Case-insensitive; empty when absent.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
  // The body as a JSON object; empty when it is not one.
  QJsonObject json() const;
};

// One piece of a streamed body: sent `pause` after the piece before it (or
// after the headers), on the current Clock.
struct FakePiece {
  Millis pause{0};
  QByteArray bytes;
};

// How a streamed body ends: properly, cut mid-body (the connection closes
// before the last chunk), or never (the connection stays open and silent).
enum class FakeStreamEnd { finish, cut, stall };

// A piece of a streamed answer body, sent after `pause` on the current Clock.
struct FakeChunk {
  QByteArray bytes;
  Millis pause{0};
};

// A body made as it is sent, FakeBackend::generatedBytes from offset 0 on,
// written as the client takes it (so a large one never sits in memory): with
// its Content-Length or, without, ended by closing the connection; `cutAfter`
// closes the connection after that many bytes (the length stated in full).
struct FakeGenerated {
  qint64 size = 0;
  bool statesLength = true;
  std::optional<qint64> cutAfter;
};

struct FakeReply {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // Held back this long on the current Clock: with a fake clock installed the
  // answer goes out when the test advances it, otherwise a real timer.
  Millis delay{0};
  bool noAnswer = false;  // the request is never answered
  // A streamed reply: status and headers at once, then the pieces as chunks.
  bool streamed = false;
  QList<FakePiece> pieces;
  FakeStreamEnd streamEnd = FakeStreamEnd::finish;
  // Sent after `body`, piece by piece; the connection stays open between them.
  QList<FakeChunk> chunks;
  // No Content-Length: the body ends when the backend closes the connection.
  bool withoutLength = false;
  std::optional<FakeGenerated> generated;
  // Made once the request is in, by a task (an answer that takes work of its
  // own, such as a media engine's); the reply it gives is sent as usual.
  std::function<QCoro::Task<FakeReply>()> later;

  static FakeReply json(const QJsonValue& body, int status = 200);  // object or array
  static FakeReply json(const QByteArray& body, int status = 200);  // JSON text as is
  static FakeReply raw(int status, QByteArray body = {}, QByteArray contentType = {});
  static FakeReply never();
  static FakeReply deferred(std::function<QCoro::Task<FakeReply>()> make);
  static FakeReply stream(int status, QByteArray contentType, QList<FakePiece> pieces,
                          FakeStreamEnd end = FakeStreamEnd::finish);
  static FakeReply generatedBody(FakeGenerated body);
  FakeReply withHeader(const QByteArray& name, const QByteArray& value) const;
  FakeReply after(Millis d) const;
  FakeReply thenChunk(QByteArray bytes, Millis pause) const;
  FakeReply withoutContentLength() const;
};

class FakeBackend : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;
  // Gets the socket (owned by the backend, deleted with it or by the handler)
  // and the upgrade request.
  using WebSocketHandler = std::function<void(QWebSocket* socket, const RecordedRequest& upgrade)>;

  // Listens on a free port of 127.0.0.1; throws std::runtime_error when it cannot.
  explicit FakeBackend(QObject* parent = nullptr);
  ~FakeBackend() override;

  quint16 port() const { return m_port; }
  // The bytes of a generated body from `offset` on, the same every time.
  static QByteArray generatedBytes(qint64 offset, qint64 length);
  QUrl baseUrl() const;                      // https://127.0.0.1:PORT
  // Connections made from now on send each write at once, as the real
  // backend's server does: with Nagle's wait, a hub event written right
  // after another small one sits until the client's delayed
  // acknowledgement, 40 ms later. Off unless asked: the calls' restart
  // test counts its fake clock's steps with the wait in.
  void sendWritesAtOnce();
  QUrl url(const QString& pathAndQuery) const;  // baseUrl() + "/api/x?y=1"
  QUrl wsUrl(const QString& pathAndQuery) const;  // wss://127.0.0.1:PORT/...

  // Routes match method (case-insensitive) and path exactly; a path ending in
  // '*' matches by prefix. A later on() for the same route replaces the earlier.
  void on(const QString& method, const QString& path, Handler handler);
  void on(const QString& method, const QString& path, FakeReply reply);
  // One-shot replies, answered in order before any on() handler of the route.
  void enqueue(const QString& method, const QString& path, FakeReply reply);
  void onWebSocket(const QString& path, WebSocketHandler handler);
  // Asked before the queue and the routes: a reply it gives answers the
  // request (a second user's view of the same routes, say).
  using Filter = std::function<std::optional<FakeReply>(const RecordedRequest&)>;
  void setFilter(Filter filter) { m_filter = std::move(filter); }
  // Unscripted routes answer 404 with a JSON body.

  QList<RecordedRequest> requests() const { return m_log; }
  QList<RecordedRequest> requestsTo(const QString& path) const;
  // Runs the event loop until `count` requests to `path` are in the log (those
  // already there count) or `timeout` of real time passed. The last of them.
  std::optional<RecordedRequest> waitForRequest(const QString& path, Millis timeout = Millis(5000), int count = 1);
  void clearLog() { m_log.clear(); }

  // Streamed replies whose client closed the connection before the body
  // was over (a cut by the backend does not count).
  int streamsClosedByClient() const { return m_streamsClosedByClient; }
  // Streamed replies still sending or stalled.
  int openStreams() const { return static_cast<int>(m_streams.size()); }
  // Pieces of streamed bodies written so far, over all streams.
  int piecesSent() const { return m_piecesSent; }

Q_SIGNALS:
  void requestReceived(const QString& path);

private:
  struct Route {
    QString method;
    QString path;
    Handler handler;
  };
  struct Queued {
    QString method;
    QString path;
    FakeReply reply;
  };
  struct Pending;
  struct Streaming;
  class Server;

  void handle(const QHttpServerRequest& request, QTcpSocket* socket);
  void acceptWebSockets();
  void send(std::list<Pending>::iterator pending);
  void startStream(Pending pending);
  void sendNextPiece(std::list<Streaming>::iterator streaming);
  void endStream(std::list<Streaming>::iterator streaming, bool byClient);
  void sendChunk(std::list<Pending>::iterator pending);
  void startGenerated(Pending pending);
  void pumpGenerated(std::list<Pending>::iterator pending);
  QCoro::Task<> answerLater(std::list<Pending>::iterator pending, std::function<QCoro::Task<FakeReply>()> make);
  FakeReply replyFor(const RecordedRequest& request);

  std::unique_ptr<Server> m_server;
  quint16 m_port = 0;
  QList<Route> m_routes;
  std::deque<Queued> m_queue;
  QList<QPair<QString, WebSocketHandler>> m_wsRoutes;
  Filter m_filter;
  QList<RecordedRequest> m_log;
  std::list<Pending> m_pending;
  std::list<Streaming> m_streams;
  int m_streamsClosedByClient = 0;
  int m_piecesSent = 0;
  std::list<Pending> m_streaming;  // answers whose body is still going out
};

// Points the build settings at `backend` (API, web, staging, support-AI, MCP,
// language packs; MQTT at a websocket path of the backend with no handler) and
// trusts the test CA: writes a settings file, names it in HALVIX_SETTINGS and
// applies it through BuildSettings. Restores settings, environment and the
// default TLS configuration when destroyed.
class ScopedBackendSettings {
public:
  explicit ScopedBackendSettings(const FakeBackend& backend, const QJsonObject& extra = {});
  ~ScopedBackendSettings();
  ScopedBackendSettings(const ScopedBackendSettings&) = delete;
  ScopedBackendSettings& operator=(const ScopedBackendSettings&) = delete;

  QString path() const { return m_path; }
  QJsonObject values() const { return m_values; }

private:
  QTemporaryDir m_dir;
  QString m_path;
  QJsonObject m_values;
  QJsonObject m_previousOverrides;
  std::optional<QByteArray> m_previousEnv;
  QSslConfiguration m_previousTls;
};
