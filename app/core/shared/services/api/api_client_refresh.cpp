// ApiClient's token refresh and session checks.

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"

#include "core/runtime/async.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/session/session_lifecycle.h"
#include "core/shared/services/api/api_client_state.h"
#include "core/shared/services/api/api_offline_copies.h"
#include "core/shared/services/api/auth_refresh_gate.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/utils/json_read.h"

#include "core/shared/utils/utc_time.h"
#include "core/shared/utils/util.h"

#include <QDateTime>

namespace {

constexpr qint64 kApiSessionNoticeDebounceMs = 5000;
constexpr Millis kApiRefreshLockWait{15000};




const ApiClientPorts& apiClientPorts() { return apiClientState().ports; }

}  // namespace

bool ApiClient::isExpiringSoon(const std::optional<QString>& expireDate) {
  const auto at = UtcTime::parse(expireDate);
  if (!at) return true;
  return Clock::instance().nowUtc().addSecs(60) > *at;
}

bool ApiClient::isExpiredUtc(const std::optional<QString>& expireDate) {
  const auto at = UtcTime::parse(expireDate);
  if (!at) return true;
  return Clock::instance().nowUtc() > *at;
}

bool ApiClient::shouldEndSessionOnDefinitiveRejection(bool superseded, const QString& sentRefreshToken,
                                                      const QString& storedRefreshToken) {
  if (superseded) return false;
  if (sentRefreshToken.isEmpty()) return true;
  if (!storedRefreshToken.isEmpty() && storedRefreshToken != sentRefreshToken) return false;
  return true;
}

void ApiClient::reportForcedLogout(bool inGrace, const QString& reason, bool refreshAttempted,
                                   std::optional<int> status) {
  const QVariantMap extra{{"reason", reason},
                          {"status", status ? QString::number(*status) : QStringLiteral("null")},
                          {"endpoint", QStringLiteral("/token/refresh")},
                          {"refreshAttempted", refreshAttempted ? QStringLiteral("true") : QStringLiteral("false")},
                          {"inColdStartGrace", inGrace ? QStringLiteral("true") : QStringLiteral("false")}};
  fireAndForget(DiagnosticLogService::instance().logAnomaly(QStringLiteral("error"),
                                                            QStringLiteral("Forced logout / session cleared: ") + reason,
                                                            QStringLiteral("auth.forced_logout"), extra),
                QStringLiteral("api.forced_logout"));
}

void ApiClient::notifySessionExpired() {
  if (inColdStartGrace()) return;
  auto& last = apiClientState().lastSessionExpiredNoticeAtMs;
  const qint64 now = Clock::instance().monotonicMs();
  if (last && now - *last < kApiSessionNoticeDebounceMs) return;
  last = now;
  const ApiClientPorts& ports = apiClientPorts();
  try {
    if (ports.showMessage) ports.showMessage(QStringLiteral("Session expired"));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.session_notice"));
  }
  if (ports.routeToSignIn) ports.routeToSignIn();
}

void ApiClient::clearSessionExpiredNotice() { apiClientState().lastSessionExpiredNoticeAtMs.reset(); }

QCoro::Task<> ApiClient::refreshIfNeeded() {
  const AuthSession session = co_await AuthStorage::read();
  // Between two accounts there is none to refresh.
  if (!AuthStorage::isLive(session)) co_return;
  if (isExpiringSoon(session.expireDate)) co_await refreshToken(true);
}

QCoro::Task<> ApiClient::refreshToken(bool navigateOnFailure) {
  AuthTelemetry::beginRefreshCycle();
  AuthTelemetry::refreshStarted();
  std::exception_ptr error;
  try {
    AuthRefreshGate::Refresh refresh = [navigateOnFailure]() { return performRefresh(navigateOnFailure); };
    AuthRefreshGate::StillNeeded stillNeeded = []() -> QCoro::Task<bool> {
      const AuthSession session = co_await AuthStorage::read();
      co_return isExpiringSoon(session.expireDate);
    };
    co_await AuthRefreshGate::run(std::move(refresh), std::move(stillNeeded));
  } catch (...) {
    error = std::current_exception();
  }
  AuthTelemetry::endRefreshCycle();
  if (error) std::rethrow_exception(error);
}

// The caller owns the session store's refresh lock; it is released however
// the refresh ends.
QCoro::Task<> ApiClient::refreshHoldingLock(bool navigateOnFailure) {
  std::exception_ptr error;
  try {
    co_await doRefresh(navigateOnFailure);
  } catch (...) {
    error = std::current_exception();
  }
  AuthStorage::endRefresh();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> ApiClient::performRefresh(bool navigateOnFailure) {
  auto pending = AuthStorage::beginRefresh();
  if (!pending) {
    co_await refreshHoldingLock(navigateOnFailure);
    co_return;
  }

  // Another refresher holds the lock: wait for it, then refresh only when
  // the token is still expired.
  co_await AuthStorage::waitForRefresh(*pending, kApiRefreshLockWait);
  const AuthSession session = co_await AuthStorage::read();
  if (!isExpiredUtc(session.expireDate)) co_return;
  auto again = AuthStorage::beginRefresh();
  if (!again) {
    co_await refreshHoldingLock(navigateOnFailure);
    co_return;
  }
  co_await AuthStorage::waitForRefresh(*again, kApiRefreshLockWait);
}

QCoro::Task<> ApiClient::doRefresh(bool navigateOnFailure) {
  const AuthSession session = co_await AuthStorage::read();
  const quint64 epoch = AuthStorage::epoch();
  const QString sent = Util::orEmpty(session.refreshToken);
  const QString userId = Util::orEmpty(session.userId);

  if (sent.isEmpty()) {
    if (session.token && !session.token->isEmpty()) {
      AuthTelemetry::refreshFailed(true, QStringLiteral("missing_refresh_token"), std::nullopt);
      AuthTelemetry::refreshTokenExpired(userId);
      reportForcedLogout(inColdStartGrace(), QStringLiteral("missing_refresh_token"), false);
      co_await AuthStorage::clear();
      if (!userId.isEmpty())
        fireAndForget(PushTokenService::deregisterPushTokensForForcedLogout(userId), QStringLiteral("push.forced_logout"));
      if (navigateOnFailure) notifySessionExpired();
    } else {
      AuthTelemetry::refreshFailed(false, QStringLiteral("no_session"), std::nullopt);
    }
    throw SessionExpiredException(QStringLiteral("Missing refresh token"));
  }

  std::exception_ptr failure;
  std::optional<int> status;
  try {
    ApiRequestOptions exchange;
    exchange.method = QStringLiteral("POST");
    exchange.query = {{QStringLiteral("useCookies"), QStringLiteral("false")}};
    exchange.body = ApiBody(QJsonObject{{QStringLiteral("refreshToken"), sent}});
    exchange.authenticated = false;
    exchange.allowRetry = false;
    exchange.autoHandleUnauthorized = false;
    const ApiResponse answer = co_await request(QStringLiteral("/token/refresh"), std::move(exchange));
    const QJsonObject data = answer.data.value_or(QJsonObject());
    const QString token = JsonRead::string(data, u"token");
    // A success without an access token would store a session that cannot
    // authenticate anything; treat it as a malformed answer.
    if (token.isEmpty()) throw ApiException(answer.status, QStringLiteral("Unexpected response shape"));
    const QString newRefresh = JsonRead::string(data, u"refreshToken");
    const QString refreshToKeep = newRefresh.isEmpty() ? sent : newRefresh;
    const bool rotated = !newRefresh.isEmpty() && newRefresh != sent;
    QString newUserId = JsonRead::string(data, u"userId");
    if (newUserId.isEmpty()) newUserId = userId;
    QString role = JsonRead::string(data, u"role");
    if (role.isEmpty()) role = Util::orEmpty(session.role);
    const QString expireDate = JsonRead::string(data, u"expireDate");
    const QString refreshExpire = JsonRead::string(data, u"refreshTokenExpireDate");

    AuthSessionSave save;
    save.token = token;
    save.refreshToken = refreshToKeep;
    save.userId = newUserId;
    save.role = Util::nonEmpty(role);
    save.expireDateUtc = Util::nonEmpty(expireDate);
    save.refreshExpireDateUtc = Util::nonEmpty(refreshExpire);
    save.provider = session.provider;
    save.providerToken = session.providerToken;
    const bool saved = co_await AuthStorage::saveIfEpoch(epoch, std::move(save));
    if (saved) {
      AuthTelemetry::refreshSucceeded(rotated, userId);
      if (rotated) AuthTelemetry::refreshRotation(static_cast<int>(newRefresh.size()), userId);
    } else if (rotated && !userId.trimmed().isEmpty()) {
      // The account changed during the exchange: the rotated tokens belong
      // to the saved entry of the account the refresh was made for.
      const ApiClientPorts& ports = apiClientPorts();
      if (ports.saveRotatedTokens) {
        try {
          RotatedAccountTokens rotatedTokens{userId.trimmed(), token, newRefresh, Util::orEmpty(session.role),
                                             expireDate, refreshExpire, Util::orEmpty(session.provider),
                                             Util::orEmpty(session.providerToken)};
          co_await ports.saveRotatedTokens(std::move(rotatedTokens));
          AuthTelemetry::refreshSucceeded(rotated, userId);
        } catch (...) {
          AppErrors::reportCaught(QStringLiteral("api.rotated_tokens"));
        }
      }
    }
    co_return;
  } catch (const ApiException& e) {
    status = e.status();
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }

  const bool definitive = status && (*status == 400 || *status == 401 || *status == 403 || *status == 422);
  AuthTelemetry::refreshFailed(definitive,
                               definitive ? QStringLiteral("refresh_rejected_by_server") : QStringLiteral("transient"),
                               status);
  if (!definitive) {
    try {
      std::rethrow_exception(failure);
    } catch (const ApiException&) {
      throw;
    } catch (...) {
      throw ApiException(0, QStringLiteral("Network error"));
    }
  }

  const AuthSession now = co_await AuthStorage::read();
  const bool superseded = AuthStorage::epoch() != epoch;
  if (shouldEndSessionOnDefinitiveRejection(superseded, sent, Util::orEmpty(now.refreshToken))) {
    AuthTelemetry::refreshTokenExpired(userId);
    reportForcedLogout(inColdStartGrace(), QStringLiteral("refresh_rejected_by_server"), true, status);
    co_await AuthStorage::clear();
    if (!userId.isEmpty())
      fireAndForget(PushTokenService::deregisterPushTokensForForcedLogout(userId), QStringLiteral("push.forced_logout"));
    if (navigateOnFailure) notifySessionExpired();
    throw SessionExpiredException(QStringLiteral("Refresh token rejected"));
  }
  AuthTelemetry::refreshFailed(false, QStringLiteral("rejected_superseded_token_kept"), status);
  throw SessionExpiredException(QStringLiteral("Refresh token superseded (rotated/switched) — session kept"));
}

// A refresh can complete without a new token: it waited out another
// refresher's lock, or the gate judged the token fresh enough. The outcome
// comes from what is stored afterwards, for the epoch the call started under.
QCoro::Task<RefreshOutcome> ApiClient::tryRefreshToken() {
  const quint64 epoch = AuthStorage::epoch();
  const bool hasToken = co_await hasRefreshToken();
  if (!hasToken) co_return RefreshOutcome::failed;
  bool completed = true;
  try {
    co_await refreshToken(false);
  } catch (...) {
    // A refresh that throws has failed; the outcome below says so.
    completed = false;
  }
  if (AuthStorage::epoch() != epoch) co_return RefreshOutcome::superseded;
  if (!completed) co_return RefreshOutcome::failed;
  const AuthSession after = co_await AuthStorage::read();
  if (AuthStorage::epoch() != epoch) co_return RefreshOutcome::superseded;
  const bool fresh = !Util::orEmpty(after.token).isEmpty() && !isExpiredUtc(after.expireDate);
  co_return fresh ? RefreshOutcome::refreshed : RefreshOutcome::waitedOut;
}

QCoro::Task<bool> ApiClient::hasRefreshToken() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.refreshToken && !session.refreshToken->isEmpty();
}

QCoro::Task<QString> ApiClient::freshAccessToken() {
  try {
    co_await refreshIfNeeded();
  } catch (...) {
    // Callers use the stored token as it is; the refresh reported its own failure.
  }
  const AuthSession session = co_await AuthStorage::readLive();
  co_return Util::orEmpty(session.token);
}

QCoro::Task<bool> ApiClient::hasUsableSession() {
  const auto deregister = [](const QString& userId) {
    if (!userId.isEmpty())
      fireAndForget(PushTokenService::deregisterPushTokensForForcedLogout(userId), QStringLiteral("push.forced_logout"));
  };

  const AuthSession session = co_await AuthStorage::read();
  const QString userId = Util::orEmpty(session.userId);
  const bool unrecoverable = co_await AuthStorage::isSessionUnrecoverable();
  if (unrecoverable) {
    co_await AuthStorage::clear();
    deregister(userId);
    co_return false;
  }

  bool usable = false;
  if (!isExpiredUtc(session.expireDate)) {
    usable = true;
  } else {
    std::exception_ptr failure;
    std::optional<int> status;
    bool isApi = false;
    try {
      co_await refreshToken(false);
      usable = true;
    } catch (const ApiException& e) {
      isApi = true;
      status = e.status();
      failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!usable) {
      if (isApi && status && *status == 0) {
        usable = true;  // no network: keep the session for an offline start
      } else if (isApi) {
        const bool lostNow = co_await AuthStorage::isSessionUnrecoverable();
        usable = !lostNow;
      } else {
        co_await AuthStorage::clear();
        usable = false;
      }
    }
  }

  if (usable) {
    const AuthSession current = co_await AuthStorage::read();
    const QString id = Util::orEmpty(current.userId);
    if (!id.isEmpty()) fireAndForget(SessionLifecycle::started(id), QStringLiteral("session.started"));
  }
  co_return usable;
}
