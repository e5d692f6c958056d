#include "demo_map_tiles.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A 3 × 5 pixel font for the labels: the demo backend has no fonts.
const char* demoGlyph(QChar c) {
  switch (c.unicode()) {
    case '0': return "111101101101111";
    case '1': return "010110010010111";
    case '2': return "111001111100111";
    case '3': return "111001111001111";
    case '4': return "101101111001001";
    case '5': return "111100111001111";
    case '6': return "111100111101111";
    case '7': return "111001001001001";
    case '8': return "111101111101111";
    case '9': return "111101111001111";
    case '.': return "000000000000010";
    case '-': return "000000111000000";
    case '/': return "001001010100100";
    case 'z': return "000111001010111";
    case 'N': return "101111111101101";
    case 'S': return "111100111001111";
    case 'E': return "111100111100111";
    case 'W': return "101101111111101";
    default: return "000000000000000";
  }
}

void demoDrawText(QImage& image, QPoint at, const QString& text, int scale, QColor colour) {
  QPainter p(&image);
  for (int i = 0; i < text.size(); ++i) {
    const char* glyph = demoGlyph(text.at(i));
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (glyph[row * 3 + col] == '1')
          p.fillRect(at.x() + (i * 4 + col) * scale, at.y() + row * scale, scale, scale, colour);
  }
}

double demoTileLatitude(int y, int z) {
  const double n = std::numbers::pi - 2.0 * std::numbers::pi * y / std::exp2(z);
  return 180.0 / std::numbers::pi * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
}

QByteArray demoTile(bool dark, int z, int x, int y, bool highDensity) {
  const int k = highDensity ? 2 : 1;
  QImage image(256 * k, 256 * k, QImage::Format_RGB32);
  const QColor ground = dark ? QColor(0x1f, 0x25, 0x2e) : QColor(0xee, 0xec, 0xe4);
  const QColor fine = dark ? QColor(0x2a, 0x32, 0x3d) : QColor(0xe0, 0xdd, 0xd2);
  const QColor edge = dark ? QColor(0x3c, 0x47, 0x57) : QColor(0xc4, 0xbf, 0xb0);
  const QColor ink = dark ? QColor(0x8d, 0x9b, 0xad) : QColor(0x6b, 0x66, 0x58);
  image.fill(ground);
  {
    QPainter p(&image);
    p.setPen(QPen(fine, k));
    for (int i = 32; i < 256; i += 32) {
      p.drawLine(i * k, 0, i * k, 256 * k);
      p.drawLine(0, i * k, 256 * k, i * k);
    }
    p.setPen(QPen(edge, 2 * k));
    p.drawLine(0, 0, 256 * k, 0);
    p.drawLine(0, 0, 0, 256 * k);
  }
  const double lon = x / std::exp2(z) * 360.0 - 180.0;
  const double lat = demoTileLatitude(y, z);
  const int decimals = std::clamp(z / 3, 1, 5);
  demoDrawText(image, QPoint(8 * k, 8 * k), QStringLiteral("z%1 %2/%3").arg(z).arg(x).arg(y), 2 * k, ink);
  demoDrawText(image, QPoint(8 * k, 22 * k),
               QString::number(std::abs(lat), 'f', decimals) + (lat >= 0 ? u'N' : u'S') + u' ' +
                   QString::number(std::abs(lon), 'f', decimals) + (lon >= 0 ? u'E' : u'W'),
               2 * k, ink);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace

QJsonObject addDemoMapTiles(FakeBackend& backend) {
  backend.on("GET", "/map-tiles/*", [](const RecordedRequest& r) {
    static const QRegularExpression form(
        QStringLiteral("^/map-tiles/(light|dark)/[a-d]/(\\d{1,2})/(\\d+)/(\\d+)(@2x)?\\.png$"));
    const auto m = form.match(r.path);
    if (!m.hasMatch()) return FakeReply::raw(404);
    const int z = m.captured(2).toInt();
    const int x = m.captured(3).toInt();
    const int y = m.captured(4).toInt();
    if (z > 22 || x >= (1 << z) || y >= (1 << z)) return FakeReply::raw(404);
    return FakeReply::raw(200, demoTile(m.captured(1) == u"dark", z, x, y, !m.captured(5).isEmpty()), "image/png")
        .withHeader("Cache-Control", "public, max-age=604800");
  });
  const QString base = backend.baseUrl().toString() + QStringLiteral("/map-tiles/");
  return {{"mapTileUrlLight", base + QStringLiteral("light/{s}/{z}/{x}/{y}{r}.png")},
          {"mapTileUrlDark", base + QStringLiteral("dark/{s}/{z}/{x}/{y}{r}.png")},
          {"mapTileAttribution", QStringLiteral("Demo tiles made by the demo backend")}};
}
