#pragma once

// The health report as the rows of one list: per location a heading, its
// devices, the details of each opened device under it, and a divider. Texts
// are worded when the report is set, so painting a row reads, never parses.

#include "features/provisioning/domain/device_diagnostics.h"
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

class AppLocalizations;

class DiagnosticsReportModel final : public QAbstractListModel {
public:
  enum class Kind { heading, device, details, divider };
  enum Role {
    KindRole = Qt::UserRole + 1,
    GroupRole,
    DeviceRole,
    SubtitleRole,   // a heading's online count, a device's state and type
    SeverityRole,   // a device's DiagnosticsSeverity
    WarnRole,       // a heading whose location has devices offline
    OpenRole,       // a device whose details are shown
  };

  using QAbstractListModel::QAbstractListModel;

  // The opened devices are named "group:device".
  void setReport(const QList<DeviceDiagnosticsController::Group>& groups, const QSet<QString>& open,
                 const AppLocalizations& t);
  static QString openKey(int group, int device);
  // The row of a device, or of its details; -1 when there is none.
  int rowOf(Kind kind, int group, int device) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Dividers and the open details (widgets of their own) are not rows to pick.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  struct Row {
    Kind kind;
    int group = -1;
    int device = -1;
    QString title;
    QString subtitle;
    DiagnosticsSeverity severity = DiagnosticsSeverity::ok;
    bool warn = false;
    bool open = false;
  };
  QList<Row> m_rows;
};
