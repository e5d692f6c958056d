#pragma once

// The spoken interactions of the user's voice hubs, one card each, newest
// first, optionally only those that failed.

#include "features/devices/presentation/widgets/device_log_page.h"

#include <QVariant>

class VoiceHubLogsController;
class DeviceLogList;

class VoiceHubLogsScreen final : public DeviceLogPage {
  Q_OBJECT
public:
  static void registerRoute();
  explicit VoiceHubLogsScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  VoiceHubLogsController* controller() const { return m_controller; }

protected:
  QString title(const AppLocalizations& t) const override;
  void trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) override;
  QString controlsState() const override;
  void renderContent(const AppLocalizations& t) override;

private:
  VoiceHubLogsController* m_controller;
  DeviceLogList* m_list = nullptr;
};
