#pragma once

// Plain HTTP with the local engines on the loopback address: no proxy, no
// redirects, no cookies, deadlines on the app clock. A one-shot exchange
// gives status and body; a stream gives its status once the answer begins
// and then its body line by line (lines end at LF, CRLF or CR), reading on
// only when the caller asks for the next line.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkReply;

class EngineHttpError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  QString text() const { return QString::fromUtf8(what()); }
};

// The exchange took longer than its limit.
class EngineHttpTimeout : public EngineHttpError {
public:
  using EngineHttpError::EngineHttpError;
};

struct EngineAnswer {
  int status = 0;
  QByteArray body;
};

class EngineHttp {
public:
  static constexpr qsizetype maxAnswerBytes = 64 * 1024 * 1024;

  // GET (empty body and `post` false) or POST as JSON. Throws EngineHttpError
  // on a transport failure or when the whole exchange took longer than `limit`.
  static QCoro::Task<EngineAnswer> get(QUrl url, Millis limit);
  // A GET whose failure, a deadline included, is no answer rather than an
  // exception: for asking whether an engine is there at all, which on most
  // machines it is not.
  static QCoro::Task<std::optional<EngineAnswer>> tryGet(QUrl url, Millis limit);
  static QCoro::Task<EngineAnswer> postJson(QUrl url, QByteArray body, Millis limit);
  static QCoro::Task<EngineAnswer> deleteJson(QUrl url, QByteArray body, Millis limit);
};

class EngineStream {
public:
  EngineStream();
  ~EngineStream();
  EngineStream(const EngineStream&) = delete;
  EngineStream& operator=(const EngineStream&) = delete;

  // POSTs `body` as JSON; completes with the status once the answer's
  // headers came. Throws EngineHttpError on failure or when nothing came
  // within `untilStart`.
  QCoro::Task<int> open(QUrl url, QByteArray body, Millis untilStart);
  // The next line without its end; none at the end of the body. Throws
  // EngineHttpError when the connection fails or no byte came within `idle`.
  QCoro::Task<std::optional<QByteArray>> nextLine(Millis idle);

private:
  struct State;
  std::shared_ptr<State> m_state;
};
