#include "features/ai_host/services/engine_http.h"

#include "core/shared/services/api/shared_network.h"
#include "features/ai_host/services/ai_host_process_state.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

// The local engines' network manager, made on first use.
struct EngineNetwork {
  std::unique_ptr<QNetworkAccessManager> manager;
};

namespace {

class EngineNoCookies final : public QNetworkCookieJar {
public:
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QNetworkAccessManager& engineNetwork() {
  auto& nam = AiHostProcessState::instance().engineNetwork.get().manager;
  if (!nam) {
    nam = std::make_unique<QNetworkAccessManager>();
    nam->setProxy(QNetworkProxy::NoProxy);
    nam->setTransferTimeout(0);
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    nam->setAutoDeleteReplies(false);
    nam->setCookieJar(new EngineNoCookies);
    SharedNetwork::endFirstAtClose(*nam);
  }
  return *nam;
}

QNetworkRequest engineRequest(const QUrl& url, bool json) {
  QNetworkRequest r(url);
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  r.setTransferTimeout(0);
  if (json) r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  return r;
}

bool engineIsHttpStatusError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

QString engineErrorText(const QNetworkReply* reply) {
  const QString text = reply->errorString();
  if (!text.isEmpty()) return text;
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
  return QString::fromLatin1(name ? name : "network error");
}

// What one exchange came to: the answer, or why there is none.
struct EngineOutcome {
  std::optional<EngineAnswer> answer;
  std::string failure;
  bool timedOut = false;
};

EngineOutcome engineFailure(std::string text, bool timedOut = false) {
  return EngineOutcome{std::nullopt, std::move(text), timedOut};
}

// `verb` empty: GET, or POST when `post`; otherwise that method with the JSON body.
QCoro::Task<EngineOutcome> engineAttempt(QUrl url, QByteArray body, bool post, Millis limit, QByteArray verb) {
  if (SharedNetwork::isClosing()) co_return engineFailure("closing");
  QNetworkAccessManager& nam = engineNetwork();
  QNetworkReply* raw = !verb.isEmpty() ? nam.sendCustomRequest(engineRequest(url, true), verb, body)
                       : post          ? nam.post(engineRequest(url, true), body)
                                       : nam.get(engineRequest(url, false));
  QPointer<QNetworkReply> reply(raw);
  auto timedOut = std::make_shared<bool>(false);
  ClockTimer deadline = Clock::instance().startTimer(limit, false, raw, [raw, timedOut] {
    *timedOut = true;
    raw->abort();
  });
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw] {
    if (raw->bytesAvailable() > EngineHttp::maxAnswerBytes) raw->abort();
  });
  if (!raw->isFinished()) co_await raw;
  deadline.cancel();
  if (!reply) co_return engineFailure("request dropped");
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
  if (*timedOut) co_return engineFailure(QStringLiteral("timed out after %1 ms").arg(limit.count()).toStdString(), true);
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (reply->error() != QNetworkReply::NoError && !(status.isValid() && engineIsHttpStatusError(reply->error())))
    co_return engineFailure(engineErrorText(reply).toStdString());
  if (!status.isValid()) co_return engineFailure("no HTTP status");
  EngineAnswer answer;
  answer.status = status.toInt();
  answer.body = reply->readAll();
  co_return EngineOutcome{std::move(answer), {}, false};
}

QCoro::Task<EngineAnswer> engineExchange(QUrl url, QByteArray body, bool post, Millis limit, QByteArray verb) {
  EngineOutcome outcome = co_await engineAttempt(std::move(url), std::move(body), post, limit, std::move(verb));
  if (outcome.timedOut) throw EngineHttpTimeout(outcome.failure);
  if (!outcome.answer) throw EngineHttpError(outcome.failure);
  EngineAnswer answer = std::move(*outcome.answer);
  co_return answer;
}

}  // namespace

QCoro::Task<std::optional<EngineAnswer>> EngineHttp::tryGet(QUrl url, Millis limit) {
  EngineOutcome outcome = co_await engineAttempt(std::move(url), QByteArray(), false, limit, QByteArray());
  std::optional<EngineAnswer> answer = std::move(outcome.answer);
  co_return answer;
}

QCoro::Task<EngineAnswer> EngineHttp::get(QUrl url, Millis limit) { return engineExchange(std::move(url), QByteArray(), false, limit, QByteArray()); }

QCoro::Task<EngineAnswer> EngineHttp::postJson(QUrl url, QByteArray body, Millis limit) {
  return engineExchange(std::move(url), std::move(body), true, limit, QByteArray());
}

QCoro::Task<EngineAnswer> EngineHttp::deleteJson(QUrl url, QByteArray body, Millis limit) {
  return engineExchange(std::move(url), std::move(body), true, limit, QByteArrayLiteral("DELETE"));
}

struct EngineStream::State {
  QPointer<QNetworkReply> reply;
  QByteArray buffer;
  bool finished = false;
  bool headers = false;
  QString failure;
  AsyncEvent changed;

  ~State() {
    if (reply) {
      reply->disconnect();
      reply->abort();
      reply->deleteLater();
    }
  }
};

EngineStream::EngineStream() : m_state(std::make_shared<State>()) {}
EngineStream::~EngineStream() = default;

QCoro::Task<int> EngineStream::open(QUrl url, QByteArray body, Millis untilStart) {
  const std::shared_ptr<State> state = m_state;
  QNetworkReply* raw = engineNetwork().post(engineRequest(url, true), body);
  state->reply = raw;
  const std::weak_ptr<State> weak = state;
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [weak] {
    if (auto s = weak.lock()) {
      s->headers = true;
      s->changed.notify();
    }
  });
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [weak, raw] {
    if (auto s = weak.lock()) {
      s->buffer += raw->readAll();
      s->changed.notify();
    }
  });
  QObject::connect(raw, &QNetworkReply::finished, raw, [weak, raw] {
    if (auto s = weak.lock()) {
      s->buffer += raw->readAll();
      const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (raw->error() != QNetworkReply::NoError && !(status.isValid() && engineIsHttpStatusError(raw->error())))
        s->failure = engineErrorText(raw);
      s->finished = true;
      s->changed.notify();
    }
  });
  bool late = false;
  ClockTimer deadline = Clock::instance().startTimer(untilStart, false, raw, [weak, &late] {
    if (auto s = weak.lock()) {
      late = true;
      s->changed.notify();
    }
  });
  while (!state->headers && !state->finished && !late) co_await state->changed.wait();
  deadline.cancel();
  if (late) throw EngineHttpError(QStringLiteral("no answer within %1 ms").arg(untilStart.count()).toStdString());
  if (!state->failure.isEmpty()) throw EngineHttpError(state->failure.toStdString());
  const QVariant status = state->reply ? state->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
  if (!status.isValid()) throw EngineHttpError("no HTTP status");
  co_return status.toInt();
}

QCoro::Task<std::optional<QByteArray>> EngineStream::nextLine(Millis idle) {
  const std::shared_ptr<State> state = m_state;
  for (;;) {
    const qsizetype lf = state->buffer.indexOf('\n');
    const qsizetype cr = state->buffer.indexOf('\r');
    qsizetype end = -1;
    if (lf >= 0 && (cr < 0 || lf < cr)) end = lf;
    // A CR at the end of what came so far may be the first half of a CRLF.
    else if (cr >= 0 && (cr + 1 < state->buffer.size() || state->finished)) end = cr;
    if (end >= 0) {
      const QByteArray line = state->buffer.left(end);
      qsizetype skip = 1;
      if (state->buffer.at(end) == '\r' && end + 1 < state->buffer.size() && state->buffer.at(end + 1) == '\n') skip = 2;
      state->buffer.remove(0, end + skip);
      co_return line;
    }
    if (state->finished) {
      if (!state->failure.isEmpty()) throw EngineHttpError(state->failure.toStdString());
      if (state->buffer.isEmpty()) co_return std::nullopt;
      const QByteArray rest = std::exchange(state->buffer, {});
      co_return rest;
    }
    bool stalled = false;
    const qsizetype before = state->buffer.size();
    ClockTimer watch = Clock::instance().startTimer(idle, false, state->reply.data(), [&stalled, state] {
      stalled = true;
      state->changed.notify();
    });
    while (!stalled && !state->finished && state->buffer.size() == before) co_await state->changed.wait();
    watch.cancel();
    if (stalled) throw EngineHttpError(QStringLiteral("no data for %1 ms").arg(idle.count()).toStdString());
  }
}
