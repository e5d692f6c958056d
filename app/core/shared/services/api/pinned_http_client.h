#pragma once

// HTTPS exchanges over the shared network manager with the platform's
// certificate validation (never relaxed), the pin check of CertPinning and a
// deadline for the whole exchange on the app clock.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QHttpMultiPart;

// Stops one exchange from outside: a running one fails at once, one that has
// not started yet fails before anything is sent. Shared between the caller
// and the exchange.
class HttpAbortHandle {
public:
  void abort();
  bool isAborted() const { return m_aborted; }

private:
  friend class PinnedHttpClient;
  friend class PeerFetch;
  bool m_aborted = false;
  std::function<void()> m_stopRunning;
};

struct HttpOutgoing {
  QUrl url;
  QByteArray method = "GET";
  QList<std::pair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> body;
  Millis timeout{12000};  // 0: no deadline for the exchange
  // The deadline ends with the answer's status and headers; the body may
  // then take longer (the inactivity limit still holds).
  bool deadlineUntilHeaders = false;
  bool followRedirects = false;
  // Asked before each redirect hop is followed (implies following); a hop
  // it refuses ends the exchange as a transport failure.
  std::function<QCoro::Task<bool>(QUrl)> judgeRedirect;
  // Plain http too; only for addresses a policy has judged.
  bool allowPlainHttp = false;
  // Neither sends the shared cookie jar's cookies nor keeps the answer's:
  // for addresses that others choose.
  bool withoutCookies = false;
  // An answer whose body grows past this is dropped as a transport failure.
  std::optional<qint64> maxBodyBytes;
  // Nothing sent or received for this long on the app clock ends the exchange.
  std::optional<Millis> inactivityLimit;
  // The same once the answer's head is in: the body stops coming for this
  // long. Waiting for the head is left to `timeout`.
  std::optional<Millis> bodyInactivityLimit;

  // A streamed request body in place of `body`, read as the socket takes it.
  std::shared_ptr<QHttpMultiPart> multipart;
  std::function<void(qint64 sent, qint64 total)> onUploadProgress;
  // A streamed answer: the body of a 2xx answer goes to the sink chunk by
  // chunk instead of into HttpAnswer::body; a sink that returns false ends
  // the exchange. Other answers are read whole as usual.
  std::function<bool(const QByteArray& chunk)> sink;
  std::function<void(qint64 received, qint64 total)> onDownloadProgress;  // total -1 when not stated
  // At most this much of the answer waits in memory to be read; the
  // connection is read no faster than the answer is taken (a large
  // download to disk). Unset: no bound.
  std::optional<qint64> readBufferBytes;
  std::shared_ptr<HttpAbortHandle> abortHandle;
};

struct HttpAnswer {
  int status = 0;
  QByteArray body;
  QHash<QByteArray, QByteArray> headers;  // lower-case names; repeated values joined by ","

  std::optional<QString> header(const QByteArray& lowerName) const;
};

// Nothing usable came back: no connection, a refused certificate, a deadline.
class HttpTransportError : public std::exception {
public:
  enum class Kind { offline, timeout, transport };
  HttpTransportError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)), m_what(m_text.toStdString()) {}
  Kind kind() const { return m_kind; }
  const QString& text() const { return m_text; }
  const char* what() const noexcept override { return m_what.c_str(); }
  static QString kindName(Kind kind);

private:
  Kind m_kind;
  QString m_text;
  std::string m_what;
};

// What one exchange came to: the whole answer, or the failure that left
// none. Exactly one of the two is set.
struct HttpExchangeResult {
  std::optional<HttpAnswer> answer;
  std::optional<HttpTransportError> failure;
};

// What a streamed exchange tells its owner, in this order: the status and
// headers once, then each piece of the body as it arrives, then the end
// (with the failure when there was one). Nothing is called after the
// exchange was aborted or destroyed; a callback may do either.
struct HttpStreamCallbacks {
  std::function<void(const HttpAnswer& head)> onHead;  // the body is empty
  std::function<void(const QByteArray& piece)> onPiece;
  std::function<void(const std::optional<HttpTransportError>& failure)> onEnd;
};

// One streamed exchange. Its deadline counts from the last byte received:
// an answer that stays silent for `HttpOutgoing::timeout` fails as a
// timeout, however long the whole answer takes.
class HttpStreamExchange {
public:
  HttpStreamExchange(HttpOutgoing outgoing, HttpStreamCallbacks callbacks);
  ~HttpStreamExchange();
  HttpStreamExchange(const HttpStreamExchange&) = delete;
  HttpStreamExchange& operator=(const HttpStreamExchange&) = delete;

  // Cuts the connection; no callback follows.
  void abort();
  bool isOpen() const;

  struct State;

private:
  friend class PinnedHttpClient;
  std::shared_ptr<State> m_state;
};

class PinnedHttpClient {
public:
  // Sends one request and reads the whole answer. Throws HttpTransportError.
  QCoro::Task<HttpAnswer> send(HttpOutgoing outgoing);
  // The same exchange, its failure handed back instead of thrown: for callers
  // to whom a request cut short or unanswered is an everyday outcome (a map
  // tile no longer in view, a server out of reach).
  QCoro::Task<HttpExchangeResult> exchange(HttpOutgoing outgoing);
  // Sends one request and hands its answer on piece by piece, with the same
  // certificate validation and pin check. The body is never gathered here.
  std::unique_ptr<HttpStreamExchange> openStream(HttpOutgoing outgoing, HttpStreamCallbacks callbacks);
  // Ends every exchange this client opened that is still running.
  void close();

private:
  std::vector<std::weak_ptr<HttpStreamExchange::State>> m_streams;
};
