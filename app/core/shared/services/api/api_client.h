#pragma once

// The one client of the backend's REST API (static members only). It keeps
// the access token fresh, adds the bearer token and the run's correlation
// id, bounds every exchange by a deadline, parses the answer envelope,
// retries once after a refresh on 401, turns 429 into RateLimitedException,
// recognises answers for an account that is no longer active and answers an
// authenticated GET from its offline copy when the network fails.

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_response.h"
#include "core/shared/services/api/device_registration.h"
#include "core/shared/utils/ordered_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <source_location>
#include <utility>

// A request body: a text goes out unchanged, JSON as its compact text.
class ApiBody {
public:
  ApiBody(const QString& text) : m_bytes(text.toUtf8()) {}
  ApiBody(const char* text) : m_bytes(QByteArray(text)) {}
  ApiBody(const QJsonObject& json);
  ApiBody(const QJsonArray& json);
  ApiBody(const QJsonValue& json);
  ApiBody(const OrderedJson& json);
  const QByteArray& bytes() const { return m_bytes; }

private:
  QByteArray m_bytes;
};

using ApiHeaders = QList<std::pair<QString, QString>>;
// In order; an absent value leaves the parameter out, an empty one sends it empty.
using ApiQuery = QList<std::pair<QString, std::optional<QString>>>;

struct ApiRequestOptions {
  QString method = QStringLiteral("GET");
  ApiHeaders headers;
  ApiQuery query;
  std::optional<ApiBody> body;
  bool authenticated = true;
  bool allowRetry = true;
  bool autoHandleUnauthorized = true;
  bool reportFailures = true;
  // Keep an offline copy of a successful authenticated GET. Answers or URLs
  // that carry something secret (tokens, keys, passwords) are never kept:
  // the copies live in the plain preferences file.
  bool cacheOffline = true;
};

// Tokens rotated by a refresh that finished after the account changed; they
// belong to the saved entry of the account the refresh was made for.
struct RotatedAccountTokens {
  QString userId;
  QString token;
  QString refreshToken;
  QString role;
  QString expireDate;
  QString refreshTokenExpireDate;
  QString provider;
  QString providerToken;
};

// What the client needs of parts of the app that sit above it. Unset members
// fall back to the app's snack bar (unreported) and the session-end routing;
// rotated tokens of a switched account are dropped until a store takes them.
struct ApiClientPorts {
  // The app-wide snack bar, without reporting.
  std::function<void(const QString& text)> showMessage;
  // Replace the navigation history with the sign-in route.
  std::function<void()> routeToSignIn;
  // Write rotated tokens into the saved account of that user, when it is saved.
  std::function<QCoro::Task<>(RotatedAccountTokens tokens)> saveRotatedTokens;
};

// What `ApiClient::tryRefreshToken` came to. Only `refreshed` means the
// session the caller started under now has a usable access token.
enum class RefreshOutcome {
  refreshed,   // a fresh token is stored for the session of the caller
  waitedOut,   // another refresh held the lock and left no fresh token
  superseded,  // the account changed (switch, sign-out) during the refresh
  failed,      // no refresh token, or the refresh failed
};

class ApiClient {
public:
  // A request that fails leaves one line in the log, under the category of
  // the code at `caller` (api_failure_log.h).
  static QCoro::Task<ApiResponse> request(QString path, ApiRequestOptions options = ApiRequestOptions(),
                                          std::source_location caller = std::source_location::current());

  // Password sign-in: POST "/token/create" without the bearer token, then
  // the session is stored. A second-factor challenge is thrown as
  // TwoFactorRequiredException with nothing stored; an answer without a
  // token throws ApiException and stores nothing either.
  static QCoro::Task<> login(QString userName, QString password);
  // Sign in with Apple: POST "/Token/Apple" without the bearer token; the
  // same second-factor and storing rules as the password sign-in.
  static QCoro::Task<> loginWithApple(QString authorizationCode, QString email, QString fullName, QString identityToken);

  // Session checks other parts call.
  static QCoro::Task<> refreshToken(bool navigateOnFailure = true);
  static QCoro::Task<RefreshOutcome> tryRefreshToken();
  static QCoro::Task<bool> hasRefreshToken();
  static QCoro::Task<QString> freshAccessToken();
  static QCoro::Task<bool> hasUsableSession();
  static void reportForcedLogout(bool inGrace, const QString& reason, bool refreshAttempted,
                                 std::optional<int> status = std::nullopt);
  static bool shouldEndSessionOnDefinitiveRejection(bool superseded, const QString& sentRefreshToken,
                                                    const QString& storedRefreshToken);

  // A window in which transport snack bars and the session-expired notice
  // and routing are held back (start-up, account switch).
  static void beginColdStartGrace(Millis duration = Millis(8000));
  static void endColdStartGrace();
  static bool inColdStartGrace();

  // Whether a window of the app is active; the default asks the GUI.
  static void setForegroundCheck(std::function<bool()> check);
  static bool defaultIsAppInForeground();

  static void setPorts(ApiClientPorts ports);
  // A new sign-in forgets the last "Session expired" notice.
  static void clearSessionExpiredNotice();

  static QString jsonErrorReason(const std::optional<QJsonObject>& object) { return ApiText::jsonErrorReason(object); }
  static void checkAdvertisedBudget(const QString& path, const std::optional<QString>& budgetHeader);
  // The request URL of `path` (which may carry its own query) and `query` on
  // the API endpoint. Throws ApiException without status unless it is HTTPS.
  static QUrl buildUrl(const QString& path, const ApiQuery& query);
  // `segment` percent-encoded as one path segment ("/", "?", "%" included);
  // the client sends an encoded path as it stands. The dot segments "." and
  // ".." throw ApiException: no escaping survives QUrl for them.
  static QString encodePathSegment(const QString& segment);

  // Offline copies of one user's answers; dropped at sign-out.
  static void clearOfflineCopies(const QString& userId);

  // Expiry tests on an ISO-8601 expireDate; absent or invalid counts as expired.
  static bool isExpiringSoon(const std::optional<QString>& expireDate);
  static bool isExpiredUtc(const std::optional<QString>& expireDate);

  // Device endpoints. Each is one request() with the default switches, so its
  // failures pass through unchanged. A list that arrives as anything but a
  // list fails with ApiException (the answer's status, "Unexpected response
  // shape"); an empty user id gives an empty list without a request.
  static QCoro::Task<QList<QJsonObject>> getExtensionsByUser(QString userId);
  static QCoro::Task<QList<QJsonObject>> getTemperaturesByUser(QString userId);
  static QCoro::Task<QList<QJsonObject>> getVoiceHubsByUser(QString userId);
  // `resource` such as "Curtain", `listKey` such as "curtains" (its Pascal
  // form is read too). The sensor kinds list through it as well.
  static QCoro::Task<QList<QJsonObject>> getCoversByUser(QString userId, QString resource, QString listKey);
  static QCoro::Task<QList<QJsonObject>> getSmokeDetectorsByUser(QString userId);
  static QCoro::Task<QList<QJsonObject>> getGasDetectorsByUser(QString userId);
  static QCoro::Task<QList<QJsonObject>> getFlameDetectorsByUser(QString userId);
  static QCoro::Task<QJsonObject> getVoiceHubRules(QString userId, QString voiceHubId);
  // `rules` is sent as it stands, keys and numbers as written.
  static QCoro::Task<> upsertVoiceHubRules(QString userId, QString voiceHubId, OrderedJson rules, bool enabled);
  static QCoro::Task<QList<QJsonObject>> getVoiceHubLogs(QDateTime from, QDateTime to,
                                                         std::optional<QString> voiceHubId = std::nullopt);
  static QCoro::Task<> updateVoiceHubSettings(QString userId, QString deviceId, QString wakeWord, QString voice,
                                              int volume, bool muted);
  static QCoro::Task<> sendVoiceHubCommand(QString userId, QString voiceHubId, QJsonObject payload);
  // `command`: "open", "close" or "stop"; `idParam` names the device id in the query.
  static QCoro::Task<> coverCommand(QString resource, QString idParam, QString command, QString userId,
                                    QString deviceId);
  // `position` is clamped to 0..100.
  static QCoro::Task<> coverSetPosition(QString resource, QString idParam, QString userId, QString deviceId,
                                        int position);
  static QCoro::Task<> updateDeviceDeepSleep(QString deviceId, QString resource, bool enabled,
                                             int offlineThresholdMinutes, int sleepIntervalMinutes, QString userId);
  // Sends the computer's current offset from UTC with the hour.
  static QCoro::Task<> updateTemperatureAutoUpdate(QString deviceId, bool enabled, int hour, QString userId);
  static QCoro::Task<RegisteredDevice> registerDevice(DeviceRegistrationRequest request);

  // Device configuration: the automatic-update setting of a device of the
  // kind `resource` ("Extension", "Cameras", ...), with the computer's offset.
  static QCoro::Task<> updateDeviceAutoUpdate(QString resource, QString deviceId, bool enabled, int hour,
                                              QString userId);

private:
  static QCoro::Task<> refreshIfNeeded();
  static QCoro::Task<> performRefresh(bool navigateOnFailure);
  static QCoro::Task<> doRefresh(bool navigateOnFailure);
  static QCoro::Task<> refreshHoldingLock(bool navigateOnFailure);
  static void notifySessionExpired();
  static void reportHttpFailure(int status, const QString& method, const QString& path, const QString& message);
};
