#include "core/services/cameras/ai_model_dto.h"

#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/json_number.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

namespace {

// The camel-case key, else the Pascal-case one when the first is absent or null.
QJsonValue modelField(const QJsonObject& map, QStringView key) {
  const QJsonValue v = map.value(key);
  if (!v.isUndefined() && !v.isNull()) return v;
  return map.value(JsonRead::pascal(key));
}

// Only a number is taken, never text that looks like one; truncated toward zero.
std::optional<qint64> numberOnly(const QJsonObject& map, QStringView key) {
  const QJsonValue v = modelField(map, key);
  return CheckedInteger::truncated(v);
}

// The value's text form: a number gives its decimal text.
std::optional<QString> text(const QJsonObject& map, QStringView key) {
  const QJsonValue v = modelField(map, key);
  if (v.isString()) return v.toString();
  if (v.isDouble()) return JsonNumber::text(v, 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return std::nullopt;
}

}  // namespace

ModelRunnerItemDto ModelRunnerItemDto::fromMap(const QJsonObject& map) {
  ModelRunnerItemDto r;
  r.order = static_cast<int>(numberOnly(map, u"order").value_or(0));
  r.runnerName = text(map, u"runnerName").value_or(QString());
  r.runnerParametersSample = text(map, u"runnerParametersSample");
  r.runnerFileUrl = text(map, u"runnerFileUrl");
  r.fileName = text(map, u"fileName");
  r.fileSizeBytes = numberOnly(map, u"fileSizeBytes");
  r.sha256 = text(map, u"sha256");
  return r;
}

ModelRunnerOperatingSystemDto ModelRunnerOperatingSystemDto::fromMap(const QJsonObject& map) {
  ModelRunnerOperatingSystemDto r;
  r.os = text(map, u"os").value_or(QString());
  const QJsonValue runners = modelField(map, u"runners");
  for (const QJsonValue& item : runners.toArray())
    if (item.isObject()) r.runners.append(ModelRunnerItemDto::fromMap(item.toObject()));
  return r;
}

AiModelDto AiModelDto::fromMap(const QJsonObject& map) {
  AiModelDto m;
  m.id = text(map, u"id").value_or(QString());
  m.modelName = text(map, u"modelName").value_or(QString());
  m.version = text(map, u"version");
  m.modelType = text(map, u"modelType");
  m.modelBaseUrl = text(map, u"modelBaseUrl");
  m.modelUrl = text(map, u"modelUrl");
  m.fileSizeBytes = numberOnly(map, u"fileSizeBytes");
  m.sha256 = text(map, u"sha256");
  const QJsonValue runners = modelField(map, u"detectorRunners");
  for (const QJsonValue& item : runners.toArray())
    if (item.isObject()) m.detectorRunners.append(ModelRunnerOperatingSystemDto::fromMap(item.toObject()));
  m.note = text(map, u"note");
  return m;
}
