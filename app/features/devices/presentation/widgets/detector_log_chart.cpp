#include "features/devices/presentation/widgets/detector_log_chart.h"

#include "core/shared/utils/log_time.h"
#include "features/devices/presentation/widgets/chart_marks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kLeft = 42, kRight = 16, kTop = 16, kBottom = 28;
const QColor kGrid(0xE0, 0xE0, 0xE0);
const QColor kLabel(0x75, 0x75, 0x75);
}  // namespace

bool DetectorChartInput::differsFrom(const DetectorChartInput& other) const {
  return samples != other.samples || windowStart != other.windowStart || windowEnd != other.windowEnd ||
         kind != other.kind;
}

double DetectorLogChart::barWidth(double plotWidth, int visibleCount) {
  if (visibleCount <= 0) return 2;
  return std::clamp(plotWidth / visibleCount - 2, 2.0, 16.0);
}

void DetectorLogChart::paint(QPainter& painter, QSizeF size, const DetectorChartInput& input) {
  if (!input.samples || input.samples->isEmpty()) return;
  const double W = size.width() > 0 && std::isfinite(size.width()) ? size.width() : 800;
  const double H = size.height() > 0 && std::isfinite(size.height()) ? size.height() : 300;
  const double start = input.windowStart;
  const double end = input.windowEnd;
  const auto first = std::lower_bound(input.samples->begin(), input.samples->end(), start,
                                      [](const DetectorLogPoint& p, double t) { return p.time < t; });
  const auto last = std::upper_bound(first, input.samples->end(), end,
                                     [](double t, const DetectorLogPoint& p) { return t < p.time; });
  if (first == last) return;
  double lo = first->value, hi = first->value;
  for (auto it = first; it != last; ++it) {
    lo = std::min(lo, it->value);
    hi = std::max(hi, it->value);
  }
  if (lo == hi) {
    lo -= 1;
    hi += 1;
  }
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
  font.setPixelSize(10);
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
        LogTimeText::brief(QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(ti)), Qt::UTC).toLocalTime());
    const double w = std::min(120.0, fm.horizontalAdvance(label));
    // Centred on its line, kept inside the canvas so the last one is not cut.
    const double left = std::clamp(xi - w / 2, 0.0, std::max(0.0, W - w));
    painter.drawText(QRectF(left, base + 4, w, fm.height()), Qt::AlignCenter, label);
  }

  painter.setPen(Qt::NoPen);
  if (input.kind == QLatin1String("bar")) {
    const double w = barWidth(plotW, int(last - first));
    QColor normal = input.normal;
    normal.setAlphaF(0.75 * normal.alphaF());
    for (auto it = first; it != last; ++it) {
      const double top = y(it->value);
      painter.fillRect(QRectF(x(it->time) - w / 2, top, w, base - top), it->alarm ? input.alarm : normal);
    }
  } else {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QVector<QPointF> at;
    at.reserve(int(last - first));
    for (auto it = first; it != last; ++it) at.append(QPointF(x(it->time), y(it->value)));
    const bool scatter = input.kind == QLatin1String("scatter");
    if (!scatter) ChartMarks::strokeLine(painter, at, input.normal, 2);
    const ChartMarks::DotStamp normalDot(input.normal, scatter ? 3 : 2, ratio);
    const ChartMarks::DotStamp alarmDot(input.alarm, scatter ? 3 : 3.5, ratio);
    qsizetype i = 0;
    for (auto it = first; it != last; ++it, ++i) (it->alarm ? alarmDot : normalDot).draw(painter, at[i]);
  }
  painter.restore();
}

DetectorLogChartView::DetectorLogChartView(QWidget* parent) : QWidget(parent) {
  setFixedHeight(280);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DetectorLogChartView::setInput(DetectorChartInput input) {
  const bool repaint = input.differsFrom(m_input) || input.normal != m_input.normal || input.alarm != m_input.alarm;
  m_input = std::move(input);
  if (repaint) update();
}

void DetectorLogChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DetectorLogChart::paint(p, size(), m_input);
}

void DetectorLogChartView::mousePressEvent(QMouseEvent* event) { m_lastX = event->position().x(); }

void DetectorLogChartView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const qreal dx = event->position().x() - m_lastX;
  m_lastX = event->position().x();
  if (dx != 0 && m_onDrag) m_onDrag(dx);
}
