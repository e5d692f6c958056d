/*
 * Runs one text turn with the support service as a start request followed by polling. ask hands
 * its limits to the static run, which reads the token, posts the message, checks the job id it
 * gets back and polls until the job reports done or error or the polls run out. Failed starts and
 * unusable answers go through report, which logs them and returns the exception for run to throw.
 * A missing token, a caller that has gone and running out of polls are thrown without a record.
 * The voice service shares the base address and the body decoding.
 */
#include "features/support/data/support_ai_service.h"

#include "core/config/build_settings.h"
#include "core/observability/redact_sensitive.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/ordered_json.h"
#include "core/voice_assist/client_actions_consumer.h"
#include "l10n/keys/support.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariantMap>

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// The text form of a JSON value: strings as they are, null as empty, other
// values as JSON.
QString supportTextOf(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  // A missing key arrives as undefined and reads like null, so callers can pass object.value(...)
  // without checking it first.
  if (value.isUndefined() || value.isNull()) return {};
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isDouble()) return OrderedJsonIo::toQString(OrderedJsonIo::fromQJson(value));
  return OrderedJsonIo::toQString(OrderedJsonIo::fromQJson(value));
}

// A key set to null counts as missing, so run then takes its fallback for the conversation id or
// the text.
bool supportHas(const QJsonObject& object, const char* key) {
  const QJsonValue v = object.value(QLatin1String(key));
  return !v.isUndefined() && !v.isNull();
}

// None both for text that does not parse and for JSON that is not an object, such as "[1]".
std::optional<QJsonObject> supportObjectOf(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// Extends the base path instead of replacing it: "/ai" with the tail "/conversation/turn-async"
// gives "/ai/conversation/turn-async". The path is read in encoded form so that percent escapes
// already in it keep their meaning. The tail has to bring its own leading slash, as baseUrl strips
// the trailing ones.
QUrl supportEndpoint(const QUrl& base, const QString& tail) {
  QUrl url = base;
  url.setPath(base.path(QUrl::FullyEncoded) + tail, QUrl::TolerantMode);
  return url;
}

}  // namespace

QString supportDecodeBody(const QByteArray& body, const std::optional<QString>& contentType) {
  QByteArray charset;
  if (contentType) {
    for (const QString& part : contentType->split(QLatin1Char(';'))) {
      const QString p = part.trimmed();
      // The name of the parameter matches in any case and its value may be quoted: both
      // charset=utf-8 and Charset="utf-8" give utf-8. When several are present, the last one
      // counts.
      if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
        QString name = p.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
          name = name.mid(1, name.size() - 2);
        charset = name.toLatin1();
      }
    }
  }
  if (charset.isEmpty()) return QString::fromUtf8(body);
  QStringDecoder decoder(charset.constData());
  if (!decoder.isValid()) return QString::fromUtf8(body);
  return decoder.decode(body);
}

std::optional<QUrl> SupportAiService::baseUrl() {
  QString text = BuildSettings::instance().string(QLatin1String(baseSetting)).trimmed();
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  // supportEndpoint changes only the path, so a query or fragment of the setting would stay on
  // each request URL. Such an address counts as none, and so does one that carries user info.
  if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) return std::nullopt;
  return url;
}

bool SupportAiService::looksLikeProvidersBusy(const QString& text) {
  // The text is lowered once, so the signs below have to be written in lower case to match.
  const QString lower = text.toLower();
  for (const char* sign : {"all providers failed", "experiencing high demand", "\"code\": 503", "\"code\": 429"})
    if (lower.contains(QLatin1String(sign))) return true;
  return false;
}

namespace SupportSentences {

QString text(SupportFailure failure) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // There is no default label, so a compiler that checks enum switches can point out a new failure
  // without a sentence. The general sentence after the switch serves `failed` and keeps a return
  // on each path.
  switch (failure) {
    case SupportFailure::signIn: return t.text(tx::supportFailSignIn);
    case SupportFailure::network: return t.text(tx::supportFailNetwork);
    case SupportFailure::signInFailed: return t.text(tx::supportFailSignInFailed);
    case SupportFailure::busy: return t.text(tx::supportFailBusy);
    case SupportFailure::unavailable: return t.text(tx::supportFailUnavailable);
    case SupportFailure::notStarted: return t.text(tx::supportFailNotStarted);
    case SupportFailure::stillWorking: return t.text(tx::supportFailStillWorking);
    case SupportFailure::failed: break;
  }
  return t.text(tx::supportFailFailed);
}

}  // namespace SupportSentences

// The order decides overlapping cases. A refused token wins over whatever the body says, and the
// busy signs are looked for before the gateway statuses: a 502 whose body says "All providers
// failed" is busy, a 502 without such a sign is unavailable, and a plain 500 is failed.
SupportFailure SupportAiService::failureFor(int status, const QString& body) {
  if (status == 401 || status == 403) return SupportFailure::signInFailed;
  if (status == 503 || looksLikeProvidersBusy(body)) return SupportFailure::busy;
  if (status == 502 || status == 504) return SupportFailure::unavailable;
  return SupportFailure::failed;
}

std::optional<QString> SupportAiService::jobSegment(const QString& jobId) {
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]{1,200}$"));
  // "." and ".." would pass the pattern, since it allows dots, but in a path they mean the current
  // and the parent folder. They are therefore refused by name.
  if (jobId == QLatin1String(".") || jobId == QLatin1String("..") || !allowed.match(jobId).hasMatch())
    return std::nullopt;
  return QString::fromLatin1(QUrl::toPercentEncoding(jobId));
}

QCoro::Task<SupportAiException> SupportAiService::report(QString stage, SupportFailure failure,
                                                         std::optional<int> status, std::optional<QString> body,
                                                         std::optional<QString> cause) {
  // The cause comes before the body as the detail. With neither, the detail is empty and what()
  // falls back to the member's sentence.
  SupportAiException exception(failure, cause.value_or(body.value_or(QString())));
  try {
    const std::optional<QUrl> base = baseUrl();
    // When the setting was refused as an address, its raw text is recorded instead, so the entry
    // still shows what was configured.
    const QString baseText = base ? base->toString() : BuildSettings::instance().string(QLatin1String(baseSetting));
    QString line = QStringLiteral("Support AI request failed");
    if (status) line += QStringLiteral(" (HTTP ") + QString::number(*status) + QLatin1Char(')');
    line += QStringLiteral(" at /") + stage;
    QVariantMap extra;
    extra.insert(QStringLiteral("endpoint"), redactSensitive(baseText + QStringLiteral("/conversation/") + stage));
    if (status) extra.insert(QStringLiteral("statusCode"), QString::number(*status));
    if (body) extra.insert(QStringLiteral("responseBody"), redactSensitive(body->left(bodyLogLimit)));
    // Only 401 and 403 are logged as errors. A 503, or a transport failure that has no status at
    // all, is a warning.
    const QString level = status && (*status == 401 || *status == 403) ? QStringLiteral("error") : QStringLiteral("warn");
    co_await DiagnosticLogService::instance().log(level, line, std::nullopt, QLatin1String(logTag), cause, extra);
  } catch (...) {
    // The member's sentence matters more than its record; a log that
    // cannot take the entry must not replace it.
  }
  co_return exception;
}

// Not a coroutine itself: the limits are read from this object during the call, and run is static
// and works from its own parameters from then on.
QCoro::Task<SupportReply> SupportAiService::ask(std::optional<QString> conversationId, QString message,
                                                std::optional<AliveToken::Watch> alive) const {
  const Limits limits{startTimeout, pollTimeout, pollInterval, maxPolls};
  return run(limits, std::move(conversationId), std::move(message), std::move(alive));
}

QCoro::Task<SupportReply> SupportAiService::run(Limits limits, std::optional<QString> conversationId, QString message,
                                                std::optional<AliveToken::Watch> alive) {
  // Without a watch this stays false and the turn runs to its end. It is asked again after waits,
  // because the caller can go during any of them.
  const auto gone = [&alive] { return alive && !*alive; };

  // Headers first: without a token nothing is sent and nothing recorded.
  const AuthSession stored = co_await AuthStorage::read();
  const QString token = stored.token.value_or(QString());
  if (token.isEmpty()) throw SupportAiException(SupportFailure::signIn);
  if (gone()) throw SupportAiException(SupportFailure::failed);
  const Headers headers{{"Authorization", "Bearer " + token.toUtf8()}, {"content-type", "application/json"}};

  const std::optional<QUrl> base = baseUrl();
  if (!base) {
    const QString cause = QStringLiteral("the support-AI address is not an https address");
    // report only builds and records the exception; throwing it is left to the caller, here and at
    // the other uses below.
    SupportAiException refused = co_await report(QStringLiteral("turn-async"), SupportFailure::unavailable,
                                                 std::nullopt, std::nullopt, cause);
    throw refused;
  }

  OrderedJson start = OrderedJson::object();
  // The first turn has no id yet and leaves the key out instead of sending it empty.
  if (conversationId) start["conversation_id"] = conversationId->toStdString();
  start["message"] = message.toStdString();

  HttpOutgoing outgoing;
  outgoing.url = supportEndpoint(*base, QStringLiteral("/conversation/turn-async"));
  outgoing.method = "POST";
  outgoing.headers = headers;
  outgoing.body = OrderedJsonIo::toBytes(start);
  outgoing.timeout = limits.startTimeout;
  outgoing.followRedirects = false;
  outgoing.withoutCookies = true;

  PinnedHttpClient client;
  HttpAnswer answer;
  // A catch block cannot contain co_await, so the handlers only keep the text and the report is
  // awaited after them.
  std::optional<QString> sendFailure;
  try {
    answer = co_await client.send(std::move(outgoing));
  } catch (const HttpTransportError& e) {
    sendFailure = e.text();
  } catch (const std::exception& e) {
    sendFailure = QString::fromUtf8(e.what());
  }
  if (sendFailure) {
    SupportAiException e = co_await report(QStringLiteral("turn-async"), SupportFailure::network, std::nullopt,
                                           std::nullopt, sendFailure);
    throw e;
  }
  const QString startBody = supportDecodeBody(answer.body, answer.header("content-type"));
  if (answer.status != 200) {
    SupportAiException e = co_await report(QStringLiteral("turn-async"), failureFor(answer.status, startBody),
                                           answer.status, startBody);
    throw e;
  }
  const std::optional<QJsonObject> started = supportObjectOf(startBody);
  // The id has to be a JSON string that jobSegment accepts. An unreadable body, a missing id and a
  // numeric one such as 42 all end as notStarted, although the status was 200.
  const QJsonValue jobValue = started ? started->value("job_id") : QJsonValue();
  const std::optional<QString> segment = jobValue.isString() ? jobSegment(jobValue.toString()) : std::nullopt;
  if (!segment) {
    SupportAiException e = co_await report(QStringLiteral("turn-async"), SupportFailure::notStarted, 200, startBody);
    throw e;
  }

  const QUrl pollUrl = supportEndpoint(*base, QStringLiteral("/conversation/result/") + *segment);
  // With the defaults the pauses alone add up to 70 x 2.5 s = 175 s. The time the polls themselves
  // take comes on top, up to the poll timeout for each.
  for (int poll = 0; poll < limits.maxPolls; ++poll) {
    // The pause comes before the first poll too, as the job has only just been started.
    co_await delay(limits.pollInterval);
    if (gone()) throw SupportAiException(SupportFailure::failed);
    // Built anew in each round, because sending moves the request away.
    HttpOutgoing get;
    get.url = pollUrl;
    get.headers = headers;
    get.timeout = limits.pollTimeout;
    get.followRedirects = false;
    get.withoutCookies = true;
    HttpAnswer polled;
    bool answered = false;
    try {
      polled = co_await client.send(std::move(get));
      answered = true;
    } catch (const std::exception&) {
      // A lost or slow poll costs its turn only: the next poll follows.
    }
    // Asked a second time because the poll was a wait as well; an answer for a caller that has
    // gone is dropped unread.
    if (gone()) throw SupportAiException(SupportFailure::failed);
    // Another status costs only this round, just like a lost poll. If it stays that way to the
    // last round, the turn ends as stillWorking.
    if (!answered || polled.status != 200) continue;

    const QString body = supportDecodeBody(polled.body, polled.header("content-type"));
    const std::optional<QJsonObject> job = supportObjectOf(body);
    // A 200 that is not a JSON object ends the turn at once; it is not polled again.
    if (!job) {
      SupportAiException e = co_await report(QStringLiteral("result"), SupportFailure::failed, 200, body);
      throw e;
    }
    // Only "done" and "error" end the loop. Any other text, or a missing status, which reads as
    // empty, leads to the next poll.
    const QString status = supportTextOf(job->value("status"));
    if (status == QLatin1String("done")) {
      // A finished job without a reply object still succeeds: the caller gets its own conversation
      // id back and the fixed no-reply sentence as the text.
      const QJsonValue replyValue = job->value("reply");
      const std::optional<QJsonObject> reply =
          replyValue.isObject() ? std::optional<QJsonObject>(replyValue.toObject()) : std::nullopt;
      SupportReply out;
      if (reply && supportHas(*reply, "conversation_id"))
        out.conversationId = supportTextOf(reply->value("conversation_id"));
      else
        out.conversationId = conversationId.value_or(QString());
      out.text = reply && supportHas(*reply, "text") ? supportTextOf(reply->value("text"))
                                                               : AppLocalizations::of(nullptr).text(tx::supportNoReply);
      out.clientActions = ClientActionsConsumer::extract(reply);
      co_return out;
    }
    if (status == QLatin1String("error")) {
      QString raw;
      if (supportHas(*job, "error_raw"))
        raw = supportTextOf(job->value("error_raw"));
      else if (supportHas(*job, "error"))
        raw = supportTextOf(job->value("error"));
      // Either sign is enough: the kind the job names, or the wording of its raw error. "All
      // providers failed" without a kind is therefore busy too.
      const bool busy = supportTextOf(job->value("error_kind")) == QLatin1String("providers_busy") ||
                        looksLikeProvidersBusy(raw);
      // What the job said of its failure is the record's; the member reads ours.
      SupportAiException e =
          co_await report(QStringLiteral("result"), busy ? SupportFailure::busy : SupportFailure::failed, 200, body);
      throw e;
    }
  }
  // All polls are used up without a final status. The job may still be running on the service;
  // only the waiting ends here.
  throw SupportAiException(SupportFailure::stillWorking);
}
