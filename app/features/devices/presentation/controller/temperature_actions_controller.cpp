/*
 * Adapts the shared alert-rule controller to temperature sensors: the overrides hand it a storage
 * key, the REST calls, the sensor list and the sockets a rule may switch. start() and open() each
 * act once, behind their own flags, so loading the lists and preselecting a sensor do not depend
 * on each other. Sockets are gathered from up to three requests, and a failing one costs sockets,
 * never the whole screen.
 */
#include "features/devices/presentation/controller/temperature_actions_controller.h"

#include "core/runtime/async.h"
#include "core/shared/utils/json_read.h"
#include "features/devices/data/device_control_api.h"
#include "features/devices/data/device_logs_api.h"
#include "features/devices/data/device_settings_api.h"

#include <QJsonArray>
#include <QVariantHash>
#include <QVariantMap>

TemperatureActionsController::TemperatureActionsController(AlertRulesPrompts prompts, QObject* parent)
    : AlertRulesController(Variant::temperature, std::move(prompts), parent) {}

void TemperatureActionsController::start() {
  if (m_started) return;
  m_started = true;
  fireAndForget(loadDevicesAndContacts(), QStringLiteral("alert_rules.lists"));
}

// The flag is set before the arguments are read, so a first call without an id also uses up the
// only chance to preselect.
void TemperatureActionsController::open(const QVariant& arguments) {
  if (m_opened) return;
  m_opened = true;
  QVariant id;
  if (arguments.typeId() == QMetaType::QVariantMap) id = arguments.toMap().value(QStringLiteral("temperatureId"));
  if (arguments.typeId() == QMetaType::QVariantHash) id = arguments.toHash().value(QStringLiteral("temperatureId"));
  // A missing or null id leaves the selection alone; an id of the wrong shape goes on and selects
  // the empty string.
  if (!id.isValid() || id.isNull()) return;
  // Qt counts a string list as convertible to a string, so canConvert alone is not enough. The
  // number 17 gives "17", the list ["17"] gives "".
  const bool scalar = id.canConvert<QString>() && id.typeId() != QMetaType::QVariantList &&
                      id.typeId() != QMetaType::QVariantMap && id.typeId() != QMetaType::QStringList;
  selectDevice(scalar ? id.toString() : QString());
}

// One key per sensor: id 17 gives "tempRules:17".
QString TemperatureActionsController::storageKey() const { return QStringLiteral("tempRules:") + deviceId(); }

AlertRulesController::RestCall TemperatureActionsController::loadCall() const {
  return {QStringLiteral("/Temperature/rules/get"), QStringLiteral("temperatureId")};
}

AlertRulesController::RestCall TemperatureActionsController::saveCall() const {
  return {QStringLiteral("/Temperature/rules/upsert"), QStringLiteral("temperatureId")};
}

// No user means no request. A failing request is not caught here and reaches the caller.
QCoro::Task<QList<QJsonObject>> TemperatureActionsController::fetchDevices(QString userId) const {
  if (userId.isEmpty()) co_return QList<QJsonObject>();
  QList<QJsonObject> records = co_await DeviceLogsApi::temperatures(userId);
  co_return records;
}

QString TemperatureActionsController::deviceName(const QJsonObject& record, const QString& fallback) const {
  // The lower-case "name" is not one of a sensor's names.
  return JsonRead::firstPresent(record, {u"temperatureName", u"TemperatureName", u"Name"}).value_or(fallback);
}

QCoro::Task<QList<AlertRuleSocket>> TemperatureActionsController::fetchSockets(QString userId) const {
  QList<AlertRuleSocket> out;
  if (userId.isEmpty()) co_return out;
  QList<QJsonObject> strips;
  try {
    strips = co_await DeviceSettingsApi::strips(userId);
  } catch (...) {
    // Read as an empty list: the fallback below may still answer.
  }
  // Reached both when the first request threw and when it returned nothing. It stands after the
  // try because co_await is not allowed inside a catch handler.
  if (strips.isEmpty()) {
    try {
      const ApiResponse response = co_await DeviceControlApi::stripList(userId);
      const QJsonArray list = JsonRead::list(response.data.value_or(QJsonObject()), u"extensions");
      for (const QJsonValue& v : list) {
        if (v.isObject()) strips.append(v.toObject());
      }
    } catch (...) {
      // Without the extension list there are no sockets to offer.
      co_return out;
    }
  }
  for (const QJsonObject& strip : strips) {
    // The id is needed for the request below, so a strip without one is left out along with the
    // inactive ones.
    if (!stripIsActive(strip) || stripId(strip).isEmpty()) continue;
    QJsonValue sockets = JsonRead::field(strip, u"sockets");
    // toArray() gives an empty array for a missing or non-array value too, so these cases also ask
    // the strip itself.
    if (sockets.toArray().isEmpty()) {
      try {
        const ApiResponse response = co_await DeviceControlApi::stripSockets(userId, stripId(strip));
        const QJsonObject data = response.data.value_or(QJsonObject());
        const QJsonValue pascal = data.value(QLatin1String("Sockets"));
        sockets = pascal.isUndefined() || pascal.isNull() ? data.value(QLatin1String("sockets")) : pascal;
      } catch (...) {
        // This strip offers nothing; the next is read.
        continue;
      }
    }
    out.append(socketsOfStrip(strip, sockets));
  }
  co_return out;
}
