// The demo backend's map tiles as the map asks for them: a made-up land
// that meets itself across tile edges and between zoom levels, with land,
// water and roads to see, light and dark, at both pixel densities.

#include "support/demo_backend_process.h"
#include "support/test_world.h"

#include "core/config/build_settings.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <cmath>

namespace {

class DemoTilesTest : public TestWorld {
protected:
  QImage tile(const QString& style, int z, int x, int y, bool highDensity = false) {
    QString url = BuildSettings::instance().string(style == u"dark" ? "mapTileUrlDark" : "mapTileUrlLight");
    url.replace("{s}", "a").replace("{z}", QString::number(z)).replace("{x}", QString::number(x));
    url.replace("{y}", QString::number(y)).replace("{r}", highDensity ? "@2x" : "");
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(url)));
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    reply->deleteLater();
    return QImage::fromData(reply->readAll(), "PNG").convertToFormat(QImage::Format_RGB32);
  }
  static int difference(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  }
  QNetworkAccessManager net;
};

TEST_F(DemoTilesTest, TheLandMeetsItselfAndShowsWaterParksAndRoads) {
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  DemoBackend demo;
  ASSERT_TRUE(demo.start());
  // Around the demo's home, as the location page opens on it.
  const int z = 13, x = 4319, y = 2880;
  const QImage here = tile("light", z, x, y);
  ASSERT_EQ(here.size(), QSize(256, 256));
  EXPECT_EQ(tile("light", z, x, y, true).size(), QSize(512, 512));

  // Neighbours meet: the column and row along each shared edge read alike.
  const QImage right = tile("light", z, x + 1, y);
  const QImage below = tile("light", z, x, y + 1);
  int rough = 0;
  for (int i = 0; i < 256; ++i) {
    if (difference(here.pixel(255, i), right.pixel(0, i)) > 60) ++rough;
    if (difference(here.pixel(i, 255), below.pixel(i, 0)) > 60) ++rough;
  }
  EXPECT_LT(rough, 16) << "of 512 pixel pairs along the edges";

  // A zoom shows the same places: a quarter of this tile, one level closer,
  // is mostly what this tile shows there.
  const QImage closer = tile("light", z + 1, 2 * x, 2 * y).scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int same = 0;
  for (int py = 0; py < 128; ++py)
    for (int px = 0; px < 128; ++px) same += difference(here.pixel(px, py), closer.pixel(px, py)) < 60;
  EXPECT_GT(same, 128 * 128 * 7 / 10);

  // Around the home, farther out: land, water, parks and white roads, not one flat colour.
  QSet<QRgb> colours;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const QImage t = tile("light", z - 2, x / 4 + dx, y / 4 + dy);
      for (int py = 0; py < 256; py += 2)
        for (int px = 0; px < 256; px += 2) colours.insert(t.pixel(px, py));
    }
  for (const QRgb expected : {qRgb(0xf1, 0xee, 0xe6), qRgb(0xaa, 0xd3, 0xdf), qRgb(0xc8, 0xe6, 0xb4), qRgb(0xff, 0xff, 0xff)})
    EXPECT_TRUE(colours.contains(expected)) << qPrintable(QColor(expected).name());

  // The dark style is another picture of the same land.
  const QImage dark = tile("dark", z, x, y);
  ASSERT_EQ(dark.size(), here.size());
  EXPECT_LT(qGray(dark.pixel(128, 128)), qGray(here.pixel(128, 128)));
}

}  // namespace
