#include "features/devices/presentation/controller/ir_devices_controller.h"

#include "core/services/devices/ir_service.h"
#include "core/shared/services/api/api_exceptions.h"

#include <QPointer>

#include <algorithm>
#include <exception>

IRDevicesController::IRDevicesController(QObject* parent) : QObject(parent) {}

int IRDevicesController::columnsFor(int gridColumnDelta) { return std::clamp(2 + gridColumnDelta, 1, 6); }

QString IRDevicesController::subtitleOf(const QVariantMap& remote) {
  return remote.value(QStringLiteral("brand")).toString() + QStringLiteral(" • ") +
         remote.value(QStringLiteral("deviceType")).toString();
}

QCoro::Task<> IRDevicesController::load() {
  QPointer<IRDevicesController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  std::optional<QString> failure;
  try {
    QList<QVariantMap> devices = co_await IRService::getDevices();
    if (!self) co_return;
    m_devices = std::move(devices);
  } catch (const ApiException& e) {
    failure = e.toString();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  m_error = failure;
  m_loading = false;
  Q_EMIT changed();
}
