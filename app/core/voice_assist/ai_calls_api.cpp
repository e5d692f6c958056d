#include "core/voice_assist/ai_calls_api.h"

#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <utility>

namespace {

QJsonArray textList(const QStringList& list) { return QJsonArray::fromStringList(list); }

QStringList readTextList(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& item : value.toArray())
    if (item.isString()) out.append(item.toString());
  return out;
}

OrderedJson orderedList(const QStringList& list) {
  OrderedJson out = OrderedJson::array();
  for (const QString& item : list) out.push_back(item.toStdString());
  return out;
}

// The request body both calls send; `approvalId` only when placing.
OrderedJson callBody(const AiCallConfirmation& call, const std::optional<QString>& approvalId) {
  OrderedJson body = OrderedJson::object();
  if (approvalId) body["approvalId"] = approvalId->toStdString();
  body["transport"] = aiCallTransportName(call.transport).toStdString();
  body["reason"] = call.objective.reason.toStdString();
  if (!call.objective.mustSay.isEmpty()) body["mustSay"] = orderedList(call.objective.mustSay);
  if (!call.objective.mustAsk.isEmpty()) body["mustAsk"] = orderedList(call.objective.mustAsk);
  if (!call.objective.successWhen.isEmpty()) body["successWhen"] = call.objective.successWhen.toStdString();
  const std::pair<const char*, const QString*> optional[] = {{"calleeLabel", &call.calleeLabel},
                                                             {"calleeUserId", &call.calleeUserId},
                                                             {"destinationNumber", &call.destinationNumber},
                                                             {"language", &call.language},
                                                             {"lineId", &call.lineId}};
  for (const auto& [key, value] : optional)
    if (!value->isEmpty()) body[key] = value->toStdString();
  body["callPurpose"] = "service";
  return body;
}

ApiRequestOptions postOf(const OrderedJson& body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(body);
  options.allowRetry = false;
  options.cacheOffline = false;
  return options;
}

// A refusal's code, from the decision when the answer has one.
std::optional<QString> reasonIn(const QJsonObject& data) {
  const QJsonObject decision = JsonRead::object(data, u"decision");
  QString code = JsonRead::string(decision, u"reasonCode").trimmed();
  if (code.isEmpty()) code = JsonRead::string(data, u"reasonCode").trimmed();
  if (code.isEmpty()) return std::nullopt;
  return code;
}

}  // namespace

QString aiCallTransportName(AiCallTransport transport) {
  return transport == AiCallTransport::pstn ? QStringLiteral("pstn") : QStringLiteral("server");
}

QJsonObject AiCallObjective::toJson() const {
  return QJsonObject{{"reason", reason},
                     {"mustSay", textList(mustSay)},
                     {"mustAsk", textList(mustAsk)},
                     {"successWhen", successWhen}};
}

AiCallObjective AiCallObjective::fromJson(const QJsonObject& json) {
  return AiCallObjective{json.value("reason").toString(), readTextList(json.value("mustSay")),
                         readTextList(json.value("mustAsk")), json.value("successWhen").toString()};
}

AiCallConfirmation AiCallConfirmation::refused(const AiCallObjective& objective, AiCallTransport transport,
                                               const QString& reasonCode) {
  AiCallConfirmation out;
  out.objective = objective;
  out.transport = transport;
  out.reasonCode = reasonCode;
  return out;
}

QJsonObject AiCallConfirmation::toJson() const {
  QJsonObject json{{"message", message},
                   {"transport", aiCallTransportName(transport)},
                   {"objective", objective.toJson()},
                   {"calleeLabel", calleeLabel},
                   {"calleeUserId", calleeUserId},
                   {"destinationNumber", destinationNumber},
                   {"language", language},
                   {"lineId", lineId}};
  if (approvalId) json.insert("approvalId", *approvalId);
  if (reasonCode) json.insert("reasonCode", *reasonCode);
  return json;
}

AiCallConfirmation AiCallConfirmation::fromJson(const QJsonObject& json) {
  AiCallConfirmation out;
  if (json.value("approvalId").isString()) out.approvalId = json.value("approvalId").toString();
  out.message = json.value("message").toString();
  out.transport = json.value("transport").toString() == u"pstn" ? AiCallTransport::pstn : AiCallTransport::server;
  out.objective = AiCallObjective::fromJson(json.value("objective").toObject());
  out.calleeLabel = json.value("calleeLabel").toString();
  out.calleeUserId = json.value("calleeUserId").toString();
  out.destinationNumber = json.value("destinationNumber").toString();
  out.language = json.value("language").toString();
  out.lineId = json.value("lineId").toString();
  if (json.value("reasonCode").isString()) out.reasonCode = json.value("reasonCode").toString();
  return out;
}

AiCallResult AiCallResult::refused(const QString& reasonCode) {
  AiCallResult out;
  out.reasonCode = reasonCode;
  return out;
}

QString AiCallsApi::callLanguage() {
  const std::optional<AppLocale> chosen = LocaleController::instance().locale();
  if (chosen && !chosen->languageCode().isEmpty()) return chosen->languageCode();
  const QString system = QLocale::system().name().section(u'_', 0, 0);
  // The "C" locale of a bare environment names no language.
  return system.isEmpty() || system == u"C" ? QStringLiteral("en") : system;
}

QCoro::Task<AiCallConfirmation> AiCallsApi::confirm(QString calleeLabel, QString calleeUserId,
                                                    QString destinationNumber, AiCallObjective objective,
                                                    AiCallTransport transport) {
  AiCallConfirmation asked;
  asked.calleeLabel = calleeLabel;
  asked.calleeUserId = calleeUserId;
  asked.destinationNumber = destinationNumber;
  asked.objective = objective;
  asked.transport = transport;
  asked.language = callLanguage();
  try {
    const ApiResponse response =
        co_await ApiClient::request(QStringLiteral("/api/AiCall/confirm"), postOf(callBody(asked, std::nullopt)));
    const QJsonObject data = response.data.value_or(QJsonObject());
    AiCallConfirmation out = asked;
    const QString approvalId = JsonRead::string(data, u"approvalId").trimmed();
    if (!approvalId.isEmpty()) out.approvalId = approvalId;
    out.message = JsonRead::string(data, u"message");
    const QString lineId = JsonRead::string(data, u"lineId");
    if (!lineId.isEmpty()) out.lineId = lineId;
    const QString language = JsonRead::string(data, u"language");
    if (!language.isEmpty()) out.language = language;
    out.reasonCode = reasonIn(data);
    if (!out.approvalId && !out.reasonCode) out.reasonCode = QStringLiteral("confirmation_unavailable");
    co_return out;
  } catch (const ApiException& error) {
    // A refusal the server explains carries its reason as the code.
    const QString code = error.code().value_or(QString()).trimmed();
    co_return AiCallConfirmation::refused(objective, transport,
                                          code.isEmpty() ? QStringLiteral("confirmation_unavailable") : code);
  } catch (...) {
    // Any other failure reads as the service being out of reach: the call is not placed.
    co_return AiCallConfirmation::refused(objective, transport, QStringLiteral("confirmation_unavailable"));
  }
}

QCoro::Task<AiCallResult> AiCallsApi::place(AiCallConfirmation confirmation) {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/api/AiCall/place"),
                                                           postOf(callBody(confirmation, confirmation.approvalId)));
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonObject decision = JsonRead::object(data, u"decision");
  AiCallResult out;
  out.ok = JsonRead::boolean(data, u"accepted");
  if (!out.ok) out.reasonCode = reasonIn(data);
  out.callId = JsonRead::string(data, u"callId");
  out.maxSeconds = static_cast<int>(
      JsonRead::optInteger(JsonRead::field(decision, u"maxSecondsAllowed")).value_or(JsonRead::integer(data, u"maxSeconds")));
  if (data.value("ringing").isBool()) out.ringing = data.value("ringing").toBool();
  const QString ringReason = JsonRead::string(data, u"ringReasonCode").trimmed();
  if (!ringReason.isEmpty()) out.ringReasonCode = ringReason;
  co_return out;
}
