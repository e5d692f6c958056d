/*
 * Reads and writes a camera's model assignments under /api/cameras/<id>/ai-models. The four
 * service calls build a path, go through one request helper and differ in method, body and the
 * type their answer is turned into. Reading is tolerant of single list items, which are skipped
 * when they are not objects, but strict about members that must be a list or an object, which
 * throw. The key lookup, text conversion and error raising come from CameraAiJson in the config
 * service. No state is held between calls.
 */
#include "core/services/cameras/camera_ai_model_assignments_service.h"

#include "core/services/cameras/camera_ai_config_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"

#include <QJsonArray>

namespace {

using CameraAiJson::camelOrPascal;
using CameraAiJson::wrongKind;

QString assignmentText(const QJsonValue& value, const QString& fallback = {}) {
  // The fallback stands in only for null or missing values; an empty string that was sent stays
  // empty.
  return CameraAiJson::text(value).value_or(fallback);
}

// A member that must be a list when present.
QJsonArray assignmentList(const QJsonObject& map, QStringView key) {
  const QJsonValue v = camelOrPascal(map, key);
  // A null member counts as missing too, because the lookup skips nulls, and so gives an empty
  // list.
  if (v.isUndefined()) return {};
  // wrongKind never returns, so the conversion below only sees a real list.
  if (!v.isArray()) wrongKind(key.toString());
  return v.toArray();
}

// The same four spellings, in the same order, as the config reader uses; both need changing
// together if a key is added.
QJsonValue assignmentRecipients(const QJsonObject& map) {
  return CameraAiJson::first(map, {u"notificationRecipients", u"NotificationRecipients", u"notificationRecipientIds",
                                   u"NotificationRecipientIds"});
}

// Only the camera id is escaped here. `tail` is appended as it is, so a caller that puts an id in
// it must escape that id first, as update() does.
QString assignmentsPath(const QString& cameraId, const QString& tail = {}) {
  return QStringLiteral("/api/cameras/") + ApiPath::idSegment(cameraId) + QStringLiteral("/ai-models") + tail;
}

// Arguments are held by value because they must survive the suspension; an absent body leaves the
// option untouched.
QCoro::Task<ApiResponse> assignmentsRequest(QString method, QString path, QString userId, std::optional<OrderedJson> body) {
  ApiRequestOptions options;
  options.method = std::move(method);
  options.query = {{QStringLiteral("userId"), userId}};
  if (body) options.body = ApiBody(*body);
  co_return co_await ApiClient::request(std::move(path), std::move(options));
}

// The answer's items: its "value" (a bare list arrives there), else the
// data itself, which must be a list.
QJsonArray assignmentItems(const ApiResponse& response) {
  if (!response.data) return {};
  const QJsonValue value = response.data->value(u"value");
  // An answer such as {"items": []} therefore throws, while {"value": null} counts as an empty
  // list.
  if (value.isUndefined()) wrongKind(QStringLiteral("value"));  // an object is no list
  if (value.isNull()) return {};
  if (!value.isArray()) wrongKind(QStringLiteral("value"));
  return value.toArray();
}

}  // namespace

OrderedJson CameraAiModelNotificationChannels::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["push"] = push;
  out["email"] = email;
  out["sms"] = sms;
  return out;
}

CameraAiModelNotificationChannels CameraAiModelNotificationChannels::fromMap(const QJsonObject& map) {
  const auto on = [&map](QStringView key) {
    // No Pascal-case lookup here, unlike the channels of the camera's config: {"Push": true}
    // leaves push off.
    const QJsonValue v = map.value(key);
    return v.isBool() && v.toBool();
  };
  return CameraAiModelNotificationChannels{on(u"push"), on(u"email"), on(u"sms")};
}

OrderedJson CameraAiModelAssignmentLabel::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["label"] = label.toStdString();
  out["type"] = type.toStdString();
  out["labelId"] = labelId.toStdString();
  return out;
}

CameraAiModelAssignmentLabel CameraAiModelAssignmentLabel::fromMap(const QJsonObject& map) {
  // "label" and "type" are matched in lower case only, and just the id is also tried as "LabelId";
  // the detail label further down tries both cases for all three.
  return CameraAiModelAssignmentLabel{assignmentText(map.value(u"label")), assignmentText(map.value(u"type")),
                                      assignmentText(camelOrPascal(map, u"labelId"))};
}

CameraAiModelAssignmentDto CameraAiModelAssignmentDto::fromMap(const QJsonObject& map) {
  CameraAiModelAssignmentDto a;
  a.id = assignmentText(camelOrPascal(map, u"id"));
  a.modelId = assignmentText(camelOrPascal(map, u"modelId"));
  // "local" applies when the mode is null or missing; any other value is passed on as text,
  // without a check against known modes.
  a.executionMode = assignmentText(camelOrPascal(map, u"executionMode"), QStringLiteral("local"));
  for (const QJsonValue& item : assignmentList(map, u"labels"))
    if (item.isObject()) a.labels.append(CameraAiModelAssignmentLabel::fromMap(item.toObject()));
  const QJsonValue channels = camelOrPascal(map, u"notificationChannels");
  // Absent channels keep the struct's defaults, all off; a present value of another kind throws.
  if (!channels.isUndefined()) {
    if (!channels.isObject()) wrongKind(QStringLiteral("notificationChannels"));
    a.notificationChannels = CameraAiModelNotificationChannels::fromMap(channels.toObject());
  }
  const QJsonValue recipients = assignmentRecipients(map);
  if (!recipients.isUndefined()) {
    if (!recipients.isArray()) wrongKind(QStringLiteral("notificationRecipients"));
    for (const QJsonValue& item : recipients.toArray())
      if (item.isString() && !item.toString().isEmpty()) a.notificationRecipients << item.toString();
  }
  bool ok = false;
  // The value goes through its text form, so 90 and " 90 " both give 90. A fraction such as 12.5
  // becomes "12.5", fails to parse and ends as 300, where the config reader would cut it to 12. A
  // number beyond int's range also ends as 300.
  const int cooldown = assignmentText(camelOrPascal(map, u"notificationCooldownSeconds"), QStringLiteral("300"))
                           .trimmed()
                           .toInt(&ok, 10);
  a.notificationCooldownSeconds = ok ? cooldown : 300;
  return a;
}

CameraInfoDto CameraInfoDto::fromMap(const QJsonObject& map) {
  return CameraInfoDto{assignmentText(camelOrPascal(map, u"id")), assignmentText(camelOrPascal(map, u"name")),
                       assignmentText(camelOrPascal(map, u"streamUrl")), assignmentText(camelOrPascal(map, u"userId"))};
}

CameraAiModelLabelDetailDto CameraAiModelLabelDetailDto::fromMap(const QJsonObject& map) {
  return CameraAiModelLabelDetailDto{assignmentText(camelOrPascal(map, u"label")),
                                     assignmentText(camelOrPascal(map, u"type")),
                                     assignmentText(camelOrPascal(map, u"labelId"))};
}

CameraAiModelAssignmentDetailsDto CameraAiModelAssignmentDetailsDto::fromMap(const QJsonObject& map) {
  CameraAiModelAssignmentDetailsDto d;
  d.id = assignmentText(camelOrPascal(map, u"id"));
  const QJsonValue camera = camelOrPascal(map, u"camera");
  // A missing camera, or one that is not an object, raises no error; the camera's fields just stay
  // empty.
  if (camera.isObject()) d.camera = CameraInfoDto::fromMap(camera.toObject());
  const QJsonValue model = camelOrPascal(map, u"model");
  // The model stays nullopt when it is absent or not an object, so users of the details must check
  // before reading it.
  if (model.isObject()) d.model = AiModelDto::fromMap(model.toObject());
  for (const QJsonValue& item : assignmentList(map, u"labels"))
    if (item.isObject()) d.labels.append(CameraAiModelLabelDetailDto::fromMap(item.toObject()));
  // Read, not kept; still of the kind they must be.
  const QJsonValue channels = camelOrPascal(map, u"notificationChannels");
  if (!channels.isUndefined() && !channels.isObject()) wrongKind(QStringLiteral("notificationChannels"));
  const QJsonValue recipients = assignmentRecipients(map);
  if (!recipients.isUndefined() && !recipients.isArray()) wrongKind(QStringLiteral("notificationRecipients"));
  return d;
}

OrderedJson CameraAiModelAssignmentValues::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["modelId"] = modelId.toStdString();
  out["modelName"] = modelName.toStdString();
  // The key is omitted rather than sent as null or empty text, so the body never carries a blank
  // version.
  if (modelVersion && !modelVersion->isEmpty()) out["modelVersion"] = modelVersion->toStdString();
  out["executionMode"] = executionMode.toStdString();
  // Labels and recipients are written in the order they are held, and as empty lists when there
  // are none.
  OrderedJson chosen = OrderedJson::array();
  for (const CameraAiModelAssignmentLabel& label : labels) chosen.push_back(label.toJson());
  out["labels"] = chosen;
  out["notificationChannels"] = notificationChannels.toJson();
  OrderedJson recipients = OrderedJson::array();
  for (const QString& id : notificationRecipients) recipients.push_back(id.toStdString());
  out["notificationRecipients"] = recipients;
  out["notificationCooldownSeconds"] = notificationCooldownSeconds;
  return out;
}

// Gives an empty list when the answer has no data or a null "value". One assignment with a member
// of the wrong kind throws and so fails the whole call, not just that item.
QCoro::Task<QList<CameraAiModelAssignmentDto>> CameraAiModelAssignmentsService::list(QString userId, QString cameraId) {
  QString method = QStringLiteral("GET");
  QString path = assignmentsPath(cameraId);
  std::optional<OrderedJson> noBody;
  const ApiResponse response = co_await assignmentsRequest(std::move(method), std::move(path), std::move(userId), std::move(noBody));
  QList<CameraAiModelAssignmentDto> out;
  for (const QJsonValue& item : assignmentItems(response))
    if (item.isObject()) out.append(CameraAiModelAssignmentDto::fromMap(item.toObject()));
  co_return out;
}

QCoro::Task<QList<CameraAiModelAssignmentDetailsDto>> CameraAiModelAssignmentsService::details(QString userId,
                                                                                            QString cameraId) {
  QString method = QStringLiteral("GET");
  // Same camera path with a fixed suffix, which needs no escaping.
  QString path = assignmentsPath(cameraId, QStringLiteral("/details"));
  std::optional<OrderedJson> noBody;
  const ApiResponse response = co_await assignmentsRequest(std::move(method), std::move(path), std::move(userId), std::move(noBody));
  QList<CameraAiModelAssignmentDetailsDto> out;
  // Items that are not objects are left out, so the result can be shorter than the list received.
  for (const QJsonValue& item : assignmentItems(response))
    if (item.isObject()) out.append(CameraAiModelAssignmentDetailsDto::fromMap(item.toObject()));
  co_return out;
}

// The camera id comes before the user id here, the reverse of list() and details(). Both are
// QString, so swapped arguments still compile.
QCoro::Task<QString> CameraAiModelAssignmentsService::create(QString cameraId, QString userId,
                                                            CameraAiModelAssignmentValues values) {
  QString method = QStringLiteral("POST");
  QString path = assignmentsPath(cameraId);
  std::optional<OrderedJson> body = values.toJson();
  const ApiResponse response = co_await assignmentsRequest(std::move(method), std::move(path), std::move(userId), std::move(body));
  if (!response.data) co_return QString();
  // The id is taken from the top level of the data and turned into text, so a numeric 42 is
  // returned as "42".
  co_return assignmentText(camelOrPascal(*response.data, u"id"));
}

QCoro::Task<bool> CameraAiModelAssignmentsService::update(QString assignmentId, QString cameraId, QString userId,
                                                         CameraAiModelAssignmentValues values) {
  QString method = QStringLiteral("PUT");
  // The assignment id is escaped separately, since the path helper leaves its tail alone.
  QString path = assignmentsPath(cameraId, QStringLiteral("/") + ApiPath::idSegment(assignmentId));
  // The body holds the full set of values, not just the changed ones, so callers must fill in each
  // field they want kept as it was.
  std::optional<OrderedJson> body = values.toJson();
  const ApiResponse response = co_await assignmentsRequest(std::move(method), std::move(path), std::move(userId), std::move(body));
  (void)response;
  // The answer's content is not looked at: any outcome other than an exception counts as success.
  co_return true;
}
