#pragma once

// The hub log list: every entry the user's hubs reported, newest first,
// optionally of one device id. A failed load keeps the entries of the last
// one and says so.

#include "features/devices/data/device_log_records.h"

#include <QObject>

#include <qcoro/qcorotask.h>

class HubLogsController final : public QObject {
  Q_OBJECT
public:
  explicit HubLogsController(QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  bool failed() const { return m_failed; }
  const QList<DeviceLogRecords::HubLogEntry>& entries() const { return m_entries; }

  // The device id typed in the filter; read at the next load.
  void setFilter(const QString& text) { m_filter = text; }
  const QString& filter() const { return m_filter; }

  QCoro::Task<> load();

Q_SIGNALS:
  void changed();

private:
  bool m_loading = true;
  bool m_failed = false;
  QString m_filter;
  QList<DeviceLogRecords::HubLogEntry> m_entries;
};
