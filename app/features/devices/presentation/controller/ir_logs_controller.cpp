#include "features/devices/presentation/controller/ir_logs_controller.h"

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"
#include "features/devices/data/device_logs_api.h"

#include <QPointer>

namespace {
constexpr qint64 kWeekSeconds = 7 * 86'400;
}

IrLogsController::IrLogsController(QObject* parent) : QObject(parent) {
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  m_fromText = fieldText(now.addSecs(-kWeekSeconds));
  m_toText = fieldText(now);
}

QString IrLogsController::fieldText(const QDateTime& local) {
  return local.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

std::optional<QDateTime> IrLogsController::readField(const QString& text) {
  QString iso = text.trimmed();
  const qsizetype space = iso.indexOf(QLatin1Char(' '));
  if (space >= 0) iso[space] = QLatin1Char('T');
  const std::optional<LogTime> at = LogTime::parse(iso);
  if (!at) return std::nullopt;
  return at->at;
}

QCoro::Task<> IrLogsController::load() {
  QPointer<IrLogsController> self(this);
  m_loading = true;
  m_failed = false;
  m_rows.clear();
  Q_EMIT changed();
  const QDateTime now = Clock::instance().nowUtc();
  const QDateTime from = readField(m_fromText).value_or(now.addSecs(-kWeekSeconds));
  const QDateTime to = readField(m_toText).value_or(now);
  std::optional<QList<DeviceLogRecords::IrLogRow>> loaded;
  try {
    // Every range is new: an offline copy of it would never be read.
    const ApiResponse response = co_await DeviceLogsApi::hubLogsBetween(from, to);
    loaded = DeviceLogRecords::irLogRows(response, m_irId);
  } catch (...) {
    // No rows: the page shows its failure line and Retry.
  }
  if (!self) co_return;
  if (loaded) m_rows = std::move(*loaded);
  m_failed = !loaded;
  m_loading = false;
  Q_EMIT changed();
}
