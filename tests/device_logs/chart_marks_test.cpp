// The log charts reduce long series to what their pixels can show: the
// reduced line must look like the full one, peaks, troughs and gaps
// included, and the dots left out must be the ones already covered.

#include "features/devices/presentation/widgets/chart_marks.h"
#include "features/devices/presentation/widgets/detector_log_chart.h"
#include "features/devices/presentation/widgets/time_series_chart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {

QImage blankImage(QSize size) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(Qt::white);
  return img;
}

// A jagged series with a peak, a trough and a gap, about 50 points a pixel.
QVector<QPointF> jagged() {
  QVector<QPointF> points;
  for (int i = 0; i < 20000; ++i) {
    const double x = 10 + i * 0.019;
    if (x > 150 && x < 230) continue;
    double y = 100 + 40 * std::sin(i / 300.0) + (i * 7919 % 13) - 6;
    if (i == 4321) y = 8;    // the one peak
    if (i == 15000) y = 192;  // the one trough
    points.append(QPointF(x, y));
  }
  return points;
}

TEST(ChartMarks, ReducedLineKeepsPeaksTroughsAndGapBends) {
  const QVector<QPointF> full = jagged();
  for (const qreal column : {1.0, 0.5}) {
    SCOPED_TRACE(column);
    const QVector<QPointF> reduced = ChartMarks::columnPeaks(full, column);
    EXPECT_LT(reduced.size(), full.size() / 5);
    EXPECT_EQ(reduced.first(), full.first());
    EXPECT_EQ(reduced.last(), full.last());
    // In order, and a column keeps exactly the span of heights it had.
    qsizetype at = 0;
    for (const QPointF& p : reduced) {
      while (at < full.size() && full[at] != p) ++at;
      ASSERT_LT(at, full.size()) << "a point not in the series, or out of order";
    }
    const auto span = [&](const QVector<QPointF>& points, double c) {
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (const QPointF& p : points)
        if (std::floor(p.x() / column) == c) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
      return std::pair(lo, hi);
    };
    for (double c = std::floor(10 / column); c * column < 400; ++c) ASSERT_EQ(span(reduced, c), span(full, c)) << c;
    // Across the gap the line runs from the last point before it to the first after it.
    const auto before = std::find_if(reduced.begin(), reduced.end(), [](QPointF p) { return p.x() > 150; }) - 1;
    EXPECT_LE(before->x(), 150);
    EXPECT_GE((before + 1)->x(), 230);
  }
  // Too few points to reduce, or no width: the points as they are.
  const QVector<QPointF> four{{0, 0}, {0.1, 5}, {0.2, 1}, {0.3, 4}};
  EXPECT_EQ(ChartMarks::columnPeaks(four, 1), four);
  EXPECT_EQ(ChartMarks::columnPeaks(full, 0), full);
}

TEST(ChartMarks, ReducedLineStrokesLikeTheFullOne) {
  const QVector<QPointF> full = jagged();
  const auto stroke = [](const QVector<QPointF>& points) {
    QImage img = blankImage({420, 220});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    ChartMarks::strokeLine(p, points, Qt::blue, 2);
    return img;
  };
  const QImage a = stroke(full);
  const QImage b = stroke(ChartMarks::columnPeaks(full, 1));
  // Inked: at least half covered. Edge pixels may come and go; nothing may
  // be inked more than a pixel away from ink in the other picture.
  const auto inked = [](const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qRed(img.pixel(x, y)) < 128;
  };
  const auto nearInk = [&](const QImage& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (inked(img, x + dx, y + dy)) return true;
    return false;
  };
  int ink = 0, astray = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      ink += inked(a, x, y);
      astray += (inked(a, x, y) && !nearInk(b, x, y)) + (inked(b, x, y) && !nearInk(a, x, y));
    }
  EXPECT_GT(ink, 5000);
  EXPECT_EQ(astray, 0);
  for (const double extreme : {8.0, 192.0}) {
    const QPointF at = *std::find_if(full.begin(), full.end(), [&](QPointF p) { return p.y() == extreme; });
    EXPECT_EQ(QColor(b.pixel(int(at.x()), int(extreme))), QColor(Qt::blue)) << extreme;
  }
}

TEST(ChartMarks, DotsLeftOutOnlyWhereCovered) {
  struct Case {
    const char* what;
    QVector<QPointF> centres;
    QVector<QPointF> kept;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"same pixel", {{10.1, 10.1}, {10.8, 10.9}, {30, 30}}, {{10.1, 10.1}, {30, 30}}},
      {"next pixel, either way", {{10.5, 10.5}, {11.5, 9.5}, {9.5, 11.5}, {30, 30}}, {{10.5, 10.5}, {30, 30}}},
      {"two pixels on", {{10.5, 10.5}, {12.5, 10.5}, {10.5, 12.5}}, {{10.5, 10.5}, {12.5, 10.5}, {10.5, 12.5}}},
      {"the last always shows", {{10.5, 10.5}, {10.6, 10.6}}, {{10.5, 10.5}, {10.6, 10.6}}},
      {"nowhere drawn", {{nan, 5}, {5, 5}, {5, nan}}, {{5, 5}}},
      {"one", {{3, 4}}, {{3, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChartMarks::visibleDots(c.centres), c.kept) << c.what;
}

// The charts themselves over a long series: the spike, the gap's straight
// line and the last sample all show.
TEST(ChartMarks, LongChartsShowPeakGapAndLastSample) {
  QList<TimeSeriesPoint> series;
  QList<DetectorLogPoint> samples;
  for (int i = 0; i < 60000; ++i) {
    if (i >= 20000 && i < 40000) continue;  // the gap: the middle third
    const double value = i == 10000 ? 100 : i == 50000 ? 0 : 50 + (i % 7);
    series.append({double(i), value});
    samples.append({double(i), value, i == 59999});
  }
  const QSize size(658, 300);
  const double plotW = 658 - 42 - 16;
  const auto x = [&](double t) { return int(42 + t / 59999 * plotW); };
  TimeSeriesInput input{std::make_shared<const QList<TimeSeriesPoint>>(series), nullptr, 0, 59999, "line"};
  DetectorChartInput detector{std::make_shared<const QList<DetectorLogPoint>>(samples), 0, 59999, "line",
                              QColor(Qt::blue), QColor(Qt::red), 0};
  for (const bool detectorChart : {false, true}) {
    SCOPED_TRACE(detectorChart);
    QImage img = blankImage(size);
    QPainter p(&img);
    if (detectorChart)
      DetectorLogChart::paint(p, size, detector);
    else
      TimeSeriesChart::paint(p, size, input);
    p.end();
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("device_logs"));
    dir.mkpath(".");
    img.save(dir.filePath(detectorChart ? "detector_chart_long.png" : "temperature_chart_long.png"));
    const QColor line = detectorChart ? QColor(Qt::blue) : TimeSeriesChart::kTemperatureColor;
    EXPECT_EQ(QColor(img.pixel(x(10000), 16)), line) << "the peak on the top edge";
    EXPECT_EQ(QColor(img.pixel(x(50000), 300 - 28)), line) << "the trough on the bottom edge";
    // Across the gap a straight line between its two ends, at mid-height of them.
    const double mid = 16 + (300 - 44) * (1 - (50 + (19999 % 7) + 50 + (40000 % 7)) / 2.0 / 100);
    EXPECT_EQ(QColor(img.pixel(x(28000), int(std::round(mid)))), line);
    EXPECT_EQ(QColor(img.pixel(x(28000), int(mid) - 20)), QColor(Qt::white)) << "nothing else in the gap";
    const QColor last = detectorChart ? QColor(Qt::red) : line;
    EXPECT_EQ(QColor(img.pixel(658 - 16, 16 + int((300 - 44) * (1 - (50 + 59999 % 7) / 100.0)))), last);
  }
}

}  // namespace

// Dragged a fraction of a pixel at a time over a long series, the chart
// keeps its one-sample spike and trough in every frame, and each frame
// inks what the same window drawn from scratch inks: the columns and dots
// it carries from frame to frame are those of the window it shows.
TEST(ChartMarks, ADraggedChartKeepsItsSpikeAndDrawsWhatAFreshOneDraws) {
  QList<TimeSeriesPoint> series;
  for (int i = 0; i < 100000; ++i) {
    double value = 50 + 10 * std::sin(i / 500.0) + (i % 7);
    if (i == 61234) value = 120;
    if (i == 38765) value = -20;
    series.append({1000.0 * i, value});
  }
  const auto dragged = std::make_shared<const QList<TimeSeriesPoint>>(series);
  const QSize size(658, 300);
  const double plotW = 658 - 42 - 16;
  const double span = 60'000'000;  // 100 samples a pixel
  const auto draw = [&](const TimeSeriesInput& input) {
    QImage img = blankImage(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    TimeSeriesChart::paint(p, size, input);
    return img;
  };
  const auto inked = [](const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qBlue(img.pixel(x, y)) > qRed(img.pixel(x, y)) + 60;
  };
  for (int frame = 0; frame < 8; ++frame) {
    SCOPED_TRACE(frame);
    const double start = 10'000'000 + frame * 37'000.0;  // about a third of a pixel each
    const QImage shown = draw({dragged, nullptr, start, start + span, "line"});
    const auto x = [&](double t) { return int(42 + (t - start) / span * plotW); };
    EXPECT_EQ(QColor(shown.pixel(x(61'234'000), 16)), TimeSeriesChart::kTemperatureColor) << "the spike";
    EXPECT_EQ(QColor(shown.pixel(x(38'765'000), 300 - 28)), TimeSeriesChart::kTemperatureColor) << "the trough";
    // The same samples in a list of their own share nothing worked out before.
    const QImage fresh = draw({std::make_shared<const QList<TimeSeriesPoint>>(series), nullptr, start, start + span, "line"});
    int astray = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int px = 0; px < size.width(); ++px) {
        if (inked(shown, px, y) == inked(fresh, px, y)) continue;
        const QImage& other = inked(shown, px, y) ? fresh : shown;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = inked(other, px + dx, y + dy);
        astray += !near;
      }
    EXPECT_EQ(astray, 0);
  }
}

// The marks are drawn in tiles on a grid fixed in time. The same samples
// and window moved a few device pixels along that grid must draw the same
// plot, wherever the tiles' edges now fall: nothing cut, lost or drawn
// twice where two tiles meet, for each kind of chart and pixel ratio.
TEST(ChartMarks, TilesMeetWithoutASeam) {
  const QSize size(658, 300);
  const double plotW = 658 - 42 - 16;
  for (const char* type : {"line", "area", "scatter"})
    for (const qreal ratio : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(type) + " at " + std::to_string(ratio));
      const double step = 1000 / ratio;  // ms a device pixel
      const double start = 9'000'000;
      const auto draw = [&](double shift) {
        QList<TimeSeriesPoint> series;
        for (int i = 0; i < 27000; ++i) {
          double value = 50 + 10 * std::sin(i / 400.0) + (i % 7);
          if (i == 13000) value = 120;
          if (i == 17000) value = -20;
          series.append({start - 100'000 + 30.0 * i + shift, value});
        }
        QImage img(size * ratio, QImage::Format_ARGB32);
        img.setDevicePixelRatio(ratio);
        img.fill(Qt::white);
        QPainter p(&img);
        TimeSeriesChart::paint(p, size,
                               {std::make_shared<const QList<TimeSeriesPoint>>(std::move(series)), nullptr,
                                start + shift, start + shift + plotW * 1000, type});
        return img;
      };
      const QImage a = draw(0);
      // 37 pixels on: the dots are sieved on a grid of whole ones.
      const QImage b = draw(37 * ratio * step);
      const auto near = [](QRgb x, QRgb y) {
        return std::abs(qRed(x) - qRed(y)) < 40 && std::abs(qGreen(x) - qGreen(y)) < 40 &&
               std::abs(qBlue(x) - qBlue(y)) < 40;
      };
      int ink = 0, astray = 0;
      for (int y = int(12 * ratio); y < int(260 * ratio); ++y)
        for (int x = int(38 * ratio); x < int(646 * ratio); ++x) {
          ink += !near(a.pixel(x, y), qRgb(255, 255, 255));
          if (near(a.pixel(x, y), b.pixel(x, y))) continue;
          bool matched = false;
          for (int dy = -1; dy <= 1 && !matched; ++dy)
            for (int dx = -1; dx <= 1 && !matched; ++dx)
              matched = x + dx < b.width() && y + dy < b.height() && near(a.pixel(x, y), b.pixel(x + dx, y + dy));
          astray += !matched;
        }
      EXPECT_GT(ink, 10000);
      EXPECT_EQ(astray, 0);
    }
}
