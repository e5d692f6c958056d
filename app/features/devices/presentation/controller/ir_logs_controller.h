#pragma once

// The infrared commands hubs sent for the user's remotes within a range, of
// every remote or of the one chosen, newest first: each the appliance, the
// key and when.

#include "features/devices/presentation/controller/device_log_frame.h"
#include "core/shared/widgets/device_log_list.h"

#include <QObject>
#include <QVariant>

class IrLogsController final : public QObject {
  Q_OBJECT
public:
  // {"irId": a remote} lists that remote's sends.
  explicit IrLogsController(const QVariant& arguments = {}, QObject* parent = nullptr);

  // The hub log of the range, its infrared sends kept here; the remotes to choose from.
  static DeviceLogKind kind();
  static DeviceLogRow rowFor(const QJsonObject& send);

  DeviceLogFrame* frame() const { return m_frame; }
  QList<DeviceLogRow> rows() const;

  QCoro::Task<> start() { return m_frame->init(); }

Q_SIGNALS:
  void changed();

private:
  DeviceLogFrame* m_frame;
};
