/*
 * Paints map tiles on request: serve routes the paths, parse reads the coordinates from them, and
 * reply fills a PNG with the colour colourOf derives. A test can call colourOf with the same
 * coordinates and compare pixels.
 */
#include "support/fake_map_tiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRegularExpression>

namespace FakeMapTiles {

QString urlTemplate(const FakeBackend& backend) {
  return backend.baseUrl().toString() + QStringLiteral("/tiles/{s}/{z}/{x}/{y}{r}.png");
}

std::optional<Asked> parse(const QString& path) {
  // Anchored at both ends, so extra path parts or another extension do not match and serve answers
  // 404.
  static const QRegularExpression form(QStringLiteral("^/tiles/([^/]+)/(\\d+)/(\\d+)/(\\d+)(@2x)?\\.png$"));
  const auto match = form.match(path);
  if (!match.hasMatch()) return std::nullopt;
  return Asked{match.captured(1), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
               !match.captured(5).isEmpty()};
}

QColor colourOf(int z, int x, int y, bool highDensity) {
  // For coordinates of 0 and up, channels stay within 30 to 229. Tile z=1, x=2, y=3 gives (117,
  // 185, 106), and its high-density form the inverse, (138, 70, 149).
  const int r = (z * 53 + x * 97 + 40) % 200 + 30;
  const int g = (x * 31 + y * 71 + 80) % 200 + 30;
  const int b = (y * 113 + z * 17 + 120) % 200 + 30;
  return highDensity ? QColor(255 - r, 255 - g, 255 - b) : QColor(r, g, b);
}

FakeReply reply(const Asked& asked) {
  const int side = asked.highDensity ? 512 : 256;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colourOf(asked.z, asked.x, asked.y, asked.highDensity));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return FakeReply::raw(200, png, "image/png").withHeader("Cache-Control", "public, max-age=86400");
}

void serve(FakeBackend& backend) {
  backend.on("GET", "/tiles/*", [](const RecordedRequest& r) {
    const auto asked = parse(r.path);
    return asked ? reply(*asked) : FakeReply::raw(404);
  });
}

}  // namespace FakeMapTiles
