/*
 * Turns typed calls about homes and invitations into backend requests, and the JSON answers back
 * into records. The methods build a path and, where one is needed, a JSON body, then hand both to
 * sharingCall, the one place here that sends through ApiClient. Ids and tokens pass through
 * AdvancedAccessApi::segment or tokenSegment while the path is built, so a refused value ends the
 * call before anything goes out. Answers are read by the records' own fromMap functions; calls
 * without a result just wait for the request to succeed or throw.
 */
#include "features/sharing/access/sharing_access_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_response.h"
#include "features/sharing/access/access_records.h"
#include "features/sharing/access/advanced_access_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// The parameters are taken by value because a coroutine can be suspended after its caller's
// temporaries are gone; the copies live in the coroutine's frame.
QCoro::Task<ApiResponse> sharingCall(QString method, QString path, std::optional<QJsonObject> body,
                                     bool cacheOffline) {
  ApiRequestOptions options;
  options.method = method;
  options.cacheOffline = cacheOffline;
  // Without a body the option keeps its default, rather than being set to an empty JSON object.
  if (body) options.body = ApiBody(*body);
  ApiResponse response = co_await ApiClient::request(path, options);
  co_return response;
}

// An unset date becomes an explicit JSON null, so its key stays in the body and states that this
// side of the time window has no limit.
QJsonValue sharingDateValue(const std::optional<QDateTime>& at) {
  return at ? QJsonValue(AdvancedAccessApi::utcText(*at)) : QJsonValue(QJsonValue::Null);
}

// Each id is encoded by itself before joining, so "h1" and "u2" give "/homes/h1/members/u2" and a
// "/" inside an id cannot add a path level. A blank id throws from segment.
QString sharingMemberPath(const QString& homeId, const QString& userId) {
  return QStringLiteral("/homes/") + AdvancedAccessApi::segment(homeId) + QStringLiteral("/members/") +
         AdvancedAccessApi::segment(userId);
}

}  // namespace

QString SharingAccessApi::tokenSegment(const QString& token) {
  // The callers are coroutines, so this exception is kept in their task and surfaces where the
  // task is awaited, not at the plain call.
  if (!InviteToken::isUsable(token)) throw ApiException(std::nullopt, QStringLiteral("Not a usable invitation"));
  return ApiClient::encodePathSegment(token);
}

QCoro::Task<QList<Home>> SharingAccessApi::myHomes() {
  const ApiResponse response = co_await sharingCall(QStringLiteral("GET"), QStringLiteral("/homes"), std::nullopt, true);
  QList<Home> out;
  for (const QJsonObject& o : AccessJson::asList(response.data)) out.append(Home::fromMap(o));
  co_return out;
}

QCoro::Task<Home> SharingAccessApi::createHome(QString name) {
  const QJsonObject body{{"name", name}};
  const ApiResponse response = co_await sharingCall(QStringLiteral("POST"), QStringLiteral("/homes"), body, true);
  co_return Home::fromMap(AccessJson::asMap(response.data));
}

QCoro::Task<QList<HomeMember>> SharingAccessApi::homeMembers(QString homeId) {
  const QString path = QStringLiteral("/homes/") + AdvancedAccessApi::segment(homeId) + QStringLiteral("/members");
  const ApiResponse response = co_await sharingCall(QStringLiteral("GET"), path, std::nullopt, true);
  QList<HomeMember> out;
  for (const QJsonObject& o : AccessJson::asList(response.data)) out.append(HomeMember::fromMap(o));
  co_return out;
}

QCoro::Task<> SharingAccessApi::addHomeMember(QString homeId, NewHomeMember member) {
  const QString path = QStringLiteral("/homes/") + AdvancedAccessApi::segment(homeId) + QStringLiteral("/members");
  QJsonObject body;
  if (!member.userId.trimmed().isEmpty())
    body.insert("userId", member.userId.trimmed());
  else
    body.insert("email", member.email.trimmed());
  body.insert("role", member.role);
  body.insert("validFromUtc", sharingDateValue(member.validFromUtc));
  body.insert("expiresAtUtc", sharingDateValue(member.expiresAtUtc));
  const ApiResponse response = co_await sharingCall(QStringLiteral("POST"), path, body, true);
  (void)response;
}

QCoro::Task<> SharingAccessApi::setMemberRole(QString homeId, QString userId, QString role,
                                              std::optional<QDateTime> validFromUtc,
                                              std::optional<QDateTime> expiresAtUtc) {
  const QString path = sharingMemberPath(homeId, userId);
  // Both dates are sent every time, as null when unset. A caller that changes only the role must
  // therefore pass the present window along if it is to be kept.
  const QJsonObject body{{"role", role},
                         {"validFromUtc", sharingDateValue(validFromUtc)},
                         {"expiresAtUtc", sharingDateValue(expiresAtUtc)}};
  const ApiResponse response = co_await sharingCall(QStringLiteral("PUT"), path, body, true);
  (void)response;
}

QCoro::Task<> SharingAccessApi::removeMember(QString homeId, QString userId) {
  const QString path = sharingMemberPath(homeId, userId);
  const ApiResponse response = co_await sharingCall(QStringLiteral("DELETE"), path, std::nullopt, true);
  (void)response;
}

QCoro::Task<Invitation> SharingAccessApi::previewInvitation(QString token) {
  const QString path = QStringLiteral("/invitations/") + tokenSegment(token);
  // The token is a bearer secret: its answer is not kept in the offline copies.
  const ApiResponse response = co_await sharingCall(QStringLiteral("GET"), path, std::nullopt, false);
  co_return Invitation::fromMap(AccessJson::asMap(response.data));
}

QCoro::Task<> SharingAccessApi::acceptInvitation(QString token) {
  const QString path = QStringLiteral("/invitations/") + tokenSegment(token) + QStringLiteral("/accept");
  const ApiResponse response = co_await sharingCall(QStringLiteral("POST"), path, std::nullopt, true);
  (void)response;
}

QCoro::Task<> SharingAccessApi::declineInvitation(QString token) {
  const QString path = QStringLiteral("/invitations/") + tokenSegment(token) + QStringLiteral("/decline");
  const ApiResponse response = co_await sharingCall(QStringLiteral("POST"), path, std::nullopt, true);
  (void)response;
}

QCoro::Task<Invitation> SharingAccessApi::createInvitation(QString channel, QStringList deviceIds,
                                                           std::optional<QDateTime> expiresAt, QString accessLevel) {
  // The same ids, in the caller's order, go out under both "resourceRefs" and "deviceIds"; keep
  // the two equal when changing this body.
  const QJsonArray ids = QJsonArray::fromStringList(deviceIds);
  QJsonObject body{{"kind", "device"},
                   {"resourceRefs", ids},
                   {"deviceIds", ids},
                   {"proposedAccessLevel", accessLevel},
                   {"channel", channel}};
  // Here a missing expiry leaves the key out altogether, unlike the member calls, which send null.
  if (expiresAt) body.insert("expiresAtUtc", AdvancedAccessApi::utcText(*expiresAt));
  const ApiResponse response = co_await sharingCall(QStringLiteral("POST"), QStringLiteral("/invitations"), body, true);
  co_return Invitation::fromMap(AccessJson::asMap(response.data));
}
