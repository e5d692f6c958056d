/*
 * Declares the temperature and humidity page as a DeviceLogPage subclass: the base class calls the
 * protected overrides for the title, controls, tabs and content, and the screen answers them with
 * the help of its controller.
 */
#pragma once

// The temperature and humidity history: a draggable chart and the list of
// readings with its disconnections; a failure offers Retry.

#include "features/devices/presentation/widgets/device_log_page.h"

#include <QVariant>

class TemperatureLogsController;
class TimeSeriesChartView;
class DeviceLogList;
class QLabel;

class TemperatureLogsScreen final : public DeviceLogPage {
  Q_OBJECT
public:
  static void registerRoute();
  explicit TemperatureLogsScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  // Lends the controller without handing over ownership.
  TemperatureLogsController* controller() const { return m_controller; }

protected:
  QString title(const AppLocalizations& t) const override;
  void trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) override;
  QString controlsState() const override;
  bool hasTabs() const override { return true; }
  int tab() const override;
  void setTab(int tab) override;
  bool showsBusyBar() const override { return false; }
  bool pickToEndsDay() const override { return true; }
  QString loadFailureText(const AppLocalizations& t) const override;
  QWidget* replacement(const AppLocalizations& t) override;
  void renderContent(const AppLocalizations& t) override;

private:
  // Has no default value here, so the constructor has to set it before anything calls
  // controller().
  TemperatureLogsController* m_controller;
  // The widget pointers from here on start as null, so code that may run before they are made has
  // to check them.
  QWidget* m_error = nullptr;
  QWidget* m_chartPane = nullptr;
  QLabel* m_windowText = nullptr;
  TimeSeriesChartView* m_chart = nullptr;
  QWidget* m_legend = nullptr;
  DeviceLogList* m_list = nullptr;
  QWidget* m_empty = nullptr;
  QString m_rowsKey;
  QString m_legendKey;
};
