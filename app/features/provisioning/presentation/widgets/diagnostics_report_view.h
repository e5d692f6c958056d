#pragma once

// The health report's list: headings, device rows and dividers are painted,
// so a report of hundreds of devices costs only the rows on screen. A tap
// on a device row asks to open or close it; an opened device's details are
// a real widget under its row, built by the page.

#include "features/provisioning/presentation/widgets/diagnostics_report_model.h"

#include <QListView>

class QKeyEvent;

#include <functional>

class DiagnosticsReportView final : public QListView {
public:
  struct Actions {
    std::function<void(int group, int device)> toggle;
    std::function<QWidget*(int group, int device)> details;
  };

  explicit DiagnosticsReportView(Actions actions, QWidget* parent = nullptr);

  DiagnosticsReportModel* report() const { return m_model; }
  // Shows the report in place; the scroll position stays where it was.
  void setReport(const QList<DeviceDiagnosticsController::Group>& groups, const QSet<QString>& open,
                 const AppLocalizations& t);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void toggle(const QModelIndex& index);

  Actions m_actions;
  DiagnosticsReportModel* m_model = nullptr;
};
