#pragma once

// The history of one kind of cover: its records with state, position,
// target and obstruction, optionally only those taken while moving.

#include "features/devices/presentation/widgets/device_log_page.h"

#include <QVariant>

class CoverLogsController;
class DeviceLogList;

class CoverLogsScreen final : public DeviceLogPage {
  Q_OBJECT
public:
  static void registerRoute();
  explicit CoverLogsScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  CoverLogsController* controller() const { return m_controller; }

protected:
  QString title(const AppLocalizations& t) const override;
  void trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) override;
  QString controlsState() const override;
  void renderContent(const AppLocalizations& t) override;

private:
  CoverLogsController* m_controller;
  DeviceLogList* m_list = nullptr;
};
