#include "features/devices/presentation/controller/ir_logs_controller.h"

#include "core/services/devices/ir_service.h"
#include "core/shared/utils/log_time.h"
#include "features/devices/data/device_log_records.h"
#include "features/devices/data/device_logs_api.h"

#include <QJsonObject>
#include <QVariantMap>

IrLogsController::IrLogsController(const QVariant& arguments, QObject* parent)
    : QObject(parent), m_frame(new DeviceLogFrame(kind(), this)) {
  // A week: a remote is used less often than a sensor reads.
  m_frame->setRange(m_frame->to().addDays(-7), m_frame->to());
  if (arguments.typeId() == QMetaType::QVariantMap) {
    const QString id = arguments.toMap().value(QStringLiteral("irId")).toString();
    if (!id.isEmpty()) m_frame->preselect(id);
  }
  connect(m_frame, &DeviceLogFrame::changed, this, &IrLogsController::changed);
}

DeviceLogKind IrLogsController::kind() {
  DeviceLogKind kind;
  kind.key = QStringLiteral("ir");
  kind.path = QStringLiteral("/Hub/logs");
  kind.idKey = QStringLiteral("devId");
  kind.nameKeys = {QStringLiteral("label")};
  kind.timeKeys = {QStringLiteral("dateTime"), QStringLiteral("DateTime"), QStringLiteral("createdDate"),
                   QStringLiteral("CreatedDate")};
  kind.fetchDevices = [](QString) -> QCoro::Task<QList<QJsonObject>> {
    const QList<QVariantMap> remotes = co_await IRService::getDevices();
    QList<QJsonObject> out;
    out.reserve(remotes.size());
    for (const QVariantMap& remote : remotes) out.append(QJsonObject::fromVariantMap(remote));
    co_return out;
  };
  // The backend keeps no log of its own for the remotes: the hubs' log of the
  // range holds their sends, which are told apart by the remote in each.
  kind.fetchLogs = [](QDateTime from, QDateTime to, std::optional<QString> irId) -> QCoro::Task<QList<QJsonObject>> {
    const ApiResponse response = co_await DeviceLogsApi::hubLogsBetween(std::move(from), std::move(to));
    co_return DeviceLogRecords::irSends(response, irId.value_or(QString()));
  };
  return kind;
}

DeviceLogRow IrLogsController::rowFor(const QJsonObject& send) {
  const DeviceLogRecords::IrLogRow read = DeviceLogRecords::irLogRow(send);
  DeviceLogRow row;
  row.boldTitle = true;
  row.lines = {read.summary};
  const std::optional<LogTime> at = LogTime::parse(read.dateTime);
  row.subtitle = at ? LogTimeText::full(at->at) : read.dateTime;
  return row;
}

QList<DeviceLogRow> IrLogsController::rows() const {
  QList<DeviceLogRow> out;
  out.reserve(m_frame->records().size());
  for (const QJsonObject& send : m_frame->records()) out.append(rowFor(send));
  return out;
}
