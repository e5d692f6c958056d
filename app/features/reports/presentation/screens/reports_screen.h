#pragma once

// The reports page: a spinner while loading, the error with Retry, or the
// filter card (socket, range presets, From/To, view, Apply), the Charts/Logs
// tabs and the chosen tab's charts and lists. The three states cross-fade.

#include "features/reports/presentation/controller/reports_controller.h"

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class DeviceLogList;
class HalvixPageState;
class QScrollArea;
class QVBoxLayout;

class ReportsScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr int fadeMs = 200;

  static void registerRoute();
  // The day picker the page asks; tests answer it without a dialog.
  static void setDayPrompt(ReportsController::DayPrompt prompt);

  // Starts the first load.
  explicit ReportsScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  // Shows `controller`'s state as it stands; loads only when asked.
  explicit ReportsScreen(ReportsController* controller, QWidget* parent = nullptr);
  ReportsController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // "loading", "error" or "content".
  QString shownState() const;

private:
  void build();
  void refresh();
  QWidget* buildContent();
  QWidget* filterCard();
  QWidget* chartsTab();
  QWidget* logsTab();
  QWidget* energyChart();
  // A list of uniform rows that takes the height of all of them.
  DeviceLogList* fixedList(const char* name, int count);

  ReportsController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  HalvixPageState* m_states = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_contentColumn = nullptr;
  QPointer<QWidget> m_page;  // what the content column shows now
};
