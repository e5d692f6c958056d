/*
 * Sends the calls for access requests, emergency access, ownership transfers, the audit ledger and
 * access simulation, and returns their replies as records. Every call goes through accessCall():
 * lists by way of accessList(), actions on an existing item by way of accessPost(), while the
 * calls that create or simulate something build their own JSON body. Ids that become part of a
 * path pass through segment() first; ids in a body are sent as they are. Errors reach the caller
 * as exceptions, except a 403 on the audit query, which becomes a flag on the page.
 */
#include "features/sharing/access/advanced_access_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/services/api/api_response.h"

#include <QJsonObject>

namespace {

// The parameters are taken by value because a coroutine can outlive the caller's temporaries:
// copies live in its frame across the co_await, references might dangle. A body is attached only
// when one is given; std::nullopt leaves the options without one.
QCoro::Task<ApiResponse> accessCall(QString method, QString path, std::optional<QJsonObject> body, ApiQuery query) {
  ApiRequestOptions options;
  options.method = method;
  options.query = std::move(query);
  if (body) options.body = ApiBody(*body);
  ApiResponse response = co_await ApiClient::request(path, options);
  co_return response;
}

// T needs a static fromMap(const QJsonObject&) that returns a T. A reply without a usable list
// gives an empty result, not an error.
template <typename T>
QCoro::Task<QList<T>> accessList(QString path) {
  const ApiResponse response = co_await accessCall(QStringLiteral("GET"), path, std::nullopt, ApiQuery());
  QList<T> out;
  for (const QJsonObject& o : AccessJson::asList(response.data)) out.append(T::fromMap(o));
  co_return out;
}

// For actions where only success matters: the reply is dropped, and an exception from the call
// passes on to the caller.
QCoro::Task<> accessPost(QString path) {
  const ApiResponse response = co_await accessCall(QStringLiteral("POST"), path, std::nullopt, ApiQuery());
  (void)response;
}

}  // namespace

// Throws before a path exists, so no request goes out for such an id. The exception carries no
// status, which sets it apart from an answer of the server. The callers are coroutines, so it
// reaches their caller through the awaited task.
QString AdvancedAccessApi::segment(const QString& id) {
  // A blank id would name the collection, "." or ".." another path.
  if (id.trimmed().isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
    throw ApiException(std::nullopt, QStringLiteral("Not a usable id"));
  return ApiPath::idSegment(id);
}

// The pattern writes no time zone, so the "Z" is added by hand; it is true only because of the
// toUTC() before it. 12:00 at +02:00 on 2024-05-01 gives "2024-05-01T10:00:00.000Z".
QString AdvancedAccessApi::utcText(const QDateTime& at) {
  return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QCoro::Task<QList<AccessRequest>> AdvancedAccessApi::incomingRequests() {
  co_return co_await accessList<AccessRequest>(QStringLiteral("/access/requests/incoming"));
}

QCoro::Task<QList<AccessRequest>> AdvancedAccessApi::outgoingRequests() {
  co_return co_await accessList<AccessRequest>(QStringLiteral("/access/requests/outgoing"));
}

// The level comes before the device id; both are QString, so swapped arguments would still
// compile. asMap() lets the new request arrive wrapped in "data" or bare.
QCoro::Task<AccessRequest> AdvancedAccessApi::requestAccess(QString level, QString deviceId) {
  const QJsonObject body{{"resourceType", "device"}, {"resourceId", deviceId}, {"requestedAccess", level}};
  const ApiResponse response = co_await accessCall(QStringLiteral("POST"), QStringLiteral("/access/requests"), body, ApiQuery());
  co_return AccessRequest::fromMap(AccessJson::asMap(response.data));
}

QCoro::Task<> AdvancedAccessApi::approveRequest(QString requestId) {
  const QString path = QStringLiteral("/access/requests/") + segment(requestId) + QStringLiteral("/approve");
  co_await accessPost(path);
}

QCoro::Task<> AdvancedAccessApi::rejectRequest(QString requestId) {
  const QString path = QStringLiteral("/access/requests/") + segment(requestId) + QStringLiteral("/reject");
  co_await accessPost(path);
}

QCoro::Task<> AdvancedAccessApi::cancelRequest(QString requestId) {
  const QString path = QStringLiteral("/access/requests/") + segment(requestId) + QStringLiteral("/cancel");
  co_await accessPost(path);
}

QCoro::Task<QList<EmergencyGrant>> AdvancedAccessApi::activeEmergency() {
  co_return co_await accessList<EmergencyGrant>(QStringLiteral("/access/emergency/active"));
}

// The grantee can be named by id, by email or by both; an empty one is left out of the body
// instead of being sent as an empty text. When both are empty the request still goes out, naming
// no grantee.
QCoro::Task<EmergencyGrant> AdvancedAccessApi::grantEmergency(QString deviceId, QString granteeUserId,
                                                              QString granteeEmail, QString reason, int minutes) {
  QJsonObject body{{"resourceType", "device"}, {"resourceId", deviceId}};
  if (!granteeUserId.isEmpty()) body.insert("granteeUserId", granteeUserId);
  if (!granteeEmail.isEmpty()) body.insert("granteeEmail", granteeEmail);
  body.insert("reason", reason);
  body.insert("minutes", minutes);
  const ApiResponse response = co_await accessCall(QStringLiteral("POST"), QStringLiteral("/access/emergency"), body, ApiQuery());
  co_return EmergencyGrant::fromMap(AccessJson::asMap(response.data));
}

// Emergency access has no id of its own here: grantee and device together name it, the grantee
// first in the path.
QCoro::Task<> AdvancedAccessApi::revokeEmergency(QString granteeUserId, QString deviceId) {
  const QString path = QStringLiteral("/access/emergency/") + segment(granteeUserId) + QLatin1Char('/') +
                       segment(deviceId) + QStringLiteral("/revoke");
  co_await accessPost(path);
}

QCoro::Task<QList<OwnershipTransfer>> AdvancedAccessApi::incomingTransfers() {
  co_return co_await accessList<OwnershipTransfer>(QStringLiteral("/ownership/incoming"));
}

QCoro::Task<QList<OwnershipTransfer>> AdvancedAccessApi::outgoingTransfers() {
  co_return co_await accessList<OwnershipTransfer>(QStringLiteral("/ownership/outgoing"));
}

// The new owner is given like the grantee in grantEmergency(): id, email or both, with empty ones
// left out.
QCoro::Task<OwnershipTransfer> AdvancedAccessApi::proposeTransfer(QString deviceId, QString toUserId, QString toEmail) {
  QJsonObject body{{"resourceType", "device"}, {"resourceId", deviceId}};
  if (!toUserId.isEmpty()) body.insert("toUserId", toUserId);
  if (!toEmail.isEmpty()) body.insert("toEmail", toEmail);
  const ApiResponse response = co_await accessCall(QStringLiteral("POST"), QStringLiteral("/ownership/transfer"), body, ApiQuery());
  co_return OwnershipTransfer::fromMap(AccessJson::asMap(response.data));
}

QCoro::Task<> AdvancedAccessApi::acceptTransfer(QString transferId) {
  const QString path = QStringLiteral("/ownership/") + segment(transferId) + QStringLiteral("/accept");
  co_await accessPost(path);
}

QCoro::Task<> AdvancedAccessApi::declineTransfer(QString transferId) {
  const QString path = QStringLiteral("/ownership/") + segment(transferId) + QStringLiteral("/decline");
  co_await accessPost(path);
}

QCoro::Task<> AdvancedAccessApi::cancelTransfer(QString transferId) {
  const QString path = QStringLiteral("/ownership/") + segment(transferId) + QStringLiteral("/cancel");
  co_await accessPost(path);
}

// A filter that is not set, or is blank, is left out of the query, so calling with none asks for
// the ledger unfiltered. Note the argument order: resource comes before subject, and both are
// QString. The upper time limit travels as "to", the lower one as "sinceUtc".
QCoro::Task<AuditPage> AdvancedAccessApi::queryAudit(std::optional<QDateTime> since, QString resource, QString subject,
                                                    std::optional<QDateTime> until) {
  ApiQuery query;
  if (!subject.trimmed().isEmpty()) query.append({QStringLiteral("subject"), subject.trimmed()});
  if (since) query.append({QStringLiteral("sinceUtc"), utcText(*since)});
  if (!resource.trimmed().isEmpty()) query.append({QStringLiteral("resource"), resource.trimmed()});
  if (until) query.append({QStringLiteral("to"), utcText(*until)});
  AuditPage page;
  // Declared outside the try block so that the reply is still there for the loop after it.
  std::optional<ApiResponse> response;
  try {
    response = co_await accessCall(QStringLiteral("GET"), QStringLiteral("/access/audit"), std::nullopt, query);
  } catch (const ApiException& e) {
    // 403 is an expected answer for a user who may not read the ledger: the page comes back with
    // notPermitted set and no entries, which differs from an empty ledger. Any other status is
    // thrown on unchanged.
    if (e.status() != 403) throw;
    page.notPermitted = true;
    co_return page;
  }
  for (const QJsonObject& o : AccessJson::asList(response->data)) page.entries.append(AuditEntry::fromMap(o));
  co_return page;
}

// Besides ApiException this can pass on std::invalid_argument from SimulateResult::fromMap(), so a
// caller that catches only ApiException does not cover a malformed reply.
QCoro::Task<SimulateResult> AdvancedAccessApi::simulate(QString action, QString deviceId, QString subjectUserId) {
  const QJsonObject body{
      {"subjectUserId", subjectUserId}, {"action", action}, {"resourceType", "device"}, {"resourceId", deviceId}};
  const ApiResponse response = co_await accessCall(QStringLiteral("POST"), QStringLiteral("/access/simulate"), body, ApiQuery());
  co_return SimulateResult::fromMap(AccessJson::asMap(response.data));
}
