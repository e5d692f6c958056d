#pragma once

// The device health page ("/dashboard/diagnostics"): a plain page whose body
// is the loading view, the failure view with Retry, the all-clear view or the
// location groups with their expandable device rows, which a pull (the wheel
// at the top, or F5) loads again.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class DeviceDiagnosticsController;
class DiagnosticsReportView;
class HalvixPageState;
class QueuedRebuild;

class DeviceDiagnosticsScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  explicit DeviceDiagnosticsScreen(QWidget* parent = nullptr);
  ~DeviceDiagnosticsScreen() override;

  DeviceDiagnosticsController* controller() const { return m_controller; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();
  void reload();
  // Only the shown report is pulled; the other views have their buttons.
  void pullToRefresh();
  // What an opened device shows under its row: issues, advice and its auto-heal switch.
  QWidget* detailsView(int group, int device);

  DeviceDiagnosticsController* m_controller = nullptr;
  QWidget* m_bar = nullptr;
  QWidget* m_refresh = nullptr;
  HalvixPageState* m_body = nullptr;
  QPointer<DiagnosticsReportView> m_list;
  // Rows opened by the user stay open across rebuilds ("group:device").
  QSet<QString> m_open;
  bool m_started = false;
  QueuedRebuild* m_rebuilds = nullptr;
};
