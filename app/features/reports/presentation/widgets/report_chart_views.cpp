/*
 * Paints the report charts. Each chart widget keeps its data, has ReportCharts build a Layout of
 * plain shapes for its size, and hands that to the one paint() function, so geometry and drawing
 * stay apart. The setters store new data and ask for a repaint, and the layout is computed when
 * painting or when asked for. The series chart alone holds on to its layout between paints, while
 * paint() thins long paths and merges crowded dots. UsagePie combines a painter and a legend that
 * show the same slices.
 */
#include "features/reports/presentation/widgets/report_chart_views.h"

#include "core/design_system/halvix_texts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QLineF>

#include <climits>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace ReportCharts {

namespace {

// A dot of `radius` whose centre lies `fx` and `fy` quarter pixels into its
// pixel, drawn once per colour, size and offset.
const QImage& chartDotStamp(const QColor& color, qreal radius, int fx, int fy) {
  // Looked up once per pixel column of a dense chart: a number for a key.
  static QHash<quint64, QImage> stamps;
  // Packs the key without overlap: the colour in the upper 32 bits, the radius in 1/64 pixel in
  // bits 4 to 31, then two bits each for fx and fy. A radius of 1.5 is stored as 96.
  const quint64 key = (quint64(color.rgba()) << 32) | (quint64(std::lround(radius * 64)) & 0xFFFFFFF) << 4 |
                      quint64(fx & 3) << 2 | quint64(fy & 3);
  auto it = stamps.find(key);
  if (it != stamps.end()) return *it;
  // Leaves room for the quarter-pixel shift and the soft edge. A radius of 2.5 gives a side of 9
  // and a centre of 4, so even when shifted by 0.75 the dot ends at 7.25.
  const int side = int(std::ceil(radius)) * 2 + 3;
  QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
  stamp.fill(Qt::transparent);
  QPainter p(&stamp);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const qreal c = std::ceil(radius) + 1;
  p.drawEllipse(QPointF(c + fx / 4.0, c + fy / 4.0), radius, radius);
  p.end();
  return *stamps.insert(key, stamp);
}

}  // namespace

// The drawing order is the stacking order: lines, boxes, sectors, path, dots and labels on top.
// The painter's pen, brush, font and antialiasing are left changed.
void paint(QPainter& painter, const Layout& layout, const QFont& font) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const Line& l : layout.lines) {
    painter.setPen(QPen(l.color, l.width));
    painter.drawLine(l.from, l.to);
  }
  painter.setPen(Qt::NoPen);
  for (const Box& b : layout.boxes) painter.fillRect(b.rect, b.color);
  for (const Sector& s : layout.sectors) {
    painter.setBrush(s.color);
    // Qt counts sixteenths of a degree counter-clockwise.
    const double startDeg = s.start * 180 / kPi;
    const double sweepDeg = s.sweep * 180 / kPi;
    // The signs are flipped because the layout's angles run clockwise. A start of -π/2 becomes
    // 1440, which is twelve o'clock, and a sweep of π/2 becomes -1440, a quarter turn clockwise.
    painter.drawPie(s.rect, int(std::lround(-startDeg * 16)), int(std::lround(-sweepDeg * 16)));
  }
  if (!layout.path.isEmpty()) {
    painter.setBrush(Qt::NoBrush);
    QPen pen(layout.pathColor, layout.pathWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Stroked segment by segment: one long polyline makes the stroker fill a
    // huge self-crossing outline. The round ends and joins are a disc of the
    // pen's width on every point, stamped: flat segments take the raster
    // engine's quick way, round caps its slowest.
    const QList<QPointF> line =
        layout.path.size() <= kDensePoints ? layout.path : thinnedPath(layout.path.constData(), layout.path.size());
    QList<QLineF> segments;
    segments.reserve(line.size());
    for (qsizetype i = 1; i < line.size(); ++i) segments.append(QLineF(line[i - 1], line[i]));
    painter.drawLines(segments);
    painter.setPen(Qt::NoPen);
    const qreal radius = layout.pathWidth / 2;
    std::array<const QImage*, 16> discs{};
    // Equals the centre used inside the stamp, so subtracting it puts the stamp's centre on the
    // point's pixel.
    const qreal reach = std::ceil(radius) + 1;
    for (const QPointF& at : line) {
      // A point that is not finite has no pixel, and converting it to int would be undefined.
      if (!std::isfinite(at.x()) || !std::isfinite(at.y())) continue;
      const qreal x = std::floor(at.x()), y = std::floor(at.y());
      // Picks the quarter of the pixel: 10.6 gives 2. The clamp is for rounding, as a tiny
      // negative coordinate has floor -1 and a fraction that rounds to 1.0, which would give 4.
      const int fx = std::clamp(int((at.x() - x) * 4), 0, 3), fy = std::clamp(int((at.y() - y) * 4), 0, 3);
      const QImage*& disc = discs[size_t(fy * 4 + fx)];
      if (!disc) disc = &chartDotStamp(layout.pathColor, radius, fx, fy);
      painter.drawImage(QPointF(x - reach, y - reach), *disc);
    }
  }
  if (!layout.dotsGathered && layout.dots.size() <= kDensePoints) {
    QRgb brush = 0;
    // Needed besides `brush` because 0 is itself a valid colour value, fully transparent black.
    bool hasBrush = false;
    for (const Dot& d : layout.dots) {
      if (!hasBrush || brush != d.color.rgba()) {
        painter.setBrush(d.color);
        brush = d.color.rgba();
        hasBrush = true;
      }
      painter.drawEllipse(d.centre, d.radius, d.radius);
    }
  } else {
    // Dense: the dots of one pixel column and colour, gathered by pixel. A
    // run of dots a pixel or less apart covers what a capsule of their
    // width covers, so it is drawn as its two end dots (stamps of one small
    // picture, placed to a quarter pixel) and the band between them.
    struct Gathered {
      QRgb rgba;
      QColor color;
      qreal radius;
      qreal x;
      std::vector<int> ys;
    };
    // Holds the current pixel column only, with one entry for each pair of colour and radius.
    std::vector<Gathered> columnDots;
    int column = INT_MIN;
    const auto flush = [&] {
      for (Gathered& g : columnDots) {
        // A layout's gathered column comes sorted, each row once.
        if (std::adjacent_find(g.ys.begin(), g.ys.end(), std::greater_equal<int>()) != g.ys.end()) {
          // Reached only when some row is not greater than the one before it, so sorted input
          // skips the sort.
          std::sort(g.ys.begin(), g.ys.end());
          g.ys.erase(std::unique(g.ys.begin(), g.ys.end()), g.ys.end());
        }
        const int fx = int(std::lround(g.x * 4)) & 3;
        const qreal left = std::floor(g.x) - std::ceil(g.radius) - 1;
        // The vertical offset is 0 because rows were rounded to whole pixels when they were
        // gathered.
        const QImage& stamp = chartDotStamp(g.color, g.radius, fx, 0);
        size_t i = 0;
        // Walks the runs of neighbouring rows. Rows 5, 6, 7 and 10 give a run from 5 to 7, drawn
        // as two stamps and a band, and then a single stamp at 10.
        while (i < g.ys.size()) {
          size_t j = i;
          while (j + 1 < g.ys.size() && g.ys[j + 1] - g.ys[j] <= 1) ++j;
          const int top = g.ys[i];
          const int bottom = g.ys[j];
          painter.drawImage(QPointF(left, top - std::ceil(g.radius) - 1), stamp);
          if (bottom != top) {
            const qreal cx = std::floor(g.x) + fx / 4.0;
            painter.fillRect(QRectF(cx - g.radius, top, 2 * g.radius, bottom - top), g.color);
            painter.drawImage(QPointF(left, bottom - std::ceil(g.radius) - 1), stamp);
          }
          i = j + 1;
        }
      }
      columnDots.clear();
    };
    for (const Dot& d : layout.dots) {
      const int cx = int(std::floor(d.centre.x()));
      // Merging works within a stretch of dots that share a column, so it relies on dots arriving
      // ordered by x. Dots out of order are still drawn, but in more and smaller groups.
      if (cx != column) {
        flush();
        column = cx;
      }
      const QRgb rgba = d.color.rgba();
      Gathered* g = nullptr;
      for (Gathered& c : columnDots)
        if (c.rgba == rgba && c.radius == d.radius) g = &c;
      if (!g) {
        columnDots.push_back({rgba, d.color, d.radius, d.centre.x(), {}});
        g = &columnDots.back();
      }
      g->ys.push_back(int(std::lround(d.centre.y())));
    }
    // The loop flushes only when the column changes, so the last column is still waiting here.
    flush();
  }
  painter.setFont(font);
  for (const Label& l : layout.labels) {
    painter.setPen(l.color);
    const QFontMetricsF metrics(font);
    // The half pixel of slack stops rounding from eliding a label that just fits its rectangle,
    // and the rectangle drawn into is a pixel wider for the same reason.
    const QString text = metrics.elidedText(l.text, Qt::ElideRight, l.rect.width() + 0.5);
    painter.drawText(l.rect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
}

// Fixes the label size in pixels whatever the widget's font size is. Without a widget it starts
// from the default font.
TextStyle pageStyle(const QWidget* widget) {
  QFont font = widget ? widget->font() : QFont();
  font.setPixelSize(int(kLabelSize));
  return {font, [](const QString& text) { return HalvixTexts::digits(text); }};
}

}  // namespace ReportCharts

UsageSeriesChart::UsageSeriesChart(QWidget* parent) : QWidget(parent) {}

// Shares the readings without copying them. The held layout must be dropped here, because layout()
// compares size, font and digits but neither the readings nor the line flag.
void UsageSeriesChart::setReadings(std::shared_ptr<const QList<EnergyLog>> readings, bool line) {
  m_readings = std::move(readings);
  m_line = line;
  m_held.reset();
  update();
}

ReportCharts::Layout UsageSeriesChart::layout() const {
  if (!m_readings) return {};
  const ReportCharts::TextStyle style = ReportCharts::pageStyle(this);
  // Formatting all ten digits shows which numerals are in use, so a switch of numerals makes the
  // held layout stale even when size and font stay the same.
  const QString digits = style.number(QStringLiteral("0123456789"));
  if (!m_held || m_held->size != QSizeF(size()) || m_held->font != style.font || m_held->digits != digits)
    m_held = Held{QSizeF(size()), style.font, digits, ReportCharts::series(*m_readings, m_line, QSizeF(size()), style)};
  return m_held->layout;
}

void UsageSeriesChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ReportCharts::paint(painter, layout(), ReportCharts::pageStyle(this).font);
}

UsageBarChart::UsageBarChart(QWidget* parent) : QWidget(parent) {}

void UsageBarChart::setItems(QList<BarItem> items) {
  m_items = std::move(items);
  update();
}

ReportCharts::Layout UsageBarChart::layout() const {
  return ReportCharts::bars(m_items, QSizeF(size()), ReportCharts::pageStyle(this));
}

void UsageBarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ReportCharts::paint(painter, layout(), ReportCharts::pageStyle(this).font);
}

UsagePiePainter::UsagePiePainter(QWidget* parent) : QWidget(parent) {}

void UsagePiePainter::setSlices(QList<PieSlice> slices) {
  m_slices = std::move(slices);
  update();
}

// The largest square that fits. A widget of 400 by 260 gives 260, and paintEvent() then shifts the
// drawing right by 70 to centre it.
QSizeF UsagePiePainter::pieSize() const {
  const qreal side = std::min(width(), height());
  return {side, side};
}

ReportCharts::Layout UsagePiePainter::layout() const { return ReportCharts::pie(m_slices, pieSize()); }

void UsagePiePainter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.translate((width() - pieSize().width()) / 2, (height() - pieSize().height()) / 2);
  ReportCharts::paint(painter, layout(), font());
}

namespace {

// The legend column: one line per slice, swatch first.
class UsagePieLegend final : public QWidget {
public:
  // Borrows both lists from its owner and reads them at each paint, so they must outlive it and a
  // change needs no more than update(). Text i belongs to slice i.
  UsagePieLegend(const QList<PieSlice>* slices, const QStringList* texts, QWidget* parent)
      : QWidget(parent), m_slices(slices), m_texts(texts) {
    setFixedWidth(ReportCharts::kPieLegendWidth);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF metrics(font());
    const qreal lineHeight = std::max<qreal>(18, metrics.height() + 6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = 0; i < m_slices->size(); ++i) {
      const qreal y = 8 + i * lineHeight;
      // Right to left mirrors the row: at a width of 150 the swatch starts at 140 and the text
      // takes 0 to 134, against 0 and 16 to 150 otherwise.
      const qreal swatchX = rtl ? width() - 10 : 0;
      painter.setPen(Qt::NoPen);
      painter.setBrush(ReportCharts::colorForKey(m_slices->at(i).key));
      painter.drawRoundedRect(QRectF(swatchX, y + (lineHeight - 10) / 2, 10, 10), 2, 2);
      painter.setPen(palette().color(QPalette::WindowText));
      const QRectF textRect(rtl ? 0 : 16, y, width() - 16, lineHeight);
      painter.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                       metrics.elidedText(m_texts->value(i), Qt::ElideRight, textRect.width()));
    }
  }

private:
  const QList<PieSlice>* m_slices;
  const QStringList* m_texts;
};

}  // namespace

// The pie takes all the stretch beside a legend of fixed width. The legend is given the addresses
// of this widget's own lists, so setSlices() must refill those same members.
UsagePie::UsagePie(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  m_pie = new UsagePiePainter;
  m_pie->setObjectName(QStringLiteral("reports-pie"));
  row->addWidget(m_pie, 1);
  m_legend = new UsagePieLegend(&m_slices, &m_texts, this);
  m_legend->setObjectName(QStringLiteral("reports-pie-legend"));
  row->addWidget(m_legend);
}

// The pie and the legend both use the list returned by pieSlices(), so their colours and order
// agree. `labelOf` is called only during this method and must not be empty if there are ordinary
// slices.
void UsagePie::setSlices(const QList<PieSlice>& slices, LabelOf labelOf, QString othersLabel) {
  m_slices = ReportCharts::pieSlices(slices);
  m_texts.clear();
  for (const PieSlice& s : m_slices) {
    // The collected slice has no socket behind its key, so its label comes from the caller and not
    // from `labelOf`.
    const QString label = s.key == PieSlice::othersKey ? othersLabel : labelOf(s.key);
    m_texts.append(label + QStringLiteral(" (") + HalvixTexts::digits(QString::number(s.value, 'f', 2)) +
                   QStringLiteral(")"));
  }
  m_pie->setSlices(m_slices);
  m_legend->update();
  // No slices: the component takes no room.
  setVisible(!m_slices.isEmpty());
}

QStringList UsagePie::legendTexts() const { return m_texts; }

// The two child widgets do all the drawing.
void UsagePie::paintEvent(QPaintEvent*) {}

ScatterOnOffChart::ScatterOnOffChart(QWidget* parent) : QWidget(parent) {}

// Only the pointers are stored, so the events must stay alive until the chart is destroyed or
// given others.
void ScatterOnOffChart::setEvents(QList<const SocketEvent*> events, QString onLabel, QString offLabel,
                                  QString gapLabel) {
  m_events = std::move(events);
  m_on = std::move(onLabel);
  m_off = std::move(offLabel);
  m_gap = std::move(gapLabel);
  update();
}

// Computed anew on each call, reading the events through the stored pointers, so a resize or a
// font change needs no extra handling.
ReportCharts::Layout ScatterOnOffChart::layout() const {
  return ReportCharts::onOff(m_events, QSizeF(size()), m_on, m_off, m_gap, ReportCharts::pageStyle(this));
}

void ScatterOnOffChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ReportCharts::paint(painter, layout(), ReportCharts::pageStyle(this).font);
}
