#include "features/devices/presentation/controller/detector_actions_controller.h"

#include "core/runtime/async.h"
#include "core/services/devices/device_kind_repository.h"
#include "core/shared/utils/json_read.h"

#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>

namespace {

// Text of a scalar argument; empty for anything else.
QString argumentText(const QVariant& v) {
  switch (v.typeId()) {
  case QMetaType::QString:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Bool:
    return v.toString();
  default:
    return {};
  }
}

}  // namespace

DetectorActionsController::DetectorActionsController(AlertRulesPrompts prompts, QObject* parent)
    : AlertRulesController(Variant::detector, std::move(prompts), parent), m_type(&defaultDetectorType()) {}

void DetectorActionsController::open(const QVariant& arguments) {
  if (m_didInit) return;
  m_didInit = true;
  QVariantMap map;
  if (arguments.typeId() == QMetaType::QVariantMap) map = arguments.toMap();
  if (arguments.typeId() == QMetaType::QVariantHash) {
    const QVariantHash hash = arguments.toHash();
    for (auto it = hash.begin(); it != hash.end(); ++it) map.insert(it.key(), it.value());
  }
  const auto value = [&map](const QString& key) {
    const QVariant v = map.value(key);
    return v.isValid() && !v.isNull() ? std::optional<QVariant>(v) : std::nullopt;
  };
  const std::optional<QVariant> named = value(QStringLiteral("detector")) ? value(QStringLiteral("detector"))
                                                                          : value(QStringLiteral("deviceType"));
  const DetectorTypeMeta* found = named ? detectorTypeFromArg(QVariant(argumentText(*named))) : nullptr;
  m_type = found ? found : &defaultDetectorType();
  const std::optional<QVariant> device = value(QStringLiteral("deviceId")) ? value(QStringLiteral("deviceId"))
                                                                           : value(m_type->idParam);
  const QString deviceId = device ? argumentText(*device) : QString();
  notify();
  fireAndForget(loadDevicesAndContacts(), QStringLiteral("alert_rules.lists"));
  if (!deviceId.isEmpty()) selectDevice(deviceId);
}

void DetectorActionsController::setType(const QString& id) {
  const DetectorTypeMeta* row = detectorTypeById(id);
  if (!row || row->id == m_type->id) return;
  m_type = row;
  resetSelection();
  fireAndForget(loadDevicesAndContacts(), QStringLiteral("alert_rules.lists"));
}

QString DetectorActionsController::storageKey() const { return m_type->controller + QStringLiteral("Rules:") + deviceId(); }

bool DetectorActionsController::isBoolMetric(const QString& metric) const {
  const auto& options = m_type->ruleOptions;
  const auto it = std::find_if(options.begin(), options.end(),
                               [&metric](const DetectorMetricOption& o) { return o.key == metric; });
  return it != options.end() && it->isBool;
}

AlertRulesController::RestCall DetectorActionsController::loadCall() const {
  return {u'/' + m_type->controller + QStringLiteral("/rules/get"), m_type->idParam};
}

AlertRulesController::RestCall DetectorActionsController::saveCall() const {
  return {u'/' + m_type->controller + QStringLiteral("/rules/upsert"), m_type->idParam};
}

QCoro::Task<QList<QJsonObject>> DetectorActionsController::fetchDevices(QString userId) const {
  // The registry's rows live as long as the program.
  const DetectorTypeMeta* type = m_type;
  QList<QJsonObject> records = co_await DeviceKindRepository::byUser(*type, userId);
  co_return records;
}

QString DetectorActionsController::deviceName(const QJsonObject& record, const QString& fallback) const {
  for (const QString& key : {m_type->nameKey, QStringLiteral("deviceName"), QStringLiteral("DeviceName")}) {
    const QJsonValue v = record.value(key);
    if (v.isUndefined() || v.isNull()) continue;
    return JsonRead::optString(v).value_or(QString());
  }
  return fallback;
}
