#pragma once

// Thin painters over the reports page's chart layouts. Each holds the list
// it was given and paints its layout at its current size; a new list
// repaints it. Many readings on one pixel column are drawn once where the
// picture stays the same (the dots that would land on the same pixel, the
// line's run through a column as the stroke from its lowest to its highest
// point).

#include "features/reports/presentation/widgets/report_charts.h"

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace ReportCharts {
// Draws `layout`; labels in `font`.
void paint(QPainter& painter, const Layout& layout, const QFont& font);
// The page's label style: the design's font at size 10, the language's digits.
TextStyle pageStyle(const QWidget* widget);
}  // namespace ReportCharts

class UsageSeriesChart final : public QWidget {
  Q_OBJECT
public:
  explicit UsageSeriesChart(QWidget* parent = nullptr);
  void setReadings(std::shared_ptr<const QList<EnergyLog>> readings, bool line);
  bool isLine() const { return m_line; }
  // Laid out once per change of the readings, the size, the font or the
  // language's digits: a repaint draws what was laid out.
  ReportCharts::Layout layout() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::shared_ptr<const QList<EnergyLog>> m_readings;
  bool m_line = true;
  struct Held {
    QSizeF size;
    QFont font;
    QString digits;
    ReportCharts::Layout layout;
  };
  mutable std::optional<Held> m_held;
};

class UsageBarChart final : public QWidget {
  Q_OBJECT
public:
  explicit UsageBarChart(QWidget* parent = nullptr);
  void setItems(QList<BarItem> items);
  ReportCharts::Layout layout() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QList<BarItem> m_items;
};

// The pie itself, square, in the width the legend leaves.
class UsagePiePainter final : public QWidget {
  Q_OBJECT
public:
  explicit UsagePiePainter(QWidget* parent = nullptr);
  void setSlices(QList<PieSlice> slices);
  // The square the pie is drawn in.
  QSizeF pieSize() const;
  ReportCharts::Layout layout() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QList<PieSlice> m_slices;
};

// The pie beside its legend (160 wide): a swatch, the label and the value.
class UsagePie final : public QWidget {
  Q_OBJECT
public:
  using LabelOf = std::function<QString(const QString& key)>;
  explicit UsagePie(QWidget* parent = nullptr);
  // Slices largest first; `othersLabel` names the slice of the rest.
  void setSlices(const QList<PieSlice>& slices, LabelOf labelOf, QString othersLabel);
  const QList<PieSlice>& slices() const { return m_slices; }
  // Each legend line's text, in order.
  QStringList legendTexts() const;
  UsagePiePainter* pie() const { return m_pie; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QList<PieSlice> m_slices;
  QStringList m_texts;
  UsagePiePainter* m_pie;
  QWidget* m_legend;
};

class ScatterOnOffChart final : public QWidget {
  Q_OBJECT
public:
  explicit ScatterOnOffChart(QWidget* parent = nullptr);
  void setEvents(QList<const SocketEvent*> events, QString onLabel, QString offLabel, QString gapLabel);
  ReportCharts::Layout layout() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QList<const SocketEvent*> m_events;
  QString m_on;
  QString m_off;
  QString m_gap;
};
