#pragma once

// One row per power strip of the device list; the rows follow the
// controller: a list change resets them, a strip's change touches its row.

#include <QAbstractListModel>

class DevicesController;

class DeviceListModel : public QAbstractListModel {
  Q_OBJECT

public:
  static constexpr int deviceIdRole = Qt::UserRole + 1;

  explicit DeviceListModel(DevicesController* controller, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

private:
  void sync();

  DevicesController* m_controller;
  int m_rows = 0;
};
