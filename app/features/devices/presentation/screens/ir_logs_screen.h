#pragma once

// The infrared commands hubs sent within a chosen range, of every remote or
// of the one chosen ({"irId"} preselects it), newest first.

#include "features/devices/presentation/widgets/device_log_page.h"

#include <QVariant>

class DeviceLogList;
class IrLogsController;

class IRLogsScreen final : public DeviceLogPage {
  Q_OBJECT
public:
  static void registerRoute();
  explicit IRLogsScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);

  IrLogsController* controller() const { return m_controller; }

protected:
  QString title(const AppLocalizations& t) const override;
  void renderContent(const AppLocalizations& t) override;

private:
  IrLogsController* m_controller;
  DeviceLogList* m_list = nullptr;
};
