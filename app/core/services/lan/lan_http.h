#pragma once

// One plain-HTTP exchange with a device on the local network: no proxy, no
// redirects, no cookies kept or sent, deadlines on the app clock and a cap on
// the answer, so a device (or whatever answers at its address) can neither
// stall nor flood the app, nor plant anything for the next request.
// The caller has already checked the host with the private-host rule.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QHttpMultiPart;

// Stops the caller's exchanges: the one in flight at once (its connection is
// closed), and every later one that carries the handle before it is sent.
class LanHttpAbort {
public:
  void abort();
  bool isAborted() const { return m_aborted; }

private:
  friend class LanHttp;
  bool m_aborted = false;
  std::function<void()> m_stop;
};

struct LanHttpRequest {
  QUrl url;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // Sent instead of `body` when set; the exchange takes ownership.
  QHttpMultiPart* multipart = nullptr;
  Millis firstByte{2000};       // until the answer's headers
  Millis afterFirstByte{2000};  // from the headers to the end of the body
  std::optional<Millis> whole;  // the entire exchange, when limited as one
  qsizetype maxAnswerBytes = 64 * 1024;
  std::shared_ptr<LanHttpAbort> abort;
};

struct LanHttpAnswer {
  int status = 0;
  QByteArray body;
};

class LanHttpError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class LanHttp {
public:
  // POSTs the request. Throws LanHttpError when no whole answer came: transport
  // failure, a deadline, or an answer over the cap.
  static QCoro::Task<LanHttpAnswer> post(LanHttpRequest request);
  // The same for a GET; the request's body is not sent.
  static QCoro::Task<LanHttpAnswer> get(LanHttpRequest request);

private:
  static QCoro::Task<LanHttpAnswer> exchange(LanHttpRequest request, bool isGet);
};
