/*
 * Runs both ends of a QR sign-in over the REST client and keeps a postponed approval in the
 * preferences. On the signed-out side createSession yields the payload to show, and poll turns
 * each answer into a QrPollResult through mapPollResponse. On the signed-in side approve sends the
 * session id. A postponed approval is two preference entries, id and time of saving, that are
 * written, checked and removed together.
 */
#include "features/auth/services/qr_login_service.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/device_identity.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/user_service.h"
#include "core/shared/utils/json_read.h"

#include <QJsonObject>

#include <algorithm>

namespace {
// Both ends send this device's name when there is one; with an empty name the key is left out
// rather than sent blank.
void qrAddDeviceName(QJsonObject& body) {
  const QString name = DeviceIdentity::name();
  if (!name.isEmpty()) body.insert(QStringLiteral("deviceName"), name);
}
}  // namespace

QCoro::Task<QrLoginSession> QrLoginService::createSession(QString surface) {
  QJsonObject body{{QStringLiteral("surface"), surface}};
  qrAddDeviceName(body);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  // The screen asking for a session has no account yet, so the request goes out without
  // credentials.
  options.authenticated = false;
  options.body = ApiBody(body);
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/QrLogin/Create"), std::move(options));
  const QJsonObject data = answer.data.value_or(QJsonObject());
  QrLoginSession session;
  // A missing id or payload becomes an empty string, which makes the session's isValid() false;
  // callers have to check it, as nothing is thrown for it here.
  session.sessionId = JsonRead::optString(data, u"sessionId").value_or(QString());
  session.qrPayload = JsonRead::optString(data, u"qrPayload").value_or(QString());
  bool ok = false;
  // The lifetime is parsed from text and clamped: 10 becomes 30, 900 becomes 300, and a missing or
  // non-numeric value gives the default of 120.
  const qlonglong seconds = JsonRead::optString(data, u"expiresInSeconds").value_or(QString()).toLongLong(&ok);
  session.expiresInSeconds =
      ok ? int(std::clamp<qlonglong>(seconds, QrLoginSession::minExpirySeconds, QrLoginSession::maxExpirySeconds))
         : QrLoginSession::defaultExpirySeconds;
  co_return session;
}

QCoro::Task<QrPollResult> QrLoginService::poll(QString sessionId) {
  // Without an id there is nothing to ask for, so no request is made and the result is final.
  if (sessionId.isEmpty()) co_return QrPollResult{QrPollStatus::expired, std::nullopt};
  try {
    ApiRequestOptions options;
    options.authenticated = false;
    options.cacheOffline = false;
    const ApiResponse answer = co_await ApiClient::request(
        QStringLiteral("/QrLogin/Poll/") + ApiClient::encodePathSegment(sessionId), std::move(options));
    co_return mapPollResponse(answer.data.value_or(QJsonObject()));
  } catch (const ApiException& e) {
    // A 404 means the server no longer knows the session, so it ends as expired; other statuses
    // are kept apart as error.
    co_return QrPollResult{e.status() == 404 ? QrPollStatus::expired : QrPollStatus::error, std::nullopt};
  } catch (...) {
    // Offline or an unreadable answer: the poll reads as an error.
    co_return QrPollResult{QrPollStatus::error, std::nullopt};
  }
}

// The status is compared in lower case, so "Approved" and "approved" are the same. Text that
// matches none of the known words, a missing status included, reads as pending.
QrPollResult QrLoginService::mapPollResponse(const QJsonObject& data) {
  const QString status = JsonRead::optString(data, u"status").value_or(QString()).toLower();
  if (status == QLatin1String("approved")) {
    QrPollResult result{QrPollStatus::approved, std::nullopt};
    const QJsonValue tokens = JsonRead::field(data, u"tokens");
    if (tokens.isObject()) {
      try {
        result.tokens = SessionTokens::fromJson(tokens.toObject());
      } catch (const std::invalid_argument&) {
        // Unreadable tokens are reported but the status stays approved, so a caller must check
        // tokens before using them.
        AppErrors::reportCaught(QStringLiteral("qr_login_service.map_poll_response"));
      }
    }
    return result;
  }
  if (status == QLatin1String("consumed")) return {QrPollStatus::consumed, std::nullopt};
  if (status == QLatin1String("rejected")) return {QrPollStatus::rejected, std::nullopt};
  if (status == QLatin1String("expired")) return {QrPollStatus::expired, std::nullopt};
  return {QrPollStatus::pending, std::nullopt};
}

QCoro::Task<> QrLoginService::approve(QString sessionId) {
  QJsonObject body{{QStringLiteral("sessionId"), sessionId}};
  qrAddDeviceName(body);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  // A 401 is left to the caller as an ordinary failure instead of starting the client's own
  // handling.
  options.autoHandleUnauthorized = false;
  options.body = ApiBody(body);
  co_await ApiClient::request(QStringLiteral("/QrLogin/Approve"), std::move(options));
}

QCoro::Task<std::optional<QString>> QrLoginService::accountDisplayName(QString userId) {
  try {
    const UserProfile profile = co_await UserService::getById(userId);
    QStringList parts;
    for (const auto& part : {profile.firstName, profile.lastName}) {
      const QString p = part.value_or(QString()).trimmed();
      if (!p.isEmpty()) parts.append(p);
    }
    QString name = parts.join(QLatin1Char(' '));
    // The handle or e-mail is used only when both names are blank after trimming; a first name
    // alone, such as " Ann ", gives "Ann".
    if (name.isEmpty()) name = profile.atHandleOrEmail();
    if (!name.isEmpty()) co_return name;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("qr.account_name"));
  }
  co_return std::nullopt;
}

void QrLoginService::savePendingApproval(const QString& sessionId) {
  // An empty id is ignored and leaves an approval saved earlier in place.
  if (sessionId.isEmpty()) return;
  try {
    auto& prefs = Preferences::instance();
    prefs.setString(QString::fromLatin1(pendingSidKey), sessionId);
    prefs.setInt(QString::fromLatin1(pendingAtKey), Clock::instance().nowMsSinceEpoch());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("qr.pending_save"));
  }
}

std::optional<QString> QrLoginService::readPendingApproval() {
  try {
    auto& prefs = Preferences::instance();
    const QString sid = prefs.getString(QString::fromLatin1(pendingSidKey)).value_or(QString());
    if (sid.isEmpty()) return std::nullopt;
    // A missing time counts as 0, far too old to pass the check below. With now at 1000000, times
    // from 700000 to 1000000 are accepted, while 699999 and 1000001 clear the entry.
    const qint64 savedAt = prefs.getInt(QString::fromLatin1(pendingAtKey)).value_or(0);
    const qint64 now = Clock::instance().nowMsSinceEpoch();
    // Saved "in the future" (a clock set back, or a planted value) never
    // counts as fresh: it would never expire. Compared without subtracting
    // the stored value, which may be anything.
    if (savedAt <= now && savedAt >= now - pendingLimitMs) return sid;
    clearPendingApproval();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("qr.pending_read"));
  }
  return std::nullopt;
}

void QrLoginService::clearPendingApproval() {
  try {
    Preferences::instance().removeAll({QString::fromLatin1(pendingSidKey), QString::fromLatin1(pendingAtKey)});
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("qr.pending_clear"));
  }
}
