/*
 * Declares the detector history page, a DeviceLogPage with tabs whose overrides take their state
 * from the controller. The widget pointers are shared between the constructor, which creates the
 * lasting ones, and renderContent(), which fills, shows or replaces them.
 */
#pragma once

// The history of one detector or sensor type: a chart of one reading with
// its alarms, and the list of records.

#include "features/devices/presentation/widgets/device_log_page.h"

#include <QVariant>

class DetectorLogsController;
class DetectorLogChartView;
class DeviceLogList;
class QLabel;

class DetectorLogsScreen final : public DeviceLogPage {
  Q_OBJECT
public:
  static void registerRoute();
  explicit DetectorLogsScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  DetectorLogsController* controller() const { return m_controller; }

protected:
  QString title(const AppLocalizations& t) const override;
  void leadingControls(const AppLocalizations& t, QList<QWidget*>& widgets) override;
  void trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) override;
  QString controlsState() const override;
  bool hasTabs() const override { return true; }
  int tab() const override;
  void setTab(int tab) override;
  void renderContent(const AppLocalizations& t) override;

private:
  DetectorLogsController* m_controller;
  QWidget* m_chartPane = nullptr;
  QLabel* m_metricTitle = nullptr;
  QLabel* m_windowText = nullptr;
  DetectorLogChartView* m_chart = nullptr;
  // Replaced on each chart render, and null until the first one.
  QWidget* m_legend = nullptr;
  DeviceLogList* m_list = nullptr;
  // Null whenever the current tab has something to show.
  QWidget* m_empty = nullptr;
  // Together with m_rowsKey, records what the list was last filled from.
  int m_rowsRevision = -1;
  QString m_rowsKey;
};
