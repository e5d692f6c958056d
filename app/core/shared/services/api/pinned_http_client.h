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

struct HttpOutgoing {
  QUrl url;
  QByteArray method = "GET";
  QList<std::pair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> body;
  Millis timeout{12000};
  bool followRedirects = false;
  // An answer whose body grows past this is dropped as a transport failure.
  std::optional<qint64> maxBodyBytes;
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
  // Sends one request and hands its answer on piece by piece, with the same
  // certificate validation and pin check. The body is never gathered here.
  std::unique_ptr<HttpStreamExchange> openStream(HttpOutgoing outgoing, HttpStreamCallbacks callbacks);
  // Ends every exchange this client opened that is still running.
  void close();

private:
  std::vector<std::weak_ptr<HttpStreamExchange::State>> m_streams;
};
