/*
 * Answers what the setting cards ask alike: which resource word a REST path takes, what the device
 * can do, what its record says and where a message goes. Each answer has a fallback for when the
 * page or the record supplies nothing.
 */
#include "features/devices/presentation/controller/device_config_card_context.h"

#include "core/shared/models/extension_model.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/json_read.h"

#include <QRegularExpression>

QString DeviceConfigCardContext::genericDeviceType() const {
  // The text goes into a REST path: only a plain resource name passes.
  static const QRegularExpression resourceName(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
  // The text is matched untrimmed and with its case kept: "GasDetector" passes as it is, while
  // "gas detector" gives kindWord.
  if (routeDeviceType.isEmpty() || !resourceName.match(routeDeviceType).hasMatch()) return kindWord;
  return routeDeviceType;
}

DeviceCapabilities DeviceConfigCardContext::capabilities() const {
  const ExtensionModel model = ExtensionModel::fromMap(record);
  if (model.capabilities) return *model.capabilities;
  return DeviceCapabilities::forType(deviceTypeKey());
}

QString DeviceConfigCardContext::recordText(const QString& camelKey) const {
  return JsonRead::optString(JsonRead::field(record, camelKey)).value_or(QString());
}

void DeviceConfigCardContext::show(const QString& text) const {
  if (showMessage) {
    showMessage(text);
    return;
  }
  MessageOptions options;
  options.report = false;
  MessageService::show(text, options);
}
