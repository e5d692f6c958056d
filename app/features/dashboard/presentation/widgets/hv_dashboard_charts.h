#pragma once

// The home screen's chart card: the last day's energy per hour and the
// temperature and humidity lines, on two pages the user drags between (or
// picks with the dots). A tap opens the full page of the chart on display;
// a drag is never taken as a tap. The card loads once, for the user it was
// made for: another user gets a new card.

#include "core/design_system/hv_surface.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class ChartPager;
class ChartPageDots;
class ChartChip;

class HvDashboardCharts final : public HvSurface {
  Q_OBJECT
public:
  static constexpr int chartHeight = 110;

  explicit HvDashboardCharts(QString userId, QWidget* parent = nullptr);
  ~HvDashboardCharts() override;

  QString userId() const { return m_userId; }
  int page() const { return m_page; }
  void setPage(int page);
  bool isLoading() const { return m_loading; }
  const QList<double>& hourly() const { return m_hourly; }
  // The last 24 hours' energy in Wh, worked out as the energy page does.
  double dayWh() const { return m_dayWh; }
  const QList<double>& temps() const { return m_temps; }
  const QList<double>& hums() const { return m_hums; }
  std::optional<double> nowTemp() const;
  std::optional<double> nowHum() const;
  // The route a tap opens on the page on display.
  QString currentRoute() const;
  // The header's reading: the day's energy ("4.2 kWh"), or the chips' texts
  // on the second page.
  QString headerReading() const;
  // The text in the chart area of `page` in place of a chart, if any.
  QString placeholderText(int page) const;

Q_SIGNALS:
  void loaded();
  void pageChanged(int page);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void restyle() override;

private:
  QCoro::Task<> fetch();
  void openCurrent();
  void refresh();

  QString m_userId;
  int m_page = 0;
  bool m_loading = true;
  QList<double> m_hourly;  // Wh per hour, oldest first
  double m_dayWh = 0;
  QList<double> m_temps;
  QList<double> m_hums;

  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_watts = nullptr;
  ChartChip* m_tempChip = nullptr;
  ChartChip* m_humChip = nullptr;
  QLabel* m_chevron = nullptr;
  ChartPager* m_pager = nullptr;
  ChartPageDots* m_dots = nullptr;
  QLabel* m_hint = nullptr;

  std::optional<QPointF> m_pressAt;
  bool m_dragging = false;
};
