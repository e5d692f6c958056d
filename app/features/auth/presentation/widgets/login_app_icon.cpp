#include "features/auth/presentation/widgets/login_app_icon.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kInset = 16;
constexpr int kSquare = LoginAppIcon::kTile - 2 * kInset;
// Qt's raster engine splits a gradient fill of more than about 96 spans over
// its painting threads, which a start would spin up for this one picture.
// Bands of fewer rows (a filled rectangle is one span a row) stay on this thread.
constexpr int kBandRows = 64;

// A white rounded square `logicalSide` logical pixels wide, drawn in device
// pixels.
QImage whiteRoundedSquare(qreal logicalSide, qreal radius, qreal dpr) {
  const int side = static_cast<int>(std::lround(logicalSide * dpr));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.scale(dpr, dpr);
  p.drawRoundedRect(QRectF(0, 0, logicalSide, logicalSide), radius, radius);
  return image;
}

// The gradient square in device pixels: its rounded outline drawn in a plain
// colour (plain fills never leave this thread), then the gradient laid into
// that coverage band by band.
QImage gradientSquare(const HalvixColors& c, qreal dpr) {
  QImage square = whiteRoundedSquare(kSquare, 14, dpr);
  const int side = square.width();
  QPainter p(&square);
  // The tile's diagonal gradient, seen from the square's corner.
  const qreal far = (LoginAppIcon::kTile - kInset) * dpr;
  QLinearGradient g(-kInset * dpr, -kInset * dpr, far, far);
  g.setColorAt(0, c.brandStart);
  g.setColorAt(0.5, c.brandMid);
  g.setColorAt(1, c.brandEnd);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  for (int y = 0; y < side; y += kBandRows) p.fillRect(QRect(0, y, side, std::min(kBandRows, side - y)), g);
  return square;
}
}  // namespace

QPixmap LoginAppIcon::pixmap(const HalvixColors& c, qreal dpr) {
  // Drawn in device pixels, so that the square is laid in unscaled (a
  // scaled image would be filled span by span again).
  QImage icon = whiteRoundedSquare(kTile, 22, dpr);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  const int inset = static_cast<int>(std::lround(kInset * dpr));
  p.drawImage(QPoint(inset, inset), gradientSquare(c, dpr));
  p.scale(dpr, dpr);
  QFont f = HalvixContext::textTheme().headlineSmall.font();
  f.setWeight(QFont::Bold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(kInset, kInset, kSquare, kSquare), Qt::AlignCenter, QStringLiteral("H"));
  p.end();
  icon.setDevicePixelRatio(dpr);
  return QPixmap::fromImage(icon);
}
