#include "features/reports/presentation/widgets/report_charts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ReportCharts {

namespace {

constexpr qreal kLeft = 42;
constexpr qreal kRight = 16;
constexpr qreal kTop = 16;
constexpr qreal kBottom = 28;

const QList<QColor>& chartPalette() {
  static const QList<QColor> palette = {
      QColor::fromRgba(0xFF1E88E5), QColor::fromRgba(0xFFD81B60), QColor::fromRgba(0xFF43A047),
      QColor::fromRgba(0xFFF4511E), QColor::fromRgba(0xFF6D4C41), QColor::fromRgba(0xFF8E24AA),
      QColor::fromRgba(0xFF039BE5), QColor::fromRgba(0xFF7CB342)};
  return palette;
}

// The five horizontal grid lines with their value labels, `top` at the first.
void chartValueGrid(Layout& out, const QSizeF& size, double top, double bottom, const TextStyle& style) {
  const qreal h = size.height() - kTop - kBottom;
  for (int i = 0; i <= 4; ++i) {
    const qreal y = kTop + h * i / 4;
    out.lines.append({{kLeft, y}, {size.width() - kRight, y}, kGrid, 1});
    const QString text = style.number(QString::number(top - i * (top - bottom) / 4, 'f', 2));
    const QSizeF s = style.measure(text, 36);
    out.labels.append({text, QRectF(kLeft - 6 - s.width(), y - s.height() / 2, s.width(), s.height()), kAxisLabel});
  }
}

}  // namespace

TextStyle TextStyle::standard() {
  QFont font;
  font.setPixelSize(int(kLabelSize));
  return {font, {}};
}

QSizeF TextStyle::measure(const QString& text, qreal maxWidth) const {
  const QFontMetricsF metrics(font);
  return {std::min(metrics.horizontalAdvance(text), maxWidth), metrics.height()};
}

QColor colorForKey(const QString& key) {
  qint64 h = 0;
  for (const QChar c : key) h = (h * 31 + c.unicode()) & 0x7FFFFFFF;
  return chartPalette().at(int(h % 8));
}

QList<QPointF> thinnedPath(const QPointF* path, qsizetype count) {
  QList<QPointF> out;
  out.reserve(std::min<qsizetype>(count, 2 * 4096));
  qsizetype i = 0;
  while (i < count) {
    const int column = int(std::floor(path[i].x()));
    qsizetype low = i, high = i, j = i + 1;
    for (; j < count && int(std::floor(path[j].x())) == column; ++j) {
      if (path[j].y() < path[low].y()) low = j;
      if (path[j].y() > path[high].y()) high = j;
    }
    // The run through a column is drawn as the stroke between its extremes,
    // in the order they came: the pen covers the points between them.
    out.append(path[std::min(low, high)]);
    if (low != high) out.append(path[std::max(low, high)]);
    i = j;
  }
  return out;
}

Layout series(const QList<EnergyLog>& readings, bool line, const QSizeF& size, const TextStyle& style) {
  Layout out;
  if (readings.isEmpty()) return out;
  std::vector<std::pair<double, double>> points;
  points.reserve(size_t(readings.size()));
  for (const EnergyLog& r : readings) points.emplace_back(double(r.timeMs), r.usage.value_or(0));
  if (!std::is_sorted(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; }))
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const double minX = points.front().first;
  double maxX = points.back().first;
  double minY = points.front().second;
  double maxY = minY;
  for (const auto& p : points) {
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  if (minY == maxY) maxY = minY + 1;
  if (!(maxX > minX)) maxX = minX + 1;
  const double span = maxX - minX;
  const qreal w = size.width() - kLeft - kRight;
  const qreal h = size.height() - kTop - kBottom;
  const qreal base = size.height() - kBottom;

  chartValueGrid(out, size, maxY, minY, style);
  for (int i = 0; i <= 4; ++i) {
    const double t = minX + i * span / 4;
    const qreal x = (t - minX) / span * w + kLeft;
    out.lines.append({{x, kTop}, {x, base}, kGrid, 1});
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(t), Qt::UTC).toLocalTime();
    const QString text = style.number(ReportData::shortTimeText(local));
    const QSizeF s = style.measure(text, 120);
    out.labels.append({text, QRectF(x - s.width() / 2, base + 4, s.width(), s.height()), kAxisLabel});
  }

  const qreal radius = line ? 2 : 3;
  std::vector<QPointF> placed;
  placed.reserve(points.size());
  for (const auto& [x, y] : points) placed.emplace_back((x - minX) / span * w + kLeft, base - (y - minY) / (maxY - minY) * h);
  if (qsizetype(placed.size()) <= kDensePoints) {
    out.dots.reserve(qsizetype(placed.size()));
    for (const QPointF& p : placed) out.dots.append({p, radius, kDot});
    if (line) out.path = QList<QPointF>(placed.begin(), placed.end());
  } else {
    if (line) out.path = thinnedPath(placed.data(), qsizetype(placed.size()));
    // Each column's dots on whole pixel rows, once each, where its first reading stands.
    out.dotsGathered = true;
    // The rows a column's readings fall on, marked over the chart's height
    // (a reading off it has a row of its own), then read top to bottom.
    const int height = std::max(0, int(std::ceil(size.height()))) + 2;
    std::vector<unsigned char> marked(size_t(height), 0);
    std::vector<int> outside;
    size_t i = 0;
    while (i < placed.size()) {
      const qreal x = placed[i].x();
      const int column = int(std::floor(x));
      int top = height, bottom = -1;
      outside.clear();
      for (; i < placed.size() && int(std::floor(placed[i].x())) == column; ++i) {
        const long row = std::lround(placed[i].y());
        if (row < 0 || row >= height) {
          outside.push_back(int(row));
          continue;
        }
        marked[size_t(row)] = 1;
        top = std::min(top, int(row));
        bottom = std::max(bottom, int(row));
      }
      std::sort(outside.begin(), outside.end());
      outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
      auto beyond = outside.begin();
      for (; beyond != outside.end() && *beyond < 0; ++beyond) out.dots.append({QPointF(x, *beyond), radius, kDot});
      for (int row = top; row <= bottom; ++row) {
        if (!marked[size_t(row)]) continue;
        marked[size_t(row)] = 0;
        out.dots.append({QPointF(x, row), radius, kDot});
      }
      for (; beyond != outside.end(); ++beyond) out.dots.append({QPointF(x, *beyond), radius, kDot});
    }
  }
  if (line) {
    out.pathColor = kLine;
    out.pathWidth = 2;
  }
  return out;
}

Layout bars(const QList<BarItem>& items, const QSizeF& size, const TextStyle& style) {
  Layout out;
  if (items.isEmpty()) return out;
  double max = 0;
  for (const BarItem& b : items) max = std::max(max, b.value);
  const double divisor = max > 0 ? max : 1;
  const qreal w = size.width() - kLeft - kRight;
  const qreal h = size.height() - kTop - kBottom;
  const qreal base = size.height() - kBottom;
  chartValueGrid(out, size, max, 0, style);
  const qsizetype m = std::max<qsizetype>(items.size() - 1, 1);
  for (qsizetype i = 0; i < items.size(); ++i) {
    const qreal x = qreal(i) / qreal(m) * w + kLeft;
    const qreal top = base - items[i].value / divisor * h;
    out.boxes.append({QRectF(QPointF(x - 6, top), QPointF(x + 6, base)), kBar});
    const QString text = style.number(items[i].label);
    const QSizeF s = style.measure(text, 80);
    out.labels.append({text, QRectF(x - s.width() / 2, base + 4, s.width(), s.height()), kAxisLabel});
  }
  return out;
}

QList<PieSlice> pieSlices(const QList<PieSlice>& slices) {
  if (slices.size() <= kPieMaxSlices) return slices;
  QList<PieSlice> kept = slices.mid(0, kPieMaxSlices - 1);
  double rest = 0;
  for (qsizetype i = kPieMaxSlices - 1; i < slices.size(); ++i) rest += slices[i].value;
  if (rest > 0) kept.append({PieSlice::othersKey, rest});
  return kept;
}

Layout pie(const QList<PieSlice>& slices, const QSizeF& size) {
  Layout out;
  double total = 0;
  for (const PieSlice& s : slices) total += s.value;
  if (!(total > 0)) return out;
  const QRectF rect(QPointF(0, 0), size);
  double start = -90 * kPi / 180;
  for (const PieSlice& s : slices) {
    const double sweep = s.value / total * 360 * kPi / 180;
    out.sectors.append({rect, start, sweep, colorForKey(s.key)});
    start += sweep;
  }
  return out;
}

Layout onOff(const QList<const SocketEvent*>& events, const QSizeF& size, const QString& onLabel,
             const QString& offLabel, const QString& gapLabel, const TextStyle& style) {
  Layout out;
  if (events.isEmpty()) return out;
  std::vector<std::pair<double, bool>> points;
  points.reserve(size_t(events.size()));
  for (const SocketEvent* e : events) points.emplace_back(e->time ? double(e->time->epochMs()) : 0.0, e->on);
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const double minX = points.front().first;
  double span = points.back().first - minX;
  if (span == 0) span = 1;
  const qreal width = size.width();
  const qreal height = size.height();
  const auto xOf = [&](double x) { return (x - minX) / span * (width - 60) + 30; };

  out.lines.append({{30, height - 30}, {width - 30, height - 30}, kOnOffAxis, 1});
  out.lines.append({{30, 30}, {30, height - 30}, kOnOffAxis, 1});

  QList<double> times;
  times.reserve(qsizetype(points.size()));
  for (const auto& p : points) times.append(p.first);
  const QSizeF gapText = style.measure(gapLabel, width);
  for (const auto& [s, e] : ReportData::gapsRaw(times)) {
    const qreal x1 = xOf(s);
    const qreal x2 = xOf(e);
    const qreal w = std::clamp<qreal>(std::abs(x2 - x1), 1, std::max<qreal>(1, width));
    out.boxes.append({QRectF(QPointF(x1, 30), QPointF(x1 + w, height - 30)), kGapShade});
    out.labels.append({gapLabel, QRectF(QPointF(x1 + 4, 34), gapText), kOnOffLabel});
  }

  out.dots.reserve(qsizetype(points.size()));
  for (const auto& [x, on] : points)
    out.dots.append({QPointF(xOf(x), (height - 30) - (on ? 1 : 0) * (height - 60)), 3, on ? kOnDot : kOffDot});

  out.labels.append({onLabel, QRectF(QPointF(6, 24), style.measure(onLabel, width)), kOnOffLabel});
  out.labels.append({offLabel, QRectF(QPointF(6, height - 42), style.measure(offLabel, width)), kOnOffLabel});
  return out;
}

}  // namespace ReportCharts
