#pragma once

// The temperature page's chart: up to two series (temperature and humidity)
// on one value axis against time, within a window the page moves, as lines,
// areas or dots, over a light grid with value and time labels. The line
// keeps every peak and trough a pixel column shows, and a dot is left out
// only where the dots already drawn cover it. The marks are drawn into
// tiles kept from paint to paint, so a repaint or a drag copies them.

#include "features/devices/presentation/widgets/log_chart_view.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;

struct TimeSeriesPoint {
  double time;  // epoch milliseconds
  double value;
};

struct TimeSeriesInput {
  // Ascending by time; shared so a repaint with the same lists is told apart cheaply.
  std::shared_ptr<const QList<TimeSeriesPoint>> temperature;
  std::shared_ptr<const QList<TimeSeriesPoint>> humidity;
  double windowStart = 0;
  double windowEnd = 0;
  QString chartType = QStringLiteral("line");  // "line", "area" or "scatter"
  // The language whose decimal sign and digits the value axis is written in
  // (empty: English; the view fills in its page's).
  QString localeName;

  // Whether a repaint would draw something else.
  bool differsFrom(const TimeSeriesInput& other) const;
};

namespace TimeSeriesChart {
inline const QColor kTemperatureColor{0x19, 0x76, 0xD2};
inline const QColor kHumidityColor{0x2E, 0x7D, 0x32};
// Draws into `size` (a dimension of 0 or less counts as 800 wide or 300 high).
void paint(QPainter& painter, QSizeF size, const TimeSeriesInput& input);
// The value axis's five labels, top to bottom, from `hi` down to `lo`, with
// one decimal in the signs of `localeName` ("22,7" in German).
QStringList valueLabels(double lo, double hi, const QString& localeName);
}  // namespace TimeSeriesChart

// The chart as a widget: drags report their horizontal movement.
class TimeSeriesChartView final : public LogChartView {
public:
  explicit TimeSeriesChartView(QWidget* parent = nullptr);
  ~TimeSeriesChartView() override;
  void setInput(TimeSeriesInput input);
  const TimeSeriesInput& input() const { return m_input; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TimeSeriesInput m_input;
};
