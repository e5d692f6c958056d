#include "features/devices/presentation/controller/hub_logs_controller.h"

#include "core/shared/services/api/api_client.h"
#include "features/devices/data/device_logs_api.h"

#include <QPointer>

HubLogsController::HubLogsController(QObject* parent) : QObject(parent) {}

QCoro::Task<> HubLogsController::load() {
  QPointer<HubLogsController> self(this);
  m_loading = true;
  m_failed = false;
  Q_EMIT changed();
  const QString filter = m_filter.trimmed();
  std::optional<QString> deviceId;
  if (!filter.isEmpty()) deviceId = filter;
  std::optional<QList<DeviceLogRecords::HubLogEntry>> loaded;
  try {
    const ApiResponse response = co_await DeviceLogsApi::hubLogs(deviceId);
    loaded = DeviceLogRecords::hubLogList(response);
  } catch (...) {
    // Shown as the failure line; the last entries stay.
  }
  if (!self) co_return;
  if (loaded) m_entries = std::move(*loaded);
  m_failed = !loaded;
  m_loading = false;
  Q_EMIT changed();
}
