/*
 * Draws the samples inside a time window as a line, bars or dots over a grid of five lines each
 * way. A paint takes its geometry from layoutFor, which runs layOut only when no held layout fits
 * the same samples, window, kind, size and pixel ratio. For bars the layout holds just the visible
 * range and the value limits, and the paint maps those samples itself, so its mapping has to stay
 * equal to the one in layOut. The view stores an input and asks for a repaint when the samples,
 * window, kind or a colour changed.
 */
#include "features/devices/presentation/widgets/detector_log_chart.h"

#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/shared/utils/log_time.h"
#include "features/devices/presentation/widgets/chart_marks.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace {
// Space around the plot. The value labels can need the whole left margin: up to 36 wide and ending
// 6 before the plot, which makes 42.
constexpr double kLeft = 42, kRight = 16, kTop = 16, kBottom = 28;
const QColor kGrid(0xE0, 0xE0, 0xE0);
const QColor kLabel(0x75, 0x75, 0x75);

using Samples = std::shared_ptr<const QList<DetectorLogPoint>>;

// What a paint draws of the samples, worked out once per change of the
// samples, window, kind or size: dragging and other repaints reuse it.
struct Layout {
  // Weak, so a held layout does not keep a replaced list of samples in memory.
  std::weak_ptr<const QList<DetectorLogPoint>> samples;
  double windowStart = 0, windowEnd = 0;
  QString kind;
  double width = 0, height = 0;
  qreal ratio = 1;

  qsizetype first = 0, last = 0;  // the visible samples
  double lo = 0, hi = 0;
  QVector<QPointF> line;  // reduced to what the pixel columns show
  QVector<QPointF> normalDots, alarmDots;

  bool fits(const DetectorChartInput& input, double w, double h, qreal r) const {
    // A list freed since never matches, even when a new one is put at its address.
    return !samples.owner_before(input.samples) && !input.samples.owner_before(samples) &&
           samples.lock().get() == input.samples.get() && windowStart == input.windowStart &&
           windowEnd == input.windowEnd && kind == input.kind && width == w && height == h && ratio == r;
  }
};

// Needs samples that are not null and ascend by time: both binary searches and the column
// reduction rely on that order.
Layout layOut(const DetectorChartInput& input, double W, double H, qreal ratio) {
  Layout out;
  out.samples = input.samples;
  out.windowStart = input.windowStart;
  out.windowEnd = input.windowEnd;
  out.kind = input.kind;
  out.width = W;
  out.height = H;
  out.ratio = ratio;
  const QList<DetectorLogPoint>& samples = *input.samples;
  const double start = input.windowStart;
  const double end = input.windowEnd;
  // Samples exactly on either edge count as visible: times 10, 20, 30, 40 in a window from 20 to
  // 30 give first 1 and last 3. The second search starts at first, so a reversed window comes out
  // empty and not negative.
  out.first = std::lower_bound(samples.begin(), samples.end(), start,
                               [](const DetectorLogPoint& p, double t) { return p.time < t; }) -
              samples.begin();
  out.last = std::upper_bound(samples.begin() + out.first, samples.end(), end,
                              [](double t, const DetectorLogPoint& p) { return t < p.time; }) -
             samples.begin();
  if (out.first == out.last) return out;
  double lo = samples[out.first].value, hi = lo;
  for (qsizetype i = out.first; i < out.last; ++i) {
    lo = std::min(lo, samples[i].value);
    hi = std::max(hi, samples[i].value);
  }
  // A flat series would leave no range to scale by. Values all at 5 get the limits 4 and 6, which
  // puts them at half height.
  if (lo == hi) {
    lo -= 1;
    hi += 1;
  }
  out.lo = lo;
  out.hi = hi;
  if (input.kind == QLatin1String("bar")) return out;
  const double plotW = W - kLeft - kRight;
  const double plotH = H - kTop - kBottom;
  const double span = std::max(end - start, 1.0);
  QVector<QPointF> at, normal, alarm;
  at.reserve(out.last - out.first);
  for (qsizetype i = out.first; i < out.last; ++i) {
    // Values grow upwards while y grows downwards, hence the subtraction from the plot's bottom.
    // At a width of 800 the plot is 742 wide, and a sample halfway through the window lands at 42
    // + 371 = 413.
    const QPointF p(kLeft + (samples[i].time - start) / span * plotW,
                    H - kBottom - (samples[i].value - lo) / std::max(hi - lo, 0.001) * plotH);
    at.append(p);
    (samples[i].alarm ? alarm : normal).append(p);
  }
  // The column is one device pixel in painter units: 0.5 at a ratio of 2.
  if (input.kind != QLatin1String("scatter")) out.line = ChartMarks::columnPeaks(at, 1 / ratio);
  // Thinned separately, so a normal dot cannot cause an alarm dot next to it to be dropped.
  out.normalDots = ChartMarks::visibleDots(normal);
  out.alarmDots = ChartMarks::visibleDots(alarm);
  return out;
}

// The held layouts are shared by all charts painted through here. The reference points into a slot
// that is reused, so finish with it before asking for further layouts and do not store it.
const Layout& layoutFor(const DetectorChartInput& input, double W, double H, qreal ratio) {
  static ChartMarks::HeldLayouts<Layout> held;
  return held.get(input, W, H, ratio, [&] { return layOut(input, W, H, ratio); });
}

}  // namespace

// Lists are compared by address, not by content, so new readings must come in a new list to be
// noticed.
bool DetectorChartInput::differsFrom(const DetectorChartInput& other) const {
  return samples != other.samples || windowStart != other.windowStart || windowEnd != other.windowEnd ||
         kind != other.kind;
}

// Takes 2 off each share as a gap, then clamps: in a plot 742 wide, 50 samples give 12.84, 10 give
// 16 and 500 give 2.
double DetectorLogChart::barWidth(double plotWidth, int visibleCount) {
  if (visibleCount <= 0) return 2;
  return std::clamp(plotWidth / visibleCount - 2, 2.0, 16.0);
}

void DetectorLogChart::paint(QPainter& painter, QSizeF size, const DetectorChartInput& input) {
  if (!input.samples || input.samples->isEmpty()) return;
  const double W = size.width() > 0 && std::isfinite(size.width()) ? size.width() : 800;
  const double H = size.height() > 0 && std::isfinite(size.height()) ? size.height() : 300;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const Layout& layout = layoutFor(input, W, H, ratio);
  // With no sample in the window not even the grid is drawn, as the layout then has no value
  // limits to label it with.
  if (layout.first == layout.last) return;
  const double start = input.windowStart;
  const double end = input.windowEnd;
  const double lo = layout.lo;
  const double hi = layout.hi;
  const double plotW = W - kLeft - kRight;
  const double plotH = H - kTop - kBottom;
  const double base = H - kBottom;
  const double span = std::max(end - start, 1.0);
  const auto x = [&](double t) { return kLeft + (t - start) / span * plotW; };
  const auto y = [&](double v) { return base - (v - lo) / std::max(hi - lo, 0.001) * plotH; };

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
    const QString label = QString::number(hi - (hi - lo) * i / 4, 'f', std::max(0, input.decimals));
    const double w = std::min(36.0, fm.horizontalAdvance(label));
    painter.drawText(QRectF(kLeft - 6 - w, yi - fm.height() / 2, w, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                     label);
  }
  for (int i = 0; i <= 4; ++i) {
    const double ti = start + i * (end - start) / 4;
    const double xi = x(ti);
    painter.setPen(QPen(kGrid, 1));
    painter.drawLine(QPointF(xi, kTop), QPointF(xi, base));
    painter.setPen(kLabel);
    const QString label =
        HalvixTexts::digits(LogTimeText::brief(QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(ti)), Qt::UTC).toLocalTime()));
    const double w = std::min(120.0, fm.horizontalAdvance(label));
    // Centred on its line, kept inside the canvas so the last one is not cut.
    const double left = std::clamp(xi - w / 2, 0.0, std::max(0.0, W - w));
    painter.drawText(QRectF(left, base + 4, w, fm.height()), Qt::AlignCenter, label);
  }

  painter.setPen(Qt::NoPen);
  if (input.kind == QLatin1String("bar")) {
    const double w = barWidth(plotW, int(layout.last - layout.first));
    QColor normal = input.normal;
    // Multiplies the colour's own opacity instead of replacing it: 0.8 becomes 0.6. Alarm bars
    // keep theirs.
    normal.setAlphaF(0.75 * normal.alphaF());
    for (qsizetype i = layout.first; i < layout.last; ++i) {
      const DetectorLogPoint& sample = input.samples->at(i);
      const double top = y(sample.value);
      painter.fillRect(QRectF(x(sample.time) - w / 2, top, w, base - top), sample.alarm ? input.alarm : normal);
    }
  } else {
    const bool scatter = input.kind == QLatin1String("scatter");
    if (!scatter) ChartMarks::strokeLine(painter, layout.line, input.normal, 2);
    const ChartMarks::DotStamp& normalDot = ChartMarks::DotStamp::cached(input.normal, scatter ? 3 : 2, ratio);
    const ChartMarks::DotStamp& alarmDot = ChartMarks::DotStamp::cached(input.alarm, scatter ? 3 : 3.5, ratio);
    // Alarm readings over the others, so none is hidden among them.
    for (const QPointF& p : layout.normalDots) normalDot.draw(painter, p);
    for (const QPointF& p : layout.alarmDots) alarmDot.draw(painter, p);
  }
  painter.restore();
}

DetectorLogChartView::DetectorLogChartView(QWidget* parent) : LogChartView(parent) {}

void DetectorLogChartView::setInput(DetectorChartInput input) {
  // Must be worked out before the move below overwrites the old input. The colours are tested here
  // because differsFrom leaves them out.
  const bool repaint = input.differsFrom(m_input) || input.normal != m_input.normal || input.alarm != m_input.alarm;
  m_input = std::move(input);
  if (repaint) update();
}

void DetectorLogChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DetectorLogChart::paint(p, size(), m_input);
}
