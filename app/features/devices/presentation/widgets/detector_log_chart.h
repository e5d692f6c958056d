#pragma once

// The detector page's chart of one reading over time: a line with dots, bars
// or dots, alarm readings in the danger colour, over a light grid.

#include "features/devices/presentation/widgets/log_chart_view.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;

struct DetectorLogPoint {
  double time;  // epoch milliseconds
  double value;
  bool alarm = false;
};

struct DetectorChartInput {
  std::shared_ptr<const QList<DetectorLogPoint>> samples;  // ascending by time
  double windowStart = 0;
  double windowEnd = 0;
  QString kind = QStringLiteral("line");  // "line", "bar" or "scatter"
  QColor normal;
  QColor alarm;
  int decimals = 0;

  bool differsFrom(const DetectorChartInput& other) const;
};

namespace DetectorLogChart {
// Bars are the plot width shared among the visible samples, 2 to 16 wide.
double barWidth(double plotWidth, int visibleCount);
void paint(QPainter& painter, QSizeF size, const DetectorChartInput& input);
}  // namespace DetectorLogChart

class DetectorLogChartView final : public LogChartView {
public:
  explicit DetectorLogChartView(QWidget* parent = nullptr);
  void setInput(DetectorChartInput input);
  const DetectorChartInput& input() const { return m_input; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  DetectorChartInput m_input;
};
