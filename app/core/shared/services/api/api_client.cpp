/*
 * Sends REST requests through one pinned HTTP client and turns each outcome into an ApiResponse or
 * an exception. request is the spine: it refreshes the token when needed, builds the URL and
 * headers, checks that the session is still the one it began with, and sends. It then sorts the
 * outcome in a fixed order: transport failure, 429, changed account, 401 with a retry, unreadable
 * body, success, refusal. The ports, the grace deadline and the marks that hold back repeated
 * notices and reports live in one shared ApiClientState, so they apply across requests.
 */
#include "core/shared/services/api/api_client.h"

#include "core/config/app_env.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client_state.h"
#include "core/shared/services/api/api_failure_log.h"
#include "core/shared/services/api/api_offline_copies.h"
#include "core/shared/services/api/api_process_state.h"
#include "core/shared/services/api/api_route_budget.h"
#include "core/shared/services/api/auth_refresh_gate.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/api.h"
#include "platform/network_links.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>
#include <QWindow>

#include <memory>

namespace {

// One link other than `none` is enough for true; an empty list gives false.
QCoro::Task<bool> apiNetworkPresent() {
  try {
    const QList<NetworkLink> links = co_await NetworkLinkService::instance().links();
    for (NetworkLink link : links)
      if (link != NetworkLink::none) co_return true;
  } catch (...) {
    // An unknown answer counts as no network, as the transport said.
  }
  co_return false;
}


// For this long after a transport notice no further one is shown, so a page whose requests all
// fail at once raises a single message.
constexpr qint64 kApiTransportNoticeMs = 6000;
// Counted per status code: a first 403 is still reported while 401s are being held back.
constexpr qint64 kApiAuthReportThrottleMs = 30000;

ApiClientState& apiState() { return apiClientState(); }

PinnedHttpClient& pinnedHttp() {
  auto& s = apiState();
  // Created at first use and kept in the state, so later requests share the same pinned client.
  if (!s.pinnedHttp) s.pinnedHttp = CertPinning::createPinnedClient();
  return *s.pinnedHttp;
}

QString apiEndpointBase() { return AppEnv::apiBaseUrl(); }

QString apiPercentEncoded(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

QString apiBoolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// request() sends a method not listed here as a GET without a body, so a new verb has to be added
// here first. The comparison is case-sensitive; request() passes the name in upper case.
bool apiMethodCarriesBody(const QString& method) {
  return method == u"POST" || method == u"PUT" || method == u"PATCH" || method == u"DELETE";
}

// Later entries replace earlier ones of the same name (any case).
void apiSetHeader(QList<std::pair<QByteArray, QByteArray>>& headers, const QString& name, const QString& value) {
  const QByteArray key = name.toUtf8();
  headers.removeIf([&](const auto& h) { return h.first.compare(key, Qt::CaseInsensitive) == 0; });
  headers.append({key, value.toUtf8()});
}

struct ApiTransportFailure {
  HttpTransportError::Kind kind;
  QString text;
};

}  // namespace

namespace {
ApiClientPorts apiDefaultPorts() {
  ApiClientPorts ports;
  ports.showMessage = [](const QString& text) {
    MessageOptions options;
    options.report = false;
    MessageService::show(text, options);
  };
  ports.routeToSignIn = [] { AppNavigator::toLoginClearingHistory(); };
  return ports;
}
}  // namespace

// The state is built with the default ports, so request() can show its notices even when setPorts
// is never called.
ApiClientState& apiClientState() { return ApiProcessState::instance().apiClient.get([] { return ApiClientState{.ports = apiDefaultPorts()}; }); }

ApiBody::ApiBody(const QJsonObject& json) : m_bytes(QJsonDocument(json).toJson(QJsonDocument::Compact)) {}
ApiBody::ApiBody(const QJsonArray& json) : m_bytes(QJsonDocument(json).toJson(QJsonDocument::Compact)) {}
// A QJsonDocument is built from an object or an array, while a QJsonValue may also be a string, a
// number or null, so this one goes through the ordered writer.
ApiBody::ApiBody(const QJsonValue& json) : m_bytes(OrderedJsonIo::toBytes(OrderedJsonIo::fromQJson(json))) {}
ApiBody::ApiBody(const OrderedJson& json) : m_bytes(OrderedJsonIo::toBytes(json)) {}

// Replaces all ports at once; those set by an earlier call are not kept. An unset showMessage or
// routeToSignIn goes back to its default, while an unset saveRotatedTokens stays empty.
void ApiClient::setPorts(ApiClientPorts ports) {
  const ApiClientPorts defaults = apiDefaultPorts();
  if (!ports.showMessage) ports.showMessage = defaults.showMessage;
  if (!ports.routeToSignIn) ports.routeToSignIn = defaults.routeToSignIn;
  apiState().ports = std::move(ports);
}

void ApiClient::setForegroundCheck(std::function<bool()> check) { apiState().foregroundCheck = std::move(check); }

// --- grace and foreground -------------------------------------------------

void ApiClient::beginColdStartGrace(Millis duration) {
  // Monotonic time keeps a change of the computer's clock from stretching or cutting the window. A
  // later call replaces the deadline, even with an earlier one.
  apiState().coldStartGraceUntilMs = Clock::instance().monotonicMs() + duration.count();
}

void ApiClient::endColdStartGrace() { apiState().coldStartGraceUntilMs.reset(); }

// Asking also clears a deadline that has passed. The deadline itself still counts as grace: begun
// at 1000 with 8000 ms, the window includes 9000 and is over at 9001.
bool ApiClient::inColdStartGrace() {
  auto& s = apiState();
  if (!s.coldStartGraceUntilMs) return false;
  if (Clock::instance().monotonicMs() > *s.coldStartGraceUntilMs) {
    s.coldStartGraceUntilMs.reset();
    return false;
  }
  return true;
}

bool ApiClient::defaultIsAppInForeground() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a GUI application there is no state to ask, and the answer is foreground, so notices
  // are not held back on that account.
  if (!gui) return true;
  // Before any window is shown the state is not known yet.
  bool anyShown = false;
  for (QWindow* w : QGuiApplication::topLevelWindows()) anyShown = anyShown || w->isVisible();
  if (!anyShown) return true;
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// --- URL, budget, reports -------------------------------------------------

QString ApiClient::encodePathSegment(const QString& segment) {
  // "." and ".." resolve away and would move the request to another path.
  // QUrl decodes an escaped dot ("%2E") back to a dot, so they cannot be sent
  // as a segment at all.
  if (segment == u"." || segment == u"..")
    throw ApiException(std::nullopt, QStringLiteral("Not a usable path segment: ") + segment);
  return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// Merges the query written in the path with `query`, whose entries win and come last: "/a?x=1&y=2"
// with x=5 gives "y=2&x=5".
QUrl ApiClient::buildUrl(const QString& rawPath, const ApiQuery& query) {
  QString path = rawPath;
  QList<std::pair<QString, QString>> params;
  const qsizetype q = rawPath.indexOf(u'?');
  if (q >= 0) {
    path = rawPath.left(q);
    const QUrlQuery own(rawPath.mid(q + 1));
    for (const auto& [key, value] : own.queryItems(QUrl::FullyDecoded)) {
      // A name in `query` overrides the path's own even when its value is absent, so an absent
      // value also removes a parameter the path carries. An empty value in the path's query is
      // dropped, while an empty one in `query` goes out as "key=".
      const bool overridden = std::any_of(query.begin(), query.end(), [&](const auto& e) { return e.first == key; });
      if (!overridden && !value.isEmpty()) params.append({key, value});
    }
  }
  for (const auto& [key, value] : query)
    if (value) params.append({key, *value});

  QUrl url(apiEndpointBase());
  if (!path.startsWith(u'/')) path.prepend(u'/');
  // Replaces any path the base URL has, so `path` must be complete from the root. Tolerant mode
  // keeps an escape such as "%2F" from encodePathSegment as it is; setPath's default mode would
  // turn it into "%252F".
  url.setPath(path, QUrl::TolerantMode);
  if (!params.isEmpty()) {
    QStringList parts;
    // Names and values are escaped one by one, so a value "a&b" goes out as "a%26b" and does not
    // split into two parameters.
    for (const auto& [key, value] : params) parts << apiPercentEncoded(key) + u'=' + apiPercentEncoded(value);
    url.setQuery(parts.join(u'&'), QUrl::TolerantMode);
  } else {
    url.setQuery(QString());
  }
  // request() builds the URL before it reads the session, so a plain HTTP address fails before the
  // bearer token is attached. The message leaves out the query and user info, which may hold
  // secrets.
  if (url.scheme().toLower() != u"https")
    throw ApiException(std::nullopt,
                       QStringLiteral("Insecure API URL: %1. HTTPS is required for messaging.")
                           .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
  return url;
}

void ApiClient::checkAdvertisedBudget(const QString& path, const std::optional<QString>& budgetHeader) {
  const auto fits = advertisedBudgetFits(path, budgetHeader);
  // An empty result gives nothing to compare and a true one means the client waits long enough;
  // neither is worth a warning.
  if (!fits || *fits) return;
  auto& s = apiState();
  // One warning per path string for as long as the state lives; paths that differ in an id count
  // separately.
  if (s.budgetDriftReported.contains(path)) return;
  s.budgetDriftReported.insert(path);
  const qint64 clientSeconds = apiTimeoutForPath(path).count() / 1000;
  AppErrors::message(QStringLiteral("Timeout budget drift: the server may now spend %1s on %2 but this client only "
                                    "waits %3s")
                         .arg(*budgetHeader, path)
                         .arg(clientSeconds),
                     QStringLiteral("api.timeout_budget_drift"), QStringLiteral("warning"));
}

void ApiClient::reportHttpFailure(int status, const QString& method, const QString& path, const QString& rawMessage) {
  const QString message = rawMessage.isEmpty() ? QStringLiteral("(no message)") : rawMessage;
  // Refusals with 401 or 403 tend to come in bursts from one cause and go through the throttle
  // below. Other statuses, and any failure of the token refresh itself, are reported each time.
  if ((status != 401 && status != 403) || path.contains(QLatin1String("/token/refresh"))) {
    AppErrors::report(QStringLiteral("API %1 on %2: %3").arg(status).arg(path, message), QStringLiteral("api.http"),
                      AppErrorReport{.extra = {{"path", path}, {"status", status}, {"method", method}}});
    return;
  }
  auto& s = apiState();
  const qint64 now = Clock::instance().monotonicMs();
  const auto last = s.lastAuthReportMs.constFind(status);
  // A 401 reported at 10000 ms silences those up to 39999; the one at 40000 is reported again.
  // Suppressed ones do not move the mark, so a steady stream still yields a report about every 30
  // seconds.
  if (last != s.lastAuthReportMs.constEnd() && now - last.value() < kApiAuthReportThrottleMs) return;
  s.lastAuthReportMs.insert(status, now);
  const QString error = status == 401 ? QStringLiteral("API 401 unauthorized (session/token rejected)")
                                      : QStringLiteral("API 403 forbidden");
  AppErrors::report(error, QStringLiteral("api.http"),
                    AppErrorReport{.extra = {{"path", path},
                                             {"status", status},
                                             {"method", method},
                                             {"message", message},
                                             {"note", QStringLiteral("first of a burst — later %1 responses within "
                                                                     "30s are suppressed (same root cause)")
                                                          .arg(status)}}});
}

void ApiClient::clearOfflineCopies(const QString& userId) { ApiOfflineCopies::clearForUser(userId); }

// --- the request ----------------------------------------------------------

QCoro::Task<ApiResponse> ApiClient::request(QString path, ApiRequestOptions options, std::source_location caller) {
  // Taken before the first co_await: a sign-out or account switch can happen during any suspension
  // below, and comparing with this value is how the request notices.
  const quint64 epochAtStart = AuthStorage::epoch();
  // Has to come before the session is read, so that the header carries the refreshed token.
  if (options.authenticated) co_await refreshIfNeeded();

  const QUrl url = buildUrl(path, options.query);

  QList<std::pair<QByteArray, QByteArray>> headers;
  apiSetHeader(headers, QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  apiSetHeader(headers, QStringLiteral("X-Correlation-Id"), AuthTelemetry::runId());
  // The order sets the precedence: the caller's headers replace the two defaults above, and the
  // session's token, set later, replaces an Authorization header of the caller.
  for (const auto& [name, value] : options.headers) apiSetHeader(headers, name, value);
  QString userId;
  if (options.authenticated) {
    const AuthSession session = co_await AuthStorage::read();
    // Nothing is sent for an account whose session ended since the request
    // began, nor for one that was left and is still stored (between two
    // accounts): what is still running for it drops out here.
    if (AuthStorage::epoch() != epochAtStart || !AuthStorage::isLive(session)) throw ApiSupersededException(path);
    // A live session without a token still sends its request, just without the header; a 401 to it
    // can then take the refresh path below.
    if (session.token && !session.token->isEmpty())
      apiSetHeader(headers, QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *session.token);
    userId = session.userId.value_or(QString());
  }

  const QString method = options.method.toUpper();
  const bool isGet = !apiMethodCarriesBody(method);
  std::optional<QString> cacheKey;
  // The key is made from the user and the URL, so accounts asking for the same URL do not share a
  // copy. Without a key, a copy is neither read on failure nor written on success.
  if (options.authenticated && isGet && options.cacheOffline && !ApiOfflineCopies::carriesSecrets(url))
    cacheKey = ApiOfflineCopies::keyFor(userId, url);

  const Millis timeout = apiTimeoutForPath(path);
  HttpOutgoing outgoing;
  outgoing.url = url;
  outgoing.method = isGet ? QByteArray("GET") : method.toUtf8();
  outgoing.headers = std::move(headers);
  if (!isGet && options.body) outgoing.body = options.body->bytes();
  outgoing.timeout = timeout;
  // Bearer tokens must never follow a redirect to another place.
  outgoing.followRedirects = !options.authenticated;

  // A server out of reach is an everyday outcome here (offline copies,
  // the notice below): it comes back as a value, not as an exception.
  HttpExchangeResult exchanged = co_await pinnedHttp().exchange(std::move(outgoing));
  std::optional<HttpAnswer> answer = std::move(exchanged.answer);
  std::optional<ApiTransportFailure> failure;
  if (exchanged.failure) failure = ApiTransportFailure{exchanged.failure->kind(), exchanged.failure->text()};

  if (failure) {
    // A stored copy ends the failure quietly, whatever its kind: no notice, no report and no log
    // line.
    if (cacheKey) {
      std::optional<ApiResponse> copy = co_await ApiOfflineCopies::read(*cacheKey);
      if (copy) co_return std::move(*copy);
    }
    // A refused or unreachable server looks to the transport like a missing
    // network; the links of this computer tell the two apart.
    bool noNetwork = false;
    if (failure->kind == HttpTransportError::Kind::offline) {
      const bool present = co_await apiNetworkPresent();
      noNetwork = !present;
    }
    const bool foreground = apiState().foregroundCheck ? apiState().foregroundCheck() : defaultIsAppInForeground();
    const bool coldStart = inColdStartGrace();
    auto& s = apiState();
    const qint64 now = Clock::instance().monotonicMs();
    const bool noticeShown = s.transportNoticeAtMs && now - *s.transportNoticeAtMs < kApiTransportNoticeMs;
    if (foreground && !coldStart && !noticeShown) {
      // The mark is set only when a notice is due, so a failure in the background or during the
      // grace window does not use up the six seconds of one the user could see.
      s.transportNoticeAtMs = now;
      const AppLocalizations& t = AppLocalizationScope::instance().current();
      QString text;
      switch (failure->kind) {
        case HttpTransportError::Kind::offline: text = noNetwork ? t.text(tx::apiNoInternet) : t.text(tx::apiServerUnreachable); break;
        case HttpTransportError::Kind::timeout: text = t.text(tx::apiServerTooSlow); break;
        case HttpTransportError::Kind::transport: text = t.text(tx::apiServerUnreachable); break;
      }
      if (s.ports.showMessage) s.ports.showMessage(text);
    }
    const QString kind = HttpTransportError::kindName(failure->kind);
    if (options.reportFailures) {
      AppErrors::report(QStringLiteral("HttpTransportError(%1): %2").arg(kind, failure->text),
                        QStringLiteral("api.transport"),
                        AppErrorReport{.tags = {{"endpoint", path},
                                                {"transport_kind", kind},
                                                {"app_foreground", apiBoolText(foreground)},
                                                {"cold_start", apiBoolText(coldStart)}},
                                       .extra = {{"path", path},
                                                 {"method", method},
                                                 {"timeoutSeconds", static_cast<qint64>(timeout.count() / 1000)},
                                                 {"appForeground", foreground},
                                                 {"coldStart", coldStart},
                                                 {"kind", kind}}});
    }
    const QString failed = noNetwork ? QStringLiteral("no network")
                           : kind == QLatin1String("transport") ? QStringLiteral("transport failure")
                                                                : QStringLiteral("transport ") + kind;
    ApiFailureLog::write(caller, method, path, failed);
    // Status 0 stands for an exchange that brought no HTTP answer; the exceptions thrown while
    // building the URL carry no status at all.
    throw ApiException(0, noNetwork ? QStringLiteral("No internet connection") : QStringLiteral("Network error"));
  }

  checkAdvertisedBudget(path, answer->header("x-server-timeout-budget-seconds"));
  const int status = answer->status;
  ApiResponse parsed;
  std::exception_ptr unreadable;
  // A parse failure is kept and thrown again further down, once 429 and 401 have had their turn: a
  // 401 with an unreadable body still leads to a refresh and a retry.
  try {
    parsed = ApiResponse::fromHttp(status, answer->body, answer->headers.value("content-type"));
  } catch (const ApiException&) {
    // A body that cannot be read still leaves the status to act on.
    unreadable = std::current_exception();
  }

  // A rate-limited request is not repeated here; the wait the server asked for travels in the
  // exception, for the caller to act on.
  if (status == 429) {
    ApiFailureLog::write(caller, method, path, QString::number(status));
    throw RateLimitedException(RateLimitedException::parseRetryAfter(answer->header("retry-after")),
                               parsed.message.isEmpty() ? QStringLiteral("Too many attempts") : parsed.message);
  }

  // The account changed while the request was out: its refusal is not the
  // next account's to refresh and retry (the retry would carry the next
  // account's token).
  if (AuthStorage::epoch() != epochAtStart && (status == 401 || status == 403))
    throw ApiSupersededException(status, path);

  if (status == 401 && options.authenticated && options.allowRetry && options.autoHandleUnauthorized) {
    AuthTelemetry::accessTokenExpired(QStringLiteral("401:") + path);
    try {
      co_await refreshToken(true);
    } catch (...) {
      // The refusal stands when no new token came: it is this request's failure.
      ApiFailureLog::write(caller, method, path, QString::number(status));
      throw;
    }
    ApiRequestOptions retry = options;
    // Bounds the recursion to one level: a second 401 skips this branch and ends as an ordinary
    // refusal.
    retry.allowRetry = false;
    // Running the whole request again reads the stored session anew and so picks up the new token.
    // Passing `caller` on keeps the log line under the code that asked first.
    co_return co_await request(path, std::move(retry), caller);
  }

  if (unreadable) {
    ApiFailureLog::write(caller, method, path, QStringLiteral("%1, an answer that cannot be read").arg(status));
    std::rethrow_exception(unreadable);
  }

  if (parsed.success) {
    // Copies are written at this point alone, so a refusal or an unreadable answer leaves an
    // earlier copy in place.
    if (cacheKey) ApiOfflineCopies::write(*cacheKey, parsed, answer->headers.value("content-type"));
    co_return parsed;
  }

  ApiFailureLog::write(caller, method, path, QString::number(status));
  // A refusal such as 404 is logged and thrown but not reported; a 500 is all three. The 401 that
  // led to a retry does not get here, though the retry's own 401 does.
  if (options.reportFailures && (status >= 500 || status == 401 || status == 403))
    reportHttpFailure(status, options.method, path, parsed.message);
  // Falls back from the answer's message to a reason found in its data and then to a fixed text,
  // so the exception has something to say.
  QString message = parsed.message;
  if (message.isEmpty()) message = ApiText::jsonErrorReason(parsed.data);
  if (message.isEmpty()) message = QStringLiteral("Request failed");
  throw ApiException(status, message, parsed.code);
}
