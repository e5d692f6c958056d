#include "features/devices/presentation/widgets/time_series_chart.h"

#include "core/shared/utils/log_time.h"
#include "features/devices/presentation/widgets/chart_marks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLeft = 42, kRight = 16, kTop = 16, kBottom = 28;
const QColor kGrid(0xE0, 0xE0, 0xE0);
const QColor kLabel(0x75, 0x75, 0x75);

QList<TimeSeriesPoint> visible(const std::shared_ptr<const QList<TimeSeriesPoint>>& points, double start, double end) {
  QList<TimeSeriesPoint> out;
  if (!points) return out;
  // Samples are ascending: the window is one run of them.
  const auto first = std::lower_bound(points->begin(), points->end(), start,
                                      [](const TimeSeriesPoint& p, double t) { return p.time < t; });
  const auto last = std::upper_bound(first, points->end(), end,
                                     [](double t, const TimeSeriesPoint& p) { return t < p.time; });
  out.reserve(int(last - first));
  for (auto it = first; it != last; ++it) out.append(*it);
  return out;
}

}  // namespace

bool TimeSeriesInput::differsFrom(const TimeSeriesInput& other) const {
  return temperature != other.temperature || humidity != other.humidity || windowStart != other.windowStart ||
         windowEnd != other.windowEnd || chartType != other.chartType;
}

void TimeSeriesChart::paint(QPainter& painter, QSizeF size, const TimeSeriesInput& input) {
  const bool noTemperature = !input.temperature || input.temperature->isEmpty();
  const bool noHumidity = !input.humidity || input.humidity->isEmpty();
  if (noTemperature && noHumidity) return;
  const double W = size.width() > 0 && std::isfinite(size.width()) ? size.width() : 800;
  const double H = size.height() > 0 && std::isfinite(size.height()) ? size.height() : 300;
  const double start = input.windowStart;
  const double end = input.windowEnd;
  const QList<TimeSeriesPoint> temps = visible(input.temperature, start, end);
  const QList<TimeSeriesPoint> hums = visible(input.humidity, start, end);
  if (temps.isEmpty() && hums.isEmpty()) return;

  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const QList<TimeSeriesPoint>* series : {&temps, &hums})
    for (const TimeSeriesPoint& p : *series) {
      lo = std::min(lo, p.value);
      hi = std::max(hi, p.value);
    }
  const double span = std::max(end - start, 1.0);
  const double valueSpan = std::max(hi - lo, 0.001);
  const double plotW = W - kLeft - kRight;
  const double plotH = H - kTop - kBottom;
  const auto x = [&](double t) { return kLeft + (t - start) / span * plotW; };
  const auto y = [&](double v) { return H - kBottom - (v - lo) / valueSpan * plotH; };

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setLayoutDirection(Qt::LeftToRight);
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  const QFontMetricsF fm(font);
  for (int i = 0; i <= 4; ++i) {
    const double yi = kTop + plotH * i / 4;
    painter.setPen(QPen(kGrid, 1));
    painter.drawLine(QPointF(kLeft, yi), QPointF(W - kRight, yi));
    painter.setPen(kLabel);
    const QString label = QString::number(hi - (hi - lo) * i / 4, 'f', 1);
    const double w = std::min(36.0, fm.horizontalAdvance(label));
    painter.drawText(QRectF(kLeft - 6 - w, yi - fm.height() / 2, w, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                     label);
  }
  for (int i = 0; i <= 4; ++i) {
    const double ti = start + (end - start) * i / 4;
    const double xi = x(ti);
    painter.setPen(QPen(kGrid, 1));
    painter.drawLine(QPointF(xi, kTop), QPointF(xi, H - kBottom));
    painter.setPen(kLabel);
    const QString label =
        LogTimeText::brief(QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(ti)), Qt::UTC).toLocalTime());
    const double w = std::min(120.0, fm.horizontalAdvance(label));
    // Centred on its line, kept inside the canvas so the last one is not cut.
    const double left = std::clamp(xi - w / 2, 0.0, std::max(0.0, W - w));
    painter.drawText(QRectF(left, H - kBottom + 4, w, fm.height()), Qt::AlignCenter, label);
  }

  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const auto drawSeries = [&](const QList<TimeSeriesPoint>& points, const QColor& color) {
    if (points.isEmpty()) return;
    QVector<QPointF> at;
    at.reserve(points.size());
    for (const TimeSeriesPoint& p : points) at.append(QPointF(x(p.time), y(p.value)));
    if (input.chartType == QLatin1String("scatter")) {
      const ChartMarks::DotStamp dot(color, 2.5, ratio);
      for (const QPointF& p : at) dot.draw(painter, p);
      return;
    }
    if (input.chartType == QLatin1String("area")) {
      QPainterPath fill(at.first());
      for (qsizetype i = 1; i < at.size(); ++i) fill.lineTo(at[i]);
      fill.lineTo(at.last().x(), y(lo));
      fill.lineTo(at.first().x(), y(lo));
      fill.closeSubpath();
      QColor soft = color;
      soft.setAlphaF(0.15);
      painter.fillPath(fill, soft);
    }
    ChartMarks::strokeLine(painter, at, color, 2);
    const ChartMarks::DotStamp dot(color, 2, ratio);
    for (const QPointF& p : at) dot.draw(painter, p);
  };
  drawSeries(temps, kTemperatureColor);
  drawSeries(hums, kHumidityColor);
  painter.restore();
}

TimeSeriesChartView::TimeSeriesChartView(QWidget* parent) : QWidget(parent) {
  setFixedHeight(280);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimeSeriesChartView::setInput(TimeSeriesInput input) {
  const bool repaint = input.differsFrom(m_input);
  m_input = std::move(input);
  if (repaint) update();
}

void TimeSeriesChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TimeSeriesChart::paint(p, size(), m_input);
}

void TimeSeriesChartView::mousePressEvent(QMouseEvent* event) { m_lastX = event->position().x(); }

void TimeSeriesChartView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const qreal dx = event->position().x() - m_lastX;
  m_lastX = event->position().x();
  if (dx != 0 && m_onDrag) m_onDrag(dx);
}
