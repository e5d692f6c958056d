/*
 * Turns relay actions into requests under "/AgentRelay" and their JSON answers into domain values.
 * The grant calls await the client directly, while send, reply and confirm each build a body and
 * hand it to relayPost. There a successful answer is read by RelayResult::fromJson and an
 * ApiException is mapped by resultFor, so both paths end in one RelaySendResult. Nothing is kept
 * between calls, apart from what the caller holds, such as the token that links a held send to its
 * confirm.
 */
#include "features/agent_relay/data/a2a_relay_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/services/api/api_json_post.h"
#include "l10n/keys/comm.h"

#include <QJsonArray>

namespace {

// Path and body are taken by value so that they live in the coroutine frame across the await. Only
// ApiException becomes a result here; an exception of another type leaves through the task, and
// the caller has to handle it.
QCoro::Task<RelaySendResult> relayPost(QString path, OrderedJson body) {
  try {
    const ApiResponse answer = co_await apiPostJson(path, std::move(body));
    // An answer without a data object is read as an empty one. It has no status, so it counts as
    // delivered with an empty message id.
    co_return RelayResult::fromJson(answer.data.value_or(QJsonObject()));
  } catch (const ApiException& e) {
    co_return A2ARelayApi::resultFor(e);
  }
}

}  // namespace

// The first key present decides, even when its value is no array: {"grants": null, "data": [...]}
// gives an empty list, because "grants" is found first.
QList<RelayGrant> A2ARelayApi::grantsOf(const ApiResponse& response) {
  const QJsonObject data = response.data.value_or(QJsonObject());
  QList<RelayGrant> grants;
  for (const char* key : {"grants", "Grants", "value", "data"}) {
    const QString k = QString::fromLatin1(key);
    if (!data.contains(k)) continue;
    const QJsonValue list = data.value(k);
    if (!list.isArray()) return grants;
    for (const QJsonValue& element : list.toArray()) {
      if (!element.isObject()) continue;
      RelayGrant g = RelayGrant::fromJson(element.toObject());
      // An entry without an id is dropped, since revokeGrant needs the id to build its path.
      if (!g.id.isEmpty()) grants.append(std::move(g));
    }
    return grants;
  }
  return grants;
}

RelaySendResult A2ARelayApi::resultFor(const ApiException& failure) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // A missing status becomes -1, which keeps it apart from 0, the value read below as no
  // connection.
  const int status = failure.status().value_or(-1);
  if (status == 403) {
    const QString reason = failure.message().trimmed();
    // The text "Request failed" counts as no reason at all, so the user gets the localized wording
    // instead. The match is exact, including case, after trimming.
    if (reason.isEmpty() || reason == u"Request failed") return RelayDenied{t.text(tx::commRelayNotAllowedToPerson)};
    return RelayDenied{reason};
  }
  // Tested before the message, so the no-connection wording wins over whatever text the exception
  // carries.
  if (status == 0) return RelayFailed{t.text(tx::commRelayNoConnectionNotSent)};
  if (failure.message().trimmed().isEmpty()) return RelayFailed{t.text(tx::commRelayFailedFallback)};
  return RelayFailed{failure.message()};
}

QCoro::Task<QList<RelayGrant>> A2ARelayApi::listGrants() {
  const QString path = QStringLiteral("/AgentRelay/grants");
  const ApiResponse answer = co_await ApiClient::request(path);
  co_return grantsOf(answer);
}

QCoro::Task<RelayGrant> A2ARelayApi::createGrant(RelayAutonomy autonomy, QList<RelayCapability> capabilities,
                                                 RelayDirection direction, std::optional<QString> expiresUtc,
                                                 QString targetUserId) {
  OrderedJson body = OrderedJson::object();
  body["direction"] = RelayWire::direction(direction).toStdString();
  body["targetUserId"] = targetUserId.toStdString();
  OrderedJson caps = OrderedJson::array();
  for (RelayCapability c : capabilities) caps.push_back(RelayWire::capability(c).toStdString());
  body["capabilities"] = caps;
  body["autonomy"] = RelayWire::autonomy(autonomy).toStdString();
  if (expiresUtc && !expiresUtc->isEmpty()) body["expiresUtc"] = expiresUtc->toStdString();
  const QString path = QStringLiteral("/AgentRelay/grants");
  const ApiResponse answer = co_await apiPostJson(path, std::move(body));
  // The returned grant is read from the answer, not echoed from the arguments. A field the answer
  // omits comes back at its default, for instance askFirst for the autonomy.
  co_return RelayGrant::fromJson(answer.data.value_or(QJsonObject()));
}

QCoro::Task<QString> A2ARelayApi::revokeGrant(QString grantId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  const QString path = QStringLiteral("/AgentRelay") + QStringLiteral("/grants/") + ApiPath::idSegment(grantId) +
                       QStringLiteral("/revoke");
  const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
  const QString id = RelayWire::text(answer.data.value_or(QJsonObject()), {u"id", u"Id"});
  // Falls back to the id that was asked for when the answer names none.
  co_return id.isEmpty() ? grantId : id;
}

QCoro::Task<RelaySendResult> A2ARelayApi::send(QString text, QString toUserId, RelayMessageType type) {
  OrderedJson body = OrderedJson::object();
  body["toUserId"] = toUserId.toStdString();
  body["type"] = RelayWire::messageType(type).toStdString();
  body["text"] = text.toStdString();
  const QString path = QStringLiteral("/AgentRelay/send");
  const RelaySendResult result = co_await relayPost(path, std::move(body));
  co_return result;
}

QCoro::Task<RelaySendResult> A2ARelayApi::reply(QString replyToMessageId, QString text, QString threadId,
                                                QString toUserId) {
  OrderedJson body = OrderedJson::object();
  body["toUserId"] = toUserId.toStdString();
  body["threadId"] = threadId.toStdString();
  body["replyToMessageId"] = replyToMessageId.toStdString();
  body["text"] = text.toStdString();
  const QString path = QStringLiteral("/AgentRelay/reply");
  const RelaySendResult result = co_await relayPost(path, std::move(body));
  co_return result;
}

// Repeats the recipient, type and text of the held send next to its intentToken, so the caller
// must still have that draft when the user agrees.
QCoro::Task<RelaySendResult> A2ARelayApi::confirm(QString intentToken, QString text, QString toUserId,
                                                  RelayMessageType type) {
  OrderedJson body = OrderedJson::object();
  body["toUserId"] = toUserId.toStdString();
  body["type"] = RelayWire::messageType(type).toStdString();
  body["intentToken"] = intentToken.toStdString();
  body["text"] = text.toStdString();
  const QString path = QStringLiteral("/AgentRelay/confirm");
  const RelaySendResult result = co_await relayPost(path, std::move(body));
  co_return result;
}
