#include "core/voice_assist/ai_calls_api.h"

#include "core/i18n/locale_controller.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_response.h"
#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Strict readers: absent or null is the default, another JSON type fails.
QString aiText(const QJsonObject& json, const char* key, const QString& fallback = QString()) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isString()) throw AiCallReadError(QString::fromLatin1(key));
  return v.toString();
}

std::optional<QString> aiOptText(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw AiCallReadError(QString::fromLatin1(key));
  return v.toString();
}

qint64 aiInteger(const QJsonObject& json, const char* key, qint64 fallback) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  const std::optional<qint64> whole = CheckedInteger::exact(v);
  if (!whole) throw AiCallReadError(QString::fromLatin1(key));
  return *whole;
}

std::optional<qint64> aiOptInteger(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return aiInteger(json, key, 0);
}

QStringList aiTextList(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw AiCallReadError(QString::fromLatin1(key));
  QStringList out;
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isString()) throw AiCallReadError(QString::fromLatin1(key));
    out.append(item.toString());
  }
  return out;
}

bool aiIsTrue(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  return v.isBool() && v.toBool();
}

// A non-empty ISO-8601 text, in local time; anything else is none.
std::optional<QDateTime> aiTime(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

QJsonObject aiDataOf(const ApiResponse& response) { return response.data.value_or(QJsonObject()); }

// A refusal's code: the decision's when "decision" is an object, else the data's own.
std::optional<QString> aiRefusalCode(const QJsonObject& data) {
  const QJsonValue decision = data.value(QLatin1String("decision"));
  if (decision.isObject()) return aiOptText(decision.toObject(), "reasonCode");
  return aiOptText(data, "reasonCode");
}

OrderedJson aiOrderedList(const QStringList& list) {
  OrderedJson out = OrderedJson::array();
  for (const QString& item : list) out.push_back(item.toStdString());
  return out;
}

// The plan both confirm and place send, in its fixed key order; place adds
// the approval after it.
OrderedJson aiPlanBody(const AiCallConfirmation& plan, const std::optional<QString>& approvalId) {
  OrderedJson body = OrderedJson::object();
  body["transport"] = aiCallTransportName(plan.transport).toStdString();
  body["reason"] = plan.objective.reason.toStdString();
  if (!plan.objective.mustSay.isEmpty()) body["mustSay"] = aiOrderedList(plan.objective.mustSay);
  if (!plan.objective.mustAsk.isEmpty()) body["mustAsk"] = aiOrderedList(plan.objective.mustAsk);
  if (!plan.objective.successWhen.isEmpty()) body["successWhen"] = plan.objective.successWhen.toStdString();
  if (!plan.calleeLabel.isEmpty()) body["calleeLabel"] = plan.calleeLabel.toStdString();
  const std::pair<const char*, QString> trimmed[] = {{"calleeUserId", plan.calleeUserId.trimmed()},
                                                     {"destinationNumber", plan.destinationNumber.trimmed()},
                                                     {"language", plan.language.trimmed()},
                                                     {"lineId", plan.lineId.trimmed()}};
  for (const auto& [key, value] : trimmed)
    if (!value.isEmpty()) body[key] = value.toStdString();
  body["callPurpose"] = "service";
  if (approvalId) body["approvalId"] = approvalId->toStdString();
  return body;
}

ApiRequestOptions aiPost(std::optional<ApiBody> body, ApiQuery query = {}) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = std::move(body);
  options.query = std::move(query);
  return options;
}

QString aiTranscriptPath(const QString& callId) {
  return QStringLiteral("/api/AiCall/") + ApiClient::encodePathSegment(callId) + QStringLiteral("/transcript");
}

template <typename Enum, std::size_t N>
Enum aiEnumByName(const QString& wire, const std::pair<const char*, Enum> (&table)[N], Enum fallback) {
  for (const auto& [name, value] : table)
    if (wire == QLatin1String(name)) return value;
  return fallback;
}

const std::pair<const char*, AiAnswerPolicy> aiPolicyNames[] = {{"never", AiAnswerPolicy::never},
                                                                {"askMe", AiAnswerPolicy::askMe},
                                                                {"afterRings", AiAnswerPolicy::afterRings},
                                                                {"whenDeclined", AiAnswerPolicy::whenDeclined},
                                                                {"always", AiAnswerPolicy::always}};
const std::pair<const char*, AiAnswerMode> aiModeNames[] = {{"screen", AiAnswerMode::screen},
                                                            {"converse", AiAnswerMode::converse}};

QString aiEnumText(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

}  // namespace

QString aiCallTransportName(AiCallTransport transport) {
  return transport == AiCallTransport::pstn ? QStringLiteral("pstn") : QStringLiteral("server");
}

AiCallTransport aiCallTransportFromWire(const QString& wire) {
  return wire.compare(QLatin1String("pstn"), Qt::CaseInsensitive) == 0 ? AiCallTransport::pstn : AiCallTransport::server;
}

AiCallState aiCallStateFromWire(const QString& wire) {
  static const std::pair<const char*, AiCallState> names[] = {{"ringing", AiCallState::ringing},
                                                              {"ai_speaking", AiCallState::aiSpeaking},
                                                              {"callee_speaking", AiCallState::calleeSpeaking},
                                                              {"wrapping_up", AiCallState::wrappingUp}};
  return aiEnumByName(wire, names, AiCallState::ended);
}

AiCallEndReason aiCallEndReasonFromWire(const QString& wire) {
  static const std::pair<const char*, AiCallEndReason> names[] = {
      {"objective_met", AiCallEndReason::objectiveMet},
      {"objective_unachievable", AiCallEndReason::objectiveUnachievable},
      {"voicemail", AiCallEndReason::voicemail},
      {"max_duration", AiCallEndReason::maxDuration},
      {"no_progress", AiCallEndReason::noProgress},
      {"credit_exhausted", AiCallEndReason::creditExhausted},
      {"entitlement_revoked", AiCallEndReason::entitlementRevoked},
      {"callee_hungup", AiCallEndReason::calleeHungUp},
      {"user_hungup", AiCallEndReason::userHungUp},
      {"do_not_call", AiCallEndReason::doNotCall},
      {"no_answer", AiCallEndReason::noAnswer},
      {"dead_air", AiCallEndReason::deadAir},
      {"screening_timeout", AiCallEndReason::screeningTimeout},
      {"watchdog", AiCallEndReason::watchdog}};
  return aiEnumByName(wire, names, AiCallEndReason::unknown);
}

TranscriptAvailability transcriptAvailabilityFromWire(const QString& wire) {
  static const std::pair<const char*, TranscriptAvailability> names[] = {
      {"Available", TranscriptAvailability::available},
      {"Expired", TranscriptAvailability::expired},
      {"DeletedByUser", TranscriptAvailability::deletedByUser},
      {"NotAnswered", TranscriptAvailability::notAnswered},
      {"NotKeptOnThisDeployment", TranscriptAvailability::notKeptOnThisDeployment},
      {"NotKeptCounterpartyNotNotified", TranscriptAvailability::notKeptCounterpartyNotNotified},
      {"NeverExisted", TranscriptAvailability::neverExisted}};
  return aiEnumByName(wire, names, TranscriptAvailability::neverExisted);
}

TranscriptSpeaker transcriptSpeakerFromWire(const QString& wire) {
  return wire.compare(QLatin1String("assistant"), Qt::CaseInsensitive) == 0 ? TranscriptSpeaker::ai
                                                                             : TranscriptSpeaker::callee;
}

QString aiAnswerPolicyName(AiAnswerPolicy policy) {
  for (const auto& [name, value] : aiPolicyNames)
    if (value == policy) return QString::fromLatin1(name);
  return QStringLiteral("never");
}

QString aiAnswerModeName(AiAnswerMode mode) {
  return mode == AiAnswerMode::converse ? QStringLiteral("converse") : QStringLiteral("screen");
}

QJsonObject AiCallObjective::toJson() const {
  return QJsonObject{{"reason", reason},
                     {"mustSay", QJsonArray::fromStringList(mustSay)},
                     {"mustAsk", QJsonArray::fromStringList(mustAsk)},
                     {"successWhen", successWhen}};
}

AiCallObjective AiCallObjective::fromJson(const QJsonObject& json) {
  const auto lenientList = [&json](const char* key) {
    QStringList out;
    for (const QJsonValue& item : json.value(QLatin1String(key)).toArray())
      if (item.isString()) out.append(item.toString());
    return out;
  };
  return AiCallObjective{json.value("reason").toString(), lenientList("mustSay"), lenientList("mustAsk"),
                         json.value("successWhen").toString()};
}

AiCallObjective AiCallObjective::read(const QJsonObject& json) {
  return AiCallObjective{aiText(json, "reason"), aiTextList(json, "mustSay"), aiTextList(json, "mustAsk"),
                         aiText(json, "successWhen")};
}

AiCall AiCall::read(const QJsonObject& json) {
  AiCall call;
  call.id = aiText(json, "id");
  call.transport = aiCallTransportFromWire(aiText(json, "transport"));
  const std::optional<QString> label = aiOptText(json, "calleeLabel");
  call.calleeLabel = label ? *label : aiText(json, "callee");
  const QJsonValue objective = json.value(QLatin1String("objective"));
  if (objective.isObject()) call.objective = AiCallObjective::read(objective.toObject());
  call.state = aiCallStateFromWire(aiText(json, "state"));
  call.seconds = aiInteger(json, "seconds", 0);
  call.creditsCharged = aiInteger(json, "creditsCharged", 0);
  call.endReason = aiCallEndReasonFromWire(aiText(json, "endReason"));
  call.delivered = aiTextList(json, "delivered");
  call.undelivered = aiTextList(json, "undelivered");
  call.inbound = aiText(json, "direction", QStringLiteral("outbound")) == u"inbound";
  call.blockedReason = aiOptText(json, "blockedReason");
  call.startedAt = aiTime(json, "startedAt");
  call.modelId = aiOptText(json, "modelId");
  const QJsonValue transcript = json.value(QLatin1String("transcript"));
  if (transcript.isObject()) {
    const QJsonObject t = transcript.toObject();
    call.transcript = aiIsTrue(t, "available") ? TranscriptAvailability::available
                                               : transcriptAvailabilityFromWire(aiEnumText(t, "reasonCode"));
  }
  return call;
}

AiCallResult AiCallResult::refused(const QString& reasonCode) {
  AiCallResult out;
  out.reasonCode = reasonCode;
  return out;
}

AiCallResult AiCallResult::okWith(const QString& reasonCode) {
  AiCallResult out;
  out.ok = true;
  out.reasonCode = reasonCode;
  return out;
}

AiCallResult AiCallResult::read(const ApiResponse& response) {
  const QJsonObject data = aiDataOf(response);
  AiCallResult out;
  // An answer that says it was not accepted is a refusal, whatever the envelope says.
  const QJsonValue accepted = data.value(QLatin1String("accepted"));
  if (!response.success || (accepted.isBool() && !accepted.toBool())) {
    out.reasonCode = aiRefusalCode(data);
    return out;
  }
  const QJsonValue decisionValue = data.value(QLatin1String("decision"));
  const QJsonObject decision = decisionValue.isObject() ? decisionValue.toObject() : QJsonObject();
  out.ok = true;
  out.callId = aiText(data, "callId");
  out.room = aiText(data, "room");
  out.token = aiText(data, "token");
  out.maxSeconds = static_cast<int>(aiOptInteger(decision, "maxSecondsAllowed").value_or(aiInteger(data, "maxSeconds", 0)));
  out.aiMuted = aiIsTrue(data, "aiMuted");
  const QJsonValue ringing = data.value(QLatin1String("ringing"));
  if (ringing.isBool()) out.ringing = ringing.toBool();
  out.ringReasonCode = aiOptText(data, "ringReasonCode");
  return out;
}

AiCallConfirmation AiCallConfirmation::refused(const AiCallObjective& objective, AiCallTransport transport,
                                               const QString& reasonCode) {
  AiCallConfirmation out;
  out.objective = objective;
  out.transport = transport;
  if (!reasonCode.isEmpty()) out.reasonCode = reasonCode;
  return out;
}

AiCallConfirmation AiCallConfirmation::read(const ApiResponse& response, const AiCallConfirmation& asked) {
  const QJsonObject data = aiDataOf(response);
  if (!response.success) {
    AiCallConfirmation out = refused(asked.objective, asked.transport, QString());
    out.reasonCode = aiRefusalCode(data);
    return out;
  }
  AiCallConfirmation out = asked;
  out.reasonCode.reset();
  out.approvalId = aiOptText(data, "approvalId");
  out.message = aiText(data, "message");
  const QJsonValue line = data.value(QLatin1String("lineId"));
  out.lineId = line.isString() ? line.toString().trimmed() : QString();
  const QJsonValue language = data.value(QLatin1String("language"));
  if (language.isString() && !language.toString().trimmed().isEmpty()) out.language = language.toString().trimmed();
  // A success that approves nothing may still say why.
  if (!out.ok()) out.reasonCode = aiRefusalCode(data);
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
  out.transport = aiCallTransportFromWire(json.value("transport").toString());
  out.objective = AiCallObjective::fromJson(json.value("objective").toObject());
  out.calleeLabel = json.value("calleeLabel").toString();
  out.calleeUserId = json.value("calleeUserId").toString();
  out.destinationNumber = json.value("destinationNumber").toString();
  out.language = json.value("language").toString();
  out.lineId = json.value("lineId").toString();
  if (json.value("reasonCode").isString()) out.reasonCode = json.value("reasonCode").toString();
  return out;
}

AiCallTranscript AiCallTranscript::read(const QJsonObject& data) {
  AiCallTranscript out;
  out.availability = aiIsTrue(data, "available") ? TranscriptAvailability::available
                                                 : transcriptAvailabilityFromWire(aiEnumText(data, "reasonCode"));
  const QJsonValue lines = data.value(QLatin1String("lines"));
  if (lines.isArray()) {
    for (const QJsonValue& item : lines.toArray()) {
      if (!item.isObject()) continue;
      const QJsonObject line = item.toObject();
      TranscriptRecordLine row;
      row.text = aiText(line, "text");
      row.aiGenerated = aiIsTrue(line, "aiGenerated");
      const QJsonValue heard = line.value(QLatin1String("heardInFull"));
      if (heard.isBool()) row.heardInFull = heard.toBool();
      out.lines.append(row);
    }
  }
  out.expiresAt = aiTime(data, "expiresAt");
  return out;
}

InboundSettings InboundSettings::copyWith(std::optional<AiAnswerPolicy> newPolicy,
                                          std::optional<AiAnswerMode> newMode) const {
  InboundSettings out = *this;
  if (newPolicy) out.policy = *newPolicy;
  if (newMode) out.mode = *newMode;
  out.afterRings = std::clamp(afterRings, 1, 20);
  return out;
}

QByteArray InboundSettings::writeBytes() const {
  OrderedJson body = OrderedJson::object();
  body["policy"] = aiAnswerPolicyName(policy).toStdString();
  body["mode"] = aiAnswerModeName(mode).toStdString();
  body["afterRings"] = afterRings;
  body["neverAnswerFor"] = aiOrderedList(neverAnswerFor);
  return OrderedJsonIo::toBytes(body);
}

InboundSettings InboundSettings::read(const QJsonObject& json) {
  InboundSettings out;
  out.policy = aiEnumByName(aiText(json, "policy"), aiPolicyNames, AiAnswerPolicy::never);
  out.mode = aiEnumByName(aiText(json, "mode"), aiModeNames, AiAnswerMode::screen);
  out.afterRings = static_cast<int>(std::clamp<qint64>(aiInteger(json, "afterRings", 4), 1, 20));
  out.neverAnswerFor = aiTextList(json, "neverAnswerFor");
  return out;
}

InboundState InboundState::read(const QJsonObject& data) {
  InboundState out;
  out.settings = InboundSettings::read(data);
  out.entitled = aiIsTrue(data, "entitled");
  out.entitledReasonCode = aiOptText(data, "entitledReasonCode");
  return out;
}

AiGroupRemoval AiGroupRemoval::read(const ApiResponse& response) {
  const QJsonObject data = aiDataOf(response);
  AiGroupRemoval out;
  out.reasonCode = aiOptText(data, "reasonCode");
  if (!response.success) return out;
  out.ok = true;
  out.removed = aiIsTrue(data, "removed");
  out.alreadyGone = aiIsTrue(data, "alreadyGone");
  out.mediaStopped = aiIsTrue(data, "mediaStopped");
  out.mediaReasonCode = aiOptText(data, "mediaReasonCode");
  return out;
}

QString AiCallsApi::callLanguage() { return CallLanguages::current().value_or(QString()); }

QString AiCallsApi::reasonOf(const ApiException& error) {
  const QString code = error.code().value_or(QString()).trimmed();
  if (!code.isEmpty()) return code;
  if (error.status() && *error.status() != 0) return QStringLiteral("http_") + QString::number(*error.status());
  return QStringLiteral("server_unreachable");
}

bool AiCallsApi::isPlainCallId(const QString& callId) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return plain.match(callId).hasMatch();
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
  std::optional<ApiResponse> response;
  try {
    const QString path = QStringLiteral("/api/AiCall/confirm");
    const ApiRequestOptions options = aiPost(ApiBody(aiPlanBody(asked, std::nullopt)));
    response = co_await ApiClient::request(path, options);
  } catch (const ApiException& error) {
    // A refusal the service explains carries its reason as the code.
    const QString code = error.code().value_or(QString()).trimmed();
    co_return AiCallConfirmation::refused(objective, transport,
                                          code.isEmpty() ? QStringLiteral("confirmation_unavailable") : code);
  } catch (...) {
    // The service could not be asked: nothing is placed without its confirmation.
    AppErrors::reportCaught(QStringLiteral("ai_calls.confirm"));
    co_return AiCallConfirmation::refused(objective, transport, QStringLiteral("confirmation_unavailable"));
  }
  co_return AiCallConfirmation::read(*response, asked);
}

QCoro::Task<AiCallResult> AiCallsApi::place(QString approvalId, QString calleeLabel, QString calleeUserId,
                                            QString destinationNumber, QString language, AiCallObjective objective,
                                            AiCallTransport transport, QString lineId) {
  AiCallConfirmation plan;
  plan.calleeLabel = calleeLabel;
  plan.calleeUserId = calleeUserId;
  plan.destinationNumber = destinationNumber;
  plan.language = language;
  plan.objective = objective;
  plan.transport = transport;
  plan.lineId = lineId;
  const std::optional<QString> approval = approvalId;
  const QString path = QStringLiteral("/api/AiCall/place");
  const ApiRequestOptions options = aiPost(ApiBody(aiPlanBody(plan, approval)));
  std::optional<ApiResponse> response;
  try {
    response = co_await ApiClient::request(path, options);
  } catch (const ApiException& error) {
    // The client throws for every refused envelope: one that names its code
    // is the service's refusal, any other failure is the caller's to handle.
    const QString code = error.code().value_or(QString()).trimmed();
    if (code.isEmpty()) throw;
    co_return AiCallResult::refused(code);
  }
  co_return AiCallResult::read(*response);
}

QCoro::Task<AiCallResult> AiCallsApi::place(AiCallConfirmation confirmation) {
  const QString approvalId = confirmation.approvalId.value_or(QString());
  AiCallResult result = co_await place(approvalId, confirmation.calleeLabel, confirmation.calleeUserId,
                                       confirmation.destinationNumber, confirmation.language, confirmation.objective,
                                       confirmation.transport, confirmation.lineId);
  co_return result;
}

QCoro::Task<AiCallResult> AiCallsApi::hangup(QString room) {
  try {
    const ApiQuery query = {{QStringLiteral("room"), room}};
    const QString path = QStringLiteral("/api/AiCall/hangup");
    const ApiRequestOptions options = aiPost(std::nullopt, query);
    const ApiResponse response = co_await ApiClient::request(path, options);
    co_return AiCallResult::read(response);
  } catch (...) {
    // The call counts as hung up on this side; the screening panel tells this apart by the code.
    AppErrors::reportCaught(QStringLiteral("ai_calls.hangup"));
    co_return AiCallResult::okWith(QStringLiteral("local_hangup"));
  }
}

QCoro::Task<AiCallResult> AiCallsApi::supervise(QString room) {
  const ApiQuery query = {{QStringLiteral("room"), room}, {QStringLiteral("takeOver"), QStringLiteral("true")}};
  const QString path = QStringLiteral("/api/AiCall/supervise");
  const ApiRequestOptions options = aiPost(std::nullopt, query);
  const ApiResponse response = co_await ApiClient::request(path, options);
  co_return AiCallResult::read(response);
}

QCoro::Task<AiCallResult> AiCallsApi::joinGroup(QString instruction, QString roomId) {
  OrderedJson body = OrderedJson::object();
  body["roomId"] = roomId.toStdString();
  if (!instruction.trimmed().isEmpty()) body["instruction"] = instruction.trimmed().toStdString();
  const QString language = callLanguage().trimmed();
  if (!language.isEmpty()) body["language"] = language.toStdString();
  std::optional<ApiResponse> response;
  try {
    const QString path = QStringLiteral("/api/AiCall/group/join");
    const ApiRequestOptions options = aiPost(ApiBody(body));
    response = co_await ApiClient::request(path, options);
  } catch (const ApiException& error) {
    co_return AiCallResult::refused(reasonOf(error));
  }
  co_return AiCallResult::read(*response);
}

QCoro::Task<AiGroupRemoval> AiCallsApi::leaveGroup(QString roomId) {
  try {
    OrderedJson body = OrderedJson::object();
    body["roomId"] = roomId.toStdString();
    const QString path = QStringLiteral("/api/AiCall/group/leave");
    const ApiRequestOptions options = aiPost(ApiBody(body));
    const ApiResponse response = co_await ApiClient::request(path, options);
    co_return AiGroupRemoval::read(response);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.leave_group"));
    AiGroupRemoval out;
    out.reasonCode = QStringLiteral("removal_unreachable");
    co_return out;
  }
}

QCoro::Task<QList<AiCall>> AiCallsApi::history(int take) {
  std::optional<QList<AiCall>> calls = co_await tryHistory(take);
  co_return calls.value_or(QList<AiCall>());
}

QCoro::Task<std::optional<QList<AiCall>>> AiCallsApi::tryHistory(int take) {
  try {
    ApiRequestOptions options;
    options.query = {{QStringLiteral("take"), QString::number(take)}};
    const QString path = QStringLiteral("/api/AiCall/history");
    const ApiResponse response = co_await ApiClient::request(path, options);
    const QJsonValue calls = aiDataOf(response).value(QLatin1String("calls"));
    if (!calls.isArray()) co_return std::nullopt;
    QList<AiCall> out;
    for (const QJsonValue& item : calls.toArray())
      if (item.isObject()) out.append(AiCall::read(item.toObject()));
    co_return out;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.history"));
    co_return std::nullopt;
  }
}

QCoro::Task<AiCallTranscript> AiCallsApi::transcript(QString callId) {
  // An id that could step out of its path segment is never sent.
  if (!isPlainCallId(callId)) co_return AiCallTranscript::failed();
  try {
    // A transcript is never kept as an offline copy in the plain preferences.
    ApiRequestOptions options;
    options.cacheOffline = false;
    const QString path = aiTranscriptPath(callId);
    const ApiResponse response = co_await ApiClient::request(path, options);
    if (!response.success) co_return AiCallTranscript::failed();
    co_return AiCallTranscript::read(aiDataOf(response));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.transcript"));
    co_return AiCallTranscript::failed();
  }
}

QCoro::Task<bool> AiCallsApi::deleteTranscript(QString callId) {
  if (!isPlainCallId(callId)) co_return false;
  try {
    ApiRequestOptions options;
    options.method = QStringLiteral("DELETE");
    const QString path = aiTranscriptPath(callId);
    const ApiResponse response = co_await ApiClient::request(path, options);
    co_return response.success && aiIsTrue(aiDataOf(response), "deleted");
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.delete_transcript"));
    co_return false;
  }
}

QCoro::Task<InboundState> AiCallsApi::getInboundState() {
  const std::optional<InboundState> state = co_await tryInboundState();
  co_return state.value_or(InboundState());
}

QCoro::Task<std::optional<InboundState>> AiCallsApi::tryInboundState() {
  try {
    const QString path = QStringLiteral("/api/AiCall/inbound-settings");
    const ApiRequestOptions options;
    const ApiResponse response = co_await ApiClient::request(path, options);
    co_return std::optional<InboundState>(InboundState::read(aiDataOf(response)));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.inbound_settings"));
    co_return std::nullopt;
  }
}

QCoro::Task<bool> AiCallsApi::setInboundSettings(InboundSettings settings) {
  try {
    ApiRequestOptions options;
    options.method = QStringLiteral("PUT");
    options.body = ApiBody(OrderedJsonIo::parse(settings.writeBytes()).value_or(OrderedJson::object()));
    const QString path = QStringLiteral("/api/AiCall/inbound-settings");
    const ApiResponse response = co_await ApiClient::request(path, options);
    co_return response.success;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.inbound_settings_write"));
    co_return false;
  }
}
