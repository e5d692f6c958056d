/*
 * Shows the controller's extensions as a flat list, reading each strip from the controller when a
 * view asks. Only the row count is kept here, and after construction it moves only inside a model
 * reset, so views never see it change unannounced.
 */
#include "features/devices/presentation/widgets/device_list_model.h"

#include "features/devices/presentation/controller/devices_controller.h"

DeviceListModel::DeviceListModel(DevicesController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller), m_rows(static_cast<int>(controller->extensions().size())) {
  connect(controller, &DevicesController::listReplaced, this, &DeviceListModel::sync);
  // The link's state moves every strip's reach.
  connect(controller, &DevicesController::changed, this, [this] {
    // An empty list has no valid first index to report. With 3 rows the range is 0 to 2.
    if (m_rows > 0) emit dataChanged(index(0), index(m_rows - 1));
  });
  connect(controller, &DevicesController::stripChanged, this, [this](int row) {
    if (row >= 0 && row < m_rows) emit dataChanged(index(row), index(row));
  });
}

int DeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  // Checked against the controller's own list, which may already be shorter than `m_rows` until
  // `sync` has run.
  if (!index.isValid() || index.row() >= m_controller->extensions().size()) return {};
  const ExtensionModel& strip = m_controller->extensions().at(index.row());
  if (role == Qt::DisplayRole) return strip.deviceName.isEmpty() ? strip.deviceId : strip.deviceName;
  if (role == deviceIdRole) return strip.deviceId;
  return {};
}

void DeviceListModel::sync() {
  beginResetModel();
  m_rows = static_cast<int>(m_controller->extensions().size());
  endResetModel();
}
