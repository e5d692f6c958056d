#pragma once

// The reports page's state and logic, without widgets: one time range and
// one socket choice over the socket log, the connection log, the energy
// readings and the schedule runs, with the presets, the day pickers, the
// filters and what the charts and the summary line are drawn from.
//
// Loads are numbered: only the newest one's answer or failure is applied,
// so an older answer that arrives late never shows under a newer choice.

#include "core/runtime/clock.h"
#include "features/reports/domain/report_data.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What one load brings, replaced together.
struct ReportLists {
  QList<SocketEvent> socketLogs;
  QList<ConnectionEvent> heartbeats;
  QList<ReportStrip> extensions;
  QList<EnergyLog> energyLogs;  // oldest first
  QList<ScheduleLog> scheduleLogs;  // newest first
};

class ReportsController final : public QObject {
  Q_OBJECT
public:
  // A day picker: the chosen day, or nullopt when cancelled.
  using DayPrompt = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)>;

  static constexpr Millis socketLogLimit{15000};
  static constexpr int pickerDays = 365;
  static constexpr int listLimit = 100;

  // Reads the route's "deviceId" and "socketId" once; it does not load.
  explicit ReportsController(const QVariant& routeArguments = {}, QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  int tab() const { return m_tab; }
  const QString& view() const { return m_view; }
  const QString& chart() const { return m_chart; }
  const QDateTime& from() const { return m_from; }
  const QDateTime& to() const { return m_to; }
  const QString& selection() const { return m_selection; }
  const QString& routeDeviceId() const { return m_routeDeviceId; }
  const QString& routeSocketId() const { return m_routeSocketId; }

  const QList<SocketEvent>& socketLogs() const { return m_socketLogs; }
  const QList<ConnectionEvent>& heartbeats() const { return m_heartbeats; }
  const QList<EnergyLog>& energyLogs() const { return m_energyLogs; }
  const QList<ScheduleLog>& scheduleLogs() const { return m_scheduleLogs; }
  const QList<ReportStrip>& extensions() const { return m_extensions; }
  // Bumped whenever a load replaces the lists.
  int revision() const { return m_revision; }

  void setSelection(const QString& value);
  void setView(const QString& view);
  void setTab(int tab);
  void setChart(const QString& chart);
  // Both bounds at once (tests, the bench).
  void setRange(const QDateTime& from, const QDateTime& to);

  QCoro::Task<> load();
  // A load's result: the five lists at once, the page no longer loading.
  void applyLoaded(ReportLists lists);
  // The last `days` days up to now (at most 90), then a load.
  QCoro::Task<> preset(int days);
  // The picked day keeps the bound's hour and minute; neither reloads.
  QCoro::Task<> pickFrom(DayPrompt prompt);
  QCoro::Task<> pickTo(DayPrompt prompt);
  // 1, 7, 30, 90 or 0 (none).
  int currentPreset() const { return ReportData::currentPreset(m_from, m_to); }

  // Derived from the last load, the range and the selection; kept until one changes.
  const QList<const SocketEvent*>& filteredSocketLogs() const;
  const QList<const ConnectionEvent*>& filteredHeartbeats() const;
  const QList<EnergyLog>& filteredEnergyLogs() const;
  const QList<BarItem>& dailyTotals() const;
  const QList<PieSlice>& socketShares() const;
  std::pair<int, int> onOffCount() const;
  const QList<ReportGap>& gaps() const;

  QString socketLabel(const QString& key) const { return ReportData::socketLabel(key, m_extensions); }
  QString selectionLabel() const { return ReportData::selectionLabel(m_selection, m_extensions); }
  QList<SocketChoice> socketChoices(const QString& allLabel, const std::function<QString(const QString&)>& namedLabel,
                                    const QString& selectedLabel) const {
    return ReportData::socketChoices(m_selection, m_extensions, allLabel, namedLabel, selectedLabel);
  }

Q_SIGNALS:
  void changed();

private:
  struct Derived;
  void touch();
  Derived& derived() const;

  QList<SocketEvent> m_socketLogs;
  QList<ConnectionEvent> m_heartbeats;
  QList<EnergyLog> m_energyLogs;
  QList<ScheduleLog> m_scheduleLogs;
  QList<ReportStrip> m_extensions;
  bool m_loading = true;
  std::optional<QString> m_error;
  int m_tab = 0;
  QString m_view = QStringLiteral("actions");
  QString m_chart = QStringLiteral("line");
  QDateTime m_from;
  QDateTime m_to;
  QString m_selection = QStringLiteral("all");
  QString m_routeDeviceId;
  QString m_routeSocketId;
  int m_loadNumber = 0;
  int m_revision = 0;
  mutable std::shared_ptr<Derived> m_derived;
};
