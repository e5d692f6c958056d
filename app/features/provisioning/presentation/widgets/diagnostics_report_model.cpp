/*
 * Flattens the grouped health report into one list of rows and answers the view's questions about
 * them. setReport() does all parsing and wording and swaps the rows in under a model reset;
 * data(), flags() and rowOf() then just read the stored rows. The group and device numbers in a
 * row are positions in the lists given to setReport(), and the view hands them back when a row is
 * opened.
 */
#include "features/provisioning/presentation/widgets/diagnostics_report_model.h"

#include "core/i18n/message_format.h"
#include "core/shared/models/device_type.h"
#include "l10n/keys/ext.h"

#include <QVariant>

// The screen stores these same keys in its set of open rows, so both sides must build them here:
// group 1, device 2 gives "1:2".
QString DiagnosticsReportModel::openKey(int group, int device) {
  return QStringLiteral("%1:%2").arg(group).arg(device);
}

namespace {

// Case and outer spaces do not matter for the lookup, so " GarageDoor " is tried as "garagedoor".
// A kind that is not found is shown just as it was sent.
QString deviceKindLabel(const AppLocalizations& t, const QString& kind) {
  if (const std::optional<DeviceType> type = DeviceTypes::fromLowerWord(kind.trimmed().toLower()))
    return DeviceTypes::label(*type, t);
  return kind;
}

}  // namespace

void DiagnosticsReportModel::setReport(const QList<DeviceDiagnosticsController::Group>& groups,
                                       const QSet<QString>& open, const AppLocalizations& t) {
  // Filled aside, so the view keeps seeing the old rows until the reset. One location with two
  // devices, the second open, gives five rows: heading, device, device, details, divider.
  QList<Row> rows;
  for (int g = 0; g < groups.size(); ++g) {
    const DiagnosticsLocation loc = DiagnosticsLocation::fromJson(groups[g].fields);
    Row heading{Kind::heading, g};
    heading.title = loc.location.value_or(t.text(tx::extDiagUnknownLocation));
    // The counts in the reader's digits.
    heading.subtitle = t.text(tx::extDiagOnlineCount, MessageFormat::localDigits(t.localeName(), loc.online),
                                            MessageFormat::localDigits(t.localeName(), loc.total));
    heading.warn = loc.hasOffline;
    rows.append(heading);
    for (int d = 0; d < groups[g].devices.size(); ++d) {
      const DiagnosticsDevice dev = DiagnosticsDevice::fromJson(groups[g].devices[d]);
      Row device{Kind::device, g, d};
      device.title = dev.name.value_or(t.text(tx::extDiagDeviceFallback));
      // A kind the app knows by name ("GarageDoor") in the reader's words.
      const QString type = dev.type ? deviceKindLabel(t, *dev.type) : t.text(tx::extDiagUnknownType);
      device.subtitle = dev.online ? t.text(tx::extDiagOnlineType, type) : t.text(tx::extDiagOfflineType, type);
      device.severity = dev.severity;
      device.open = open.contains(openKey(g, d));
      rows.append(device);
      // Comes straight after its device and carries the same group and device, which is how the
      // view knows whose widget to put there.
      if (device.open) rows.append(Row{Kind::details, g, d});
    }
    rows.append(Row{Kind::divider, g});
  }
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

int DiagnosticsReportModel::rowOf(Kind kind, int group, int device) const {
  // The device must match as well: heading and divider rows carry -1 there, so they are found with
  // device -1.
  for (int i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].kind == kind && m_rows[i].group == group && m_rows[i].device == device) return i;
  return -1;
}

Qt::ItemFlags DiagnosticsReportModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return Qt::NoItemFlags;
  const Kind kind = m_rows[index.row()].kind;
  // Without the enabled flag these rows take no clicks and keyboard movement passes over them.
  return kind == Kind::divider || kind == Kind::details ? Qt::NoItemFlags : QAbstractListModel::flags(index);
}

int DiagnosticsReportModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children, so a valid parent has to give 0.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DiagnosticsReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) return {};
  const Row& r = m_rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return r.title;
    case Qt::ToolTipRole:
      // The whole name, which a narrow window cuts short.
      return r.kind == Kind::heading || r.kind == Kind::device ? QVariant(r.title) : QVariant();
    case Qt::AccessibleDescriptionRole:
    case SubtitleRole:
      return r.subtitle;
    case KindRole:
      return static_cast<int>(r.kind);
    case GroupRole:
      return r.group;
    case DeviceRole:
      return r.device;
    case SeverityRole:
      return static_cast<int>(r.severity);
    case WarnRole:
      return r.warn;
    case OpenRole:
      return r.open;
    default:
      return {};
  }
}
