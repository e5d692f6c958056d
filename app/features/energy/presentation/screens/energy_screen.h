#pragma once

// The energy page ("/dashboard/energy"): the last day's energy by device, by
// socket and by plug, or an empty state when nothing was reported. It loads
// when it opens and again on a pull to refresh; nothing else reloads it.

#include "features/energy/presentation/controller/energy_controller.h"

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class QScrollArea;
class QStackedWidget;

class EnergyScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  // Without a controller the screen makes, loads and owns its own.
  explicit EnergyScreen(EnergyController* controller = nullptr, QWidget* parent = nullptr);
  ~EnergyScreen() override;

  EnergyController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // "loading", "data" or "empty".
  QString shownState() const;
  // Starts a load with the default window, as a pull does.
  void pullToRefresh();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void rebuild();
  QWidget* buildCards();
  QWidget* buildEmpty();
  void openReports();

  QPointer<EnergyController> m_controller;
  bool m_ownsController = false;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_spinner = nullptr;
  QScrollArea* m_list = nullptr;
  QWidget* m_empty = nullptr;
  int m_pullFrom = -1;
};
