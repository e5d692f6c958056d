#include "features/devices/presentation/widgets/time_series_chart.h"

#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/shared/utils/log_time.h"
#include "core/shared/utils/number_text.h"
#include "features/devices/presentation/widgets/chart_marks.h"
#include "l10n/app_localizations.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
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

// Calls `visit(from, low, high, to)` for each column of [first, last) of
// `list`: the samples [from, to) of it inside the run and, of those, the
// lowest and highest. A column the run cuts is read again for its part.
template <typename Visit>
void eachColumn(const Series& list, const Columns& columns, qsizetype first, qsizetype last, Visit visit) {
  if (first >= last) return;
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
    if (from != at->begin || to != end) {  // a column the run cuts
      low = high = from;
      for (qsizetype i = from + 1; i < to; ++i) {
        if (p[i].value < p[low].value) low = i;
        if (p[i].value > p[high].value) high = i;
      }
    }
    visit(from, low, high, to);
  }
}

// Of the samples [first, last) of `list`, those a line keeps: of each column
// its first, lowest, highest and last, in order, so every peak and trough
// stays and so does each bend at the ends of a gap.
std::vector<qsizetype> linePeaks(const Series& list, const Columns& columns, qsizetype first, qsizetype last) {
  std::vector<qsizetype> kept;
  eachColumn(list, columns, first, last, [&](qsizetype from, qsizetype low, qsizetype high, qsizetype to) {
    for (const qsizetype i : {from, std::min(low, high), std::max(low, high), to - 1})
      if (kept.empty() || kept.back() != i) kept.push_back(i);
  });
  return kept;
}

// Widens [lo, hi] to the values of the samples [first, last) of `list`.
void widen(const Series& list, const Columns& columns, qsizetype first, qsizetype last, double& lo, double& hi) {
  const TimeSeriesPoint* p = list->constData();
  eachColumn(list, columns, first, last, [&](qsizetype, qsizetype low, qsizetype high, qsizetype) {
    lo = std::min(lo, p[low].value);
    hi = std::max(hi, p[high].value);
  });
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

// A dot's or the line's reach past the sample it is drawn for, in pixels:
// the plot shows marks this far beyond its edges.
constexpr double kOverhang = 4;
// The width of a tile in pixels of the device.
constexpr qint64 kTileWidth = 256;

// The samples of `list` from `from` to `to` (times), with `extra` more on
// each side: one run.
std::pair<qsizetype, qsizetype> samplesWithin(const Series& list, double from, double to, qsizetype extra) {
  const TimeSeriesPoint* begin = list->constData();
  const TimeSeriesPoint* stop = begin + list->size();
  const TimeSeriesPoint* first =
      std::lower_bound(begin, stop, from, [](const TimeSeriesPoint& p, double t) { return p.time < t; });
  const TimeSeriesPoint* last =
      std::upper_bound(first, stop, to, [](double t, const TimeSeriesPoint& p) { return t < p.time; });
  return {std::max<qsizetype>(0, first - begin - extra), std::min<qsizetype>(list->size(), last - begin + extra)};
}

// The marks of both series drawn once into tiles of the plot cut on the
// epoch's grid of device pixels (a column of the line's columns each): a
// window dragged along meets the same tiles, so a frame copies the few it
// shows and draws only those coming into view, and a repaint draws none.
// The tiles are drawn again when the scale, the value axis, the size, the
// type or the lists change, or when the dots sieved around the window no
// longer reach the tiles shown.
struct Tiles {
  std::weak_ptr<const QList<TimeSeriesPoint>> temperature;
  std::weak_ptr<const QList<TimeSeriesPoint>> humidity;
  double step = 0;  // milliseconds per device pixel
  double perMs = 0;  // pixels per millisecond
  qreal ratio = 1;
  double plotHeight = 0;
  double lo = 0, hi = 0;
  QString chartType;
  struct SeriesDots {
    qsizetype from = 0, to = 0;  // the samples sieved
    std::vector<qsizetype> kept;
  };
  SeriesDots tempDots, humDots;
  std::map<qint64, QImage> images;

  bool fits(const TimeSeriesInput& input, double s, qreal r, double height, double l, double h) const {
    return step == s && ratio == r && plotHeight == height && lo == l && hi == h && chartType == input.chartType &&
           sameList(temperature, input.temperature) && sameList(humidity, input.humidity);
  }
  // The samples of `list` a tile draws dots for, and those its line runs through.
  std::pair<qsizetype, qsizetype> dotRun(const Series& list, qint64 tile) const {
    if (!list || list->isEmpty()) return {0, 0};
    const double margin = (kOverhang + 1) * ratio * step;
    return samplesWithin(list, double(tile * kTileWidth) * step - margin,
                         double((tile + 1) * kTileWidth) * step + margin, 0);
  }
  std::pair<qsizetype, qsizetype> lineRun(const Series& list, qint64 tile) const {
    const double margin = (kOverhang + 1) * ratio * step;
    return samplesWithin(list, double(tile * kTileWidth) * step - margin,
                         double((tile + 1) * kTileWidth) * step + margin, 1);
  }
};

Tiles& heldTiles() {
  static Tiles held;
  return held;
}

// Makes `dots` hold the sieve of `list` over the dots of tiles [k0, k1], and
// says whether it was sieved anew.
bool sieveFor(Tiles& tiles, Tiles::SeriesDots& dots, const Series& list, qint64 k0, qint64 k1) {
  if (!list || list->isEmpty()) return false;
  const qsizetype first = tiles.dotRun(list, k0).first;
  const qsizetype last = tiles.dotRun(list, k1).second;
  if (first >= last || (first >= dots.from && last <= dots.to)) return false;
  const Dots& sieved = dotsFor(list, tiles.perMs, tiles.lo, tiles.hi, kTop, tiles.plotHeight, first, last);
  dots.from = sieved.from;
  dots.to = sieved.to;
  dots.kept = sieved.kept;
  return true;
}

QImage drawTile(const Tiles& tiles, qint64 tile, const TimeSeriesInput& input) {
  const qreal ratio = tiles.ratio;
  const double height = tiles.plotHeight + 2 * kOverhang;
  QImage image(int(kTileWidth), int(std::ceil(height * ratio)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double valueSpan = std::max(tiles.hi - tiles.lo, 0.001);
  const double origin = double(tile * kTileWidth);
  const auto at = [&](const TimeSeriesPoint& p) {
    return QPointF((p.time / tiles.step - origin) / ratio,
                   kOverhang + tiles.plotHeight - (p.value - tiles.lo) / valueSpan * tiles.plotHeight);
  };
  const bool scatter = input.chartType == QLatin1String("scatter");
  const auto drawSeries = [&](const Series& list, const Tiles::SeriesDots& dots, const QColor& color) {
    if (!list || list->isEmpty()) return;
    const TimeSeriesPoint* p = list->constData();
    if (!scatter) {
      const auto [first, last] = tiles.lineRun(list, tile);
      QVector<QPointF> line;
      for (const qsizetype i : linePeaks(list, columnsFor(list, tiles.step), first, last)) line.append(at(p[i]));
      if (line.isEmpty()) return;
      if (input.chartType == QLatin1String("area")) {
        const double bottom = kOverhang + tiles.plotHeight;
        QPainterPath fill(line.first());
        for (qsizetype i = 1; i < line.size(); ++i) fill.lineTo(line[i]);
        fill.lineTo(line.last().x(), bottom);
        fill.lineTo(line.first().x(), bottom);
        fill.closeSubpath();
        QColor soft = color;
        soft.setAlphaF(0.15);
        painter.fillPath(fill, soft);
      }
      ChartMarks::strokeLine(painter, line, color, 2, 0);
    }
    const auto [first, last] = tiles.dotRun(list, tile);
    const ChartMarks::DotStamp& dot = ChartMarks::DotStamp::cached(color, scatter ? 2.5 : 2, ratio);
    const auto from = std::lower_bound(dots.kept.begin(), dots.kept.end(), first);
    const auto to = std::lower_bound(from, dots.kept.end(), last);
    for (auto i = from; i != to; ++i) dot.draw(painter, at(p[*i]));
  };
  drawSeries(input.temperature, tiles.tempDots, TimeSeriesChart::kTemperatureColor);
  drawSeries(input.humidity, tiles.humDots, TimeSeriesChart::kHumidityColor);
  return image;
}

// The tiles that cover the plot and its overhang, copied into place, and
// each series' last sample in the window marked even where the sieve left
// its dot out.
void drawMarks(QPainter& painter, const TimeSeriesInput& input,
               std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> temps,
               std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> hums, double step, double perMs, qreal ratio,
               double plotW, double plotH, double lo, double hi) {
  Tiles& tiles = heldTiles();
  if (!tiles.fits(input, step, ratio, plotH, lo, hi)) {
    tiles = Tiles();
    tiles.temperature = input.temperature;
    tiles.humidity = input.humidity;
    tiles.step = step;
    tiles.perMs = perMs;
    tiles.ratio = ratio;
    tiles.plotHeight = plotH;
    tiles.lo = lo;
    tiles.hi = hi;
    tiles.chartType = input.chartType;
  }
  // The device pixels shown, and where the epoch's pixel 0 falls among them:
  // a whole pixel, so the tiles are copied without resampling.
  const double left = std::floor((kLeft - kOverhang) * ratio);
  const double right = std::ceil((kLeft + plotW + kOverhang) * ratio);
  const double base = std::round(kLeft * ratio - input.windowStart / step);
  const qint64 k0 = qint64(std::floor((left - base) / double(kTileWidth)));
  const qint64 k1 = qint64(std::floor((right - 1 - base) / double(kTileWidth)));
  const bool sievedTemps = sieveFor(tiles, tiles.tempDots, input.temperature, k0, k1);
  const bool sievedHums = sieveFor(tiles, tiles.humDots, input.humidity, k0, k1);
  if (sievedTemps || sievedHums) tiles.images.clear();
  // Tiles more than a screen away go.
  const qint64 keep = k1 - k0 + 1;
  for (auto it = tiles.images.begin(); it != tiles.images.end();)
    it = it->first < k0 - keep || it->first > k1 + keep ? tiles.images.erase(it) : std::next(it);

  const double top = std::round((kTop - kOverhang) * ratio);
  for (qint64 k = k0; k <= k1; ++k) {
    auto held = tiles.images.find(k);
    if (held == tiles.images.end()) held = tiles.images.emplace(k, drawTile(tiles, k, input)).first;
    const QImage& image = held->second;
    const double x0 = base + double(k * kTileWidth);
    const double from = std::max(x0, left), to = std::min(x0 + double(kTileWidth), right);
    if (from >= to) continue;
    const QRectF source(from - x0, 0, to - from, image.height());
    painter.drawImage(QRectF(from / ratio, top / ratio, (to - from) / ratio, image.height() / ratio), image, source);
  }

  const double valueSpan = std::max(hi - lo, 0.001);
  const auto lastDot = [&](const Series& list, std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> run,
                           const Tiles::SeriesDots& dots, const QColor& color) {
    if (run.first == run.second) return;
    const qsizetype last = run.second - list->constData() - 1;
    if (std::binary_search(dots.kept.begin(), dots.kept.end(), last)) return;
    const QPointF at((base + run.second[-1].time / step) / ratio,
                     kTop + plotH - (run.second[-1].value - lo) / valueSpan * plotH);
    if (!std::isfinite(at.x()) || !std::isfinite(at.y())) return;
    const bool scatter = input.chartType == QLatin1String("scatter");
    ChartMarks::DotStamp::cached(color, scatter ? 2.5 : 2, ratio).draw(painter, at);
  };
  lastDot(input.temperature, temps, tiles.tempDots, TimeSeriesChart::kTemperatureColor);
  lastDot(input.humidity, hums, tiles.humDots, TimeSeriesChart::kHumidityColor);
}

}  // namespace

bool TimeSeriesInput::differsFrom(const TimeSeriesInput& other) const {
  return temperature != other.temperature || humidity != other.humidity || windowStart != other.windowStart ||
         windowEnd != other.windowEnd || chartType != other.chartType || localeName != other.localeName;
}

QStringList TimeSeriesChart::valueLabels(double lo, double hi, const QString& localeName) {
  QStringList labels;
  for (int i = 0; i <= 4; ++i) labels << NumberText::decimal(localeName, hi - (hi - lo) * i / 4, 1);
  return labels;
}

void TimeSeriesChart::paint(QPainter& painter, QSizeF size, const TimeSeriesInput& input) {
  const bool noTemperature = !input.temperature || input.temperature->isEmpty();
  const bool noHumidity = !input.humidity || input.humidity->isEmpty();
  if (noTemperature && noHumidity) return;
  const double W = size.width() > 0 && std::isfinite(size.width()) ? size.width() : 800;
  const double H = size.height() > 0 && std::isfinite(size.height()) ? size.height() : 300;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const double start = input.windowStart;
  const double end = input.windowEnd;
  const auto temps = visible(input.temperature, start, end);
  const auto hums = visible(input.humidity, start, end);
  if (temps.first == temps.second && hums.first == hums.second) return;
  const double span = std::max(end - start, 1.0);
  const double plotW = W - kLeft - kRight;
  const double plotH = H - kTop - kBottom;
  // A column is a pixel of the device wide.
  const double step = plotW > 0 ? span / (plotW * ratio) : span;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  const auto widenBy = [&](const Series& list, std::pair<const TimeSeriesPoint*, const TimeSeriesPoint*> run) {
    if (run.first == run.second) return;
    const TimeSeriesPoint* begin = list->constData();
    widen(list, columnsFor(list, step), run.first - begin, run.second - begin, lo, hi);
  };
  widenBy(input.temperature, temps);
  widenBy(input.humidity, hums);
  const auto x = [&](double t) { return kLeft + (t - start) / span * plotW; };

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setLayoutDirection(Qt::LeftToRight);
  QFont font = painter.font();
  HalvixTextScale::apply(font, 10);
  painter.setFont(font);
  const QFontMetricsF fm(font);
  const QStringList values = valueLabels(lo, hi, input.localeName);
  for (int i = 0; i <= 4; ++i) {
    const double yi = kTop + plotH * i / 4;
    painter.setPen(QPen(kGrid, 1));
    painter.drawLine(QPointF(kLeft, yi), QPointF(W - kRight, yi));
    painter.setPen(kLabel);
    const QString& label = values.at(i);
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

  if (plotW > 0 && plotH > 0) drawMarks(painter, input, temps, hums, step, plotW / span, ratio, plotW, plotH, lo, hi);
  painter.restore();
}

TimeSeriesChartView::TimeSeriesChartView(QWidget* parent) : LogChartView(parent) {}

// The tiles drawn for this chart's lists go with it.
TimeSeriesChartView::~TimeSeriesChartView() { heldTiles() = Tiles(); }

void TimeSeriesChartView::setInput(TimeSeriesInput input) {
  const bool repaint = input.differsFrom(m_input);
  m_input = std::move(input);
  if (repaint) update();
}

void TimeSeriesChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TimeSeriesInput input = m_input;
  if (input.localeName.isEmpty()) input.localeName = AppLocalizations::of(this).localeName();
  TimeSeriesChart::paint(p, size(), input);
}
