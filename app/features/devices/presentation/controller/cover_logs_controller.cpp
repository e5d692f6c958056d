#include "features/devices/presentation/controller/cover_logs_controller.h"

#include "core/services/devices/device_kind_repository.h"
#include "features/devices/data/device_log_records.h"
#include "l10n/keys/devices.h"

CoverLogsController::CoverLogsController(const QVariant& arguments, QObject* parent) : QObject(parent) {
  const QVariantMap args = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
  QVariant kindArg = args.value(QStringLiteral("cover"));
  if (!kindArg.isValid() || kindArg.isNull()) kindArg = args.value(QStringLiteral("deviceType"));
  if (kindArg.isValid() && !kindArg.isNull())
    m_kind = coverKindFromArg(kindArg.toString()).value_or(CoverKind::curtain);
  m_frame = new DeviceLogFrame(kindFor(m_kind), this);
  const QString deviceId = args.value(QStringLiteral("deviceId")).toString();
  if (!deviceId.isEmpty()) m_frame->preselect(deviceId);
  connect(m_frame, &DeviceLogFrame::changed, this, &CoverLogsController::changed);
}

DeviceLogKind CoverLogsController::kindFor(CoverKind cover) {
  DeviceLogKind kind;
  kind.key = QStringLiteral("cover:") + CoverKindX::name(cover);
  kind.path = QLatin1Char('/') + CoverKindX::controller(cover) + QStringLiteral("/logs");
  kind.idKey = CoverKindX::idParam(cover);
  kind.nameKeys = {CoverKindX::nameKey(cover), QStringLiteral("deviceName"), QStringLiteral("DeviceName")};
  kind.fetchDevices = [cover](QString userId) { return DeviceKindRepository::byUser(cover, std::move(userId)); };
  return kind;
}

void CoverLogsController::setMovesOnly(bool on) {
  m_movesOnly = on;
  Q_EMIT changed();
}

DeviceLogRow CoverLogsController::rowFor(const AppLocalizations& t, CoverKind kind, const QJsonObject& record) {
  const QString state = readState(record);
  const bool moving = readMoving(record);
  DeviceLogRow row;
  row.pill = coverStateLabel(t, state).toUpper();
  if (moving) row.tone = DeviceLogTone::info;
  else if (state == QLatin1String("open")) row.tone = DeviceLogTone::success;
  else if (state == QLatin1String("closed")) row.tone = DeviceLogTone::muted;
  else row.tone = DeviceLogTone::warning;
  QStringList details;
  if (const auto position = readPosition(record)) details << t.text(tx::devicesCoverLogPosition, *position);
  if (const auto target = readTarget(record)) details << t.text(tx::devicesCoverTarget, *target);
  if (CoverKindX::reportsObstruction(kind) && readObstruction(record)) details << t.text(tx::devicesCoverObstruction);
  row.lines = {details.isEmpty() ? QStringLiteral("—") : details.join(QStringLiteral("  ·  "))};
  const std::optional<LogTime> at = DeviceLogRecords::created(record);
  row.subtitle = at ? LogTimeText::full(at->at) : QString();
  return row;
}

QList<DeviceLogRow> CoverLogsController::rows(const AppLocalizations& t) const {
  QList<DeviceLogRow> out;
  out.reserve(m_frame->records().size());
  for (const QJsonObject& record : m_frame->records()) {
    if (m_movesOnly && !readMoving(record)) continue;
    out.append(rowFor(t, m_kind, record));
  }
  return out;
}
