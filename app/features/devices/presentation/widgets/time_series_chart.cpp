#include "features/devices/presentation/widgets/time_series_chart.h"

#include "core/design_system/halvix_text_scale.h"
#include "core/shared/utils/log_time.h"
#include "features/devices/presentation/widgets/chart_marks.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr double kLeft = 42, kRight = 16, kTop = 16, kBottom = 28;
const QColor kGrid(0xE0, 0xE0, 0xE0);
const QColor kLabel(0x75, 0x75, 0x75);

using Series = std::shared_ptr<const QList<TimeSeriesPoint>>;

// The samples of `points` inside [start, end]: ascending, so one run of them.
std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> visible(const Series& points, double start, double end) {
  if (!points) return {nullptr, nullptr};
  const TimeSeriesPoint* begin = points->constData();
  const TimeSeriesPoint* stop = begin + points->size();
  const TimeSeriesPoint* first =
      std::lower_bound(begin, stop, start, [](const TimeSeriesPoint& p, double t) { return p.time < t; });
  const TimeSeriesPoint* last =
      std::upper_bound(first, stop, end, [](double t, const TimeSeriesPoint& p) { return t < p.time; });
  return {first, last};
}

// Whether `held` still refers to the very list `list` (a list freed since
// never matches, even when a new one is put at its address).
bool sameList(const std::weak_ptr<const QList<TimeSeriesPoint>>& held, const Series& list) {
  return !held.owner_before(list) && !list.owner_before(held) && held.lock().get() == list.get();
}

struct SeriesMarks {
  QVector<QPointF> line;  // reduced to what the pixel columns show
  QVector<QPointF> dots;
};

// What a paint draws of the samples, worked out once per change of the
// lists, window, type or size: dragging and other repaints reuse it.
struct Layout {
  std::weak_ptr<const QList<TimeSeriesPoint>> temperature;
  std::weak_ptr<const QList<TimeSeriesPoint>> humidity;
  double windowStart = 0, windowEnd = 0;
  QString chartType;
  double width = 0, height = 0;
  qreal ratio = 1;

  bool empty = true;
  double lo = 0, hi = 0;
  SeriesMarks temps, hums;

  bool fits(const TimeSeriesInput& input, double w, double h, qreal r) const {
    return sameList(temperature, input.temperature) && sameList(humidity, input.humidity) &&
           windowStart == input.windowStart && windowEnd == input.windowEnd && chartType == input.chartType &&
           width == w && height == h && ratio == r;
  }
};

Layout layOut(const TimeSeriesInput& input, double W, double H, qreal ratio) {
  Layout out;
  out.temperature = input.temperature;
  out.humidity = input.humidity;
  out.windowStart = input.windowStart;
  out.windowEnd = input.windowEnd;
  out.chartType = input.chartType;
  out.width = W;
  out.height = H;
  out.ratio = ratio;
  const double start = input.windowStart;
  const double end = input.windowEnd;
  const auto temps = visible(input.temperature, start, end);
  const auto hums = visible(input.humidity, start, end);
  if (temps.first == temps.second && hums.first == hums.second) return out;
  out.empty = false;

  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const auto& [first, last] : {temps, hums})
    for (const TimeSeriesPoint* p = first; p != last; ++p) {
      lo = std::min(lo, p->value);
      hi = std::max(hi, p->value);
    }
  out.lo = lo;
  out.hi = hi;
  const double span = std::max(end - start, 1.0);
  const double valueSpan = std::max(hi - lo, 0.001);
  const double plotW = W - kLeft - kRight;
  const double plotH = H - kTop - kBottom;
  const bool scatter = input.chartType == QLatin1String("scatter");
  const auto marks = [&](std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> run) {
    SeriesMarks m;
    QVector<QPointF> at;
    at.reserve(run.second - run.first);
    for (const TimeSeriesPoint* p = run.first; p != run.second; ++p)
      at.append(QPointF(kLeft + (p->time - start) / span * plotW, H - kBottom - (p->value - lo) / valueSpan * plotH));
    if (!scatter) m.line = ChartMarks::columnPeaks(at, 1 / ratio);
    m.dots = ChartMarks::visibleDots(at);
    return m;
  };
  out.temps = marks(temps);
  out.hums = marks(hums);
  return out;
}

const Layout& layoutFor(const TimeSeriesInput& input, double W, double H, qreal ratio) {
  static ChartMarks::HeldLayouts<Layout> held;
  return held.get(input, W, H, ratio, [&] { return layOut(input, W, H, ratio); });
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
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const Layout& layout = layoutFor(input, W, H, ratio);
  if (layout.empty) return;
  const double start = input.windowStart;
  const double end = input.windowEnd;
  const double lo = layout.lo;
  const double hi = layout.hi;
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
  HalvixTextScale::apply(font, 10);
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

  const auto drawSeries = [&](const SeriesMarks& marks, const QColor& color) {
    if (marks.dots.isEmpty()) return;
    if (input.chartType == QLatin1String("scatter")) {
      const ChartMarks::DotStamp dot(color, 2.5, ratio);
      for (const QPointF& p : marks.dots) dot.draw(painter, p);
      return;
    }
    const QVector<QPointF>& at = marks.line;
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
    for (const QPointF& p : marks.dots) dot.draw(painter, p);
  };
  drawSeries(layout.temps, kTemperatureColor);
  drawSeries(layout.hums, kHumidityColor);
  painter.restore();
}

TimeSeriesChartView::TimeSeriesChartView(QWidget* parent) : LogChartView(parent) {}

void TimeSeriesChartView::setInput(TimeSeriesInput input) {
  const bool repaint = input.differsFrom(m_input);
  m_input = std::move(input);
  if (repaint) update();
}

void TimeSeriesChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TimeSeriesChart::paint(p, size(), m_input);
}
