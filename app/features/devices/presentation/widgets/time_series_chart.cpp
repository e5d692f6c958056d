#include "features/devices/presentation/widgets/time_series_chart.h"

#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/shared/utils/log_time.h"
#include "features/devices/presentation/widgets/chart_marks.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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

// A series cut into columns `step` ms wide on a grid that starts at the
// epoch, not at the window: a window dragged along meets the same columns,
// so the cut is made once per series and column width, and each frame only
// reads the columns it shows. Per column: where it starts and its lowest and
// highest sample.
struct Columns {
  std::weak_ptr<const QList<TimeSeriesPoint>> series;
  double step = 0;
  struct Column {
    qsizetype begin, low, high;
  };
  std::vector<Column> columns;

  bool fits(const Series& list, double s) const { return step == s && sameList(series, list); }
};

Columns cut(const Series& list, double step) {
  Columns out;
  out.series = list;
  out.step = step;
  const TimeSeriesPoint* p = list->constData();
  double current = std::numeric_limits<double>::quiet_NaN();
  for (qsizetype i = 0; i < list->size(); ++i) {
    const double column = std::floor(p[i].time / step);
    if (column != current) {
      current = column;
      out.columns.push_back({i, i, i});
      continue;
    }
    Columns::Column& c = out.columns.back();
    if (p[i].value < p[c.low].value) c.low = i;
    if (p[i].value > p[c.high].value) c.high = i;
  }
  return out;
}

const Columns& columnsFor(const Series& list, double step) {
  static std::array<Columns, 4> held;
  static std::size_t next = 0;
  for (const Columns& c : held)
    if (c.fits(list, step)) return c;
  Columns& slot = held[next];
  next = (next + 1) % held.size();
  slot = cut(list, step);
  return slot;
}

// Of the samples [first, last) of `list`, those a line keeps: of each column
// its first, lowest, highest and last, in order, so every peak and trough
// stays and so does each bend at the ends of a gap. Widens [lo, hi] to the
// samples' values.
std::vector<qsizetype> linePeaks(const Series& list, const Columns& columns, qsizetype first, qsizetype last,
                                 double& lo, double& hi) {
  std::vector<qsizetype> kept;
  if (first >= last) return kept;
  const TimeSeriesPoint* p = list->constData();
  const auto& cols = columns.columns;
  auto at = std::upper_bound(cols.begin(), cols.end(), first,
                             [](qsizetype i, const Columns::Column& c) { return i < c.begin; });
  if (at != cols.begin()) --at;
  for (; at != cols.end() && at->begin < last; ++at) {
    const qsizetype end = at + 1 != cols.end() ? (at + 1)->begin : list->size();
    const qsizetype from = std::max(at->begin, first);
    const qsizetype to = std::min(end, last);
    qsizetype low = at->low, high = at->high;
    if (from != at->begin || to != end) {  // a column the window cuts
      low = high = from;
      for (qsizetype i = from + 1; i < to; ++i) {
        if (p[i].value < p[low].value) low = i;
        if (p[i].value > p[high].value) high = i;
      }
    }
    lo = std::min(lo, p[low].value);
    hi = std::max(hi, p[high].value);
    for (const qsizetype i : {from, std::min(low, high), std::max(low, high), to - 1})
      if (kept.empty() || kept.back() != i) kept.push_back(i);
  }
  return kept;
}

// The dots of a series that show, sieved on a pixel grid that moves with
// the samples: dragging slides the window over the same dots, which are
// sieved again only when the value axis, the scale or the stretch of
// samples around the window changes. Kept as sample indices, ascending.
struct Dots {
  std::weak_ptr<const QList<TimeSeriesPoint>> series;
  double perMs = 0;       // pixels per millisecond
  double lo = 0, hi = 0;  // the value axis
  double plotTop = 0, plotHeight = 0;
  qsizetype from = 0, to = 0;  // the samples sieved
  std::vector<qsizetype> kept;

  bool fits(const Series& list, double px, double l, double h, double top, double height, qsizetype first,
            qsizetype last) const {
    return perMs == px && lo == l && hi == h && plotTop == top && plotHeight == height && first >= from &&
           last <= to && sameList(series, list);
  }
};

const Dots& dotsFor(const Series& list, double perMs, double lo, double hi, double plotTop, double plotHeight,
                    qsizetype first, qsizetype last) {
  static std::array<Dots, 4> held;
  static std::size_t next = 0;
  for (const Dots& d : held)
    if (d.fits(list, perMs, lo, hi, plotTop, plotHeight, first, last)) return d;
  Dots& slot = held[next];
  next = (next + 1) % held.size();
  // A window's width of samples either side, so a drag goes on a while
  // before the next sieve.
  const qsizetype reach = last - first;
  slot.series = list;
  slot.perMs = perMs;
  slot.lo = lo;
  slot.hi = hi;
  slot.plotTop = plotTop;
  slot.plotHeight = plotHeight;
  slot.from = std::max<qsizetype>(0, first - reach);
  slot.to = std::min<qsizetype>(list->size(), last + reach);
  slot.kept.clear();
  // The pixel grid is the epoch's, whatever stretch is sieved.
  const TimeSeriesPoint* p = list->constData();
  const double valueSpan = std::max(hi - lo, 0.001);
  const double left = p[slot.from].time * perMs;
  ChartMarks::DotSieve sieve(QRectF(left, plotTop, p[slot.to - 1].time * perMs - left, plotHeight));
  for (qsizetype i = slot.from; i < slot.to; ++i)
    if (sieve.keep(QPointF(p[i].time * perMs, plotTop + plotHeight - (p[i].value - lo) / valueSpan * plotHeight)))
      slot.kept.push_back(i);
  return slot;
}

struct SeriesMarks {
  QVector<QPointF> line;  // reduced to what the pixel columns show
  QVector<QPointF> dots;
};

// What a paint draws of the samples, worked out once per change of the
// lists, window, type or size: other repaints reuse it.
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

  const double span = std::max(end - start, 1.0);
  const double plotW = W - kLeft - kRight;
  const double plotH = H - kTop - kBottom;
  // A column is a pixel of the device wide.
  const double step = plotW > 0 ? span / (plotW * ratio) : span;
  const bool scatter = input.chartType == QLatin1String("scatter");
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  const auto peaks = [&](const Series& list, std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> run) {
    if (run.first == run.second) return std::vector<qsizetype>();
    const TimeSeriesPoint* begin = list->constData();
    return linePeaks(list, columnsFor(list, step), run.first - begin, run.second - begin, lo, hi);
  };
  const std::vector<qsizetype> tempLine = peaks(input.temperature, temps);
  const std::vector<qsizetype> humLine = peaks(input.humidity, hums);
  out.lo = lo;
  out.hi = hi;
  const double valueSpan = std::max(hi - lo, 0.001);
  const auto at = [&](const TimeSeriesPoint& p) {
    return QPointF(kLeft + (p.time - start) / span * plotW, H - kBottom - (p.value - lo) / valueSpan * plotH);
  };
  const QRectF plot(kLeft, kTop, plotW, plotH);
  const auto marks = [&](const Series& list, std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> run,
                         const std::vector<qsizetype>& line) {
    SeriesMarks m;
    if (run.first == run.second) return m;
    if (!scatter) {
      m.line.reserve(qsizetype(line.size()));
      for (const qsizetype i : line) m.line.append(at(list->at(i)));
    }
    // The dots that show, and the last sample's always.
    const TimeSeriesPoint* begin = list->constData();
    const qsizetype first = run.first - begin, last = run.second - begin;
    const Dots& dots = dotsFor(list, plotW / span, lo, hi, kTop, plotH, first, last);
    const auto from = std::lower_bound(dots.kept.begin(), dots.kept.end(), first);
    const auto to = std::lower_bound(from, dots.kept.end(), last);
    m.dots.reserve(qsizetype(to - from) + 1);
    for (auto i = from; i != to; ++i) m.dots.append(at(begin[*i]));
    if (from == to || *(to - 1) != last - 1) {
      const QPointF end = at(begin[last - 1]);
      if (std::isfinite(end.x()) && std::isfinite(end.y())) m.dots.append(end);
    }
    return m;
  };
  out.temps = marks(input.temperature, temps, tempLine);
  out.hums = marks(input.humidity, hums, humLine);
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
        HalvixTexts::digits(LogTimeText::brief(QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(ti)), Qt::UTC).toLocalTime()));
    const double w = std::min(120.0, fm.horizontalAdvance(label));
    // Centred on its line, kept inside the canvas so the last one is not cut.
    const double left = std::clamp(xi - w / 2, 0.0, std::max(0.0, W - w));
    painter.drawText(QRectF(left, H - kBottom + 4, w, fm.height()), Qt::AlignCenter, label);
  }

  // Where the columns the line was reduced by begin, on the screen.
  const double step = plotW > 0 ? span / (plotW * ratio) : span;
  const double columnOrigin = kLeft - std::fmod(start / step, 1.0) / ratio;
  const auto drawSeries = [&](const SeriesMarks& marks, const QColor& color) {
    if (marks.dots.isEmpty()) return;
    if (input.chartType == QLatin1String("scatter")) {
      const ChartMarks::DotStamp& dot = ChartMarks::DotStamp::cached(color, 2.5, ratio);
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
    ChartMarks::strokeLine(painter, at, color, 2, columnOrigin);
    const ChartMarks::DotStamp& dot = ChartMarks::DotStamp::cached(color, 2, ratio);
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
