/*
 * Paints libqrencode's grid of modules as whole-pixel squares, and separately draws a small sign
 * that encodes nothing.
 */
#include "core/shared/widgets/qr_code_image.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace QrCodeImage {

QImage render(const QString& payload, int size) {
  const QByteArray bytes = payload.toUtf8();
  if (bytes.isEmpty() || size <= 0) return {};
  // libqrencode allocates the symbol, so its own free function must release it. Version 0 lets the
  // library choose the smallest symbol that fits.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
      &QRcode_free);
  if (!code) return {};
  constexpr int quiet = 2;
  const int modules = code->width + 2 * quiet;
  // Whole pixels per module keep the edges sharp, and the rest widens the margin: 21 modules plus
  // 4 make 25, so a size of 256 gives a scale of 10, 250 pixels drawn and an offset of 3.
  const int scale = qMax(1, size / modules);
  const int drawn = modules * scale;
  const int offset = (size - drawn) / 2;
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        p.drawRect(offset + (x + quiet) * scale, offset + (y + quiet) * scale, scale, scale);
  return image;
}

QPixmap glyph(int size, const QColor& color, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal u = size / 12.0;
  // The pen straddles its path, so the outline is inset by half a unit and covers exactly 5 units
  // from x.
  const auto finder = [&](qreal x, qreal y) {
    p.setPen(QPen(color, u));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x + u / 2, y + u / 2, 4 * u, 4 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(x + 1.75 * u, y + 1.75 * u, 1.5 * u, 1.5 * u));
  };
  finder(u, u);
  finder(7 * u - u / 2 + u / 2, u);
  finder(u, 7 * u);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRect(QRectF(7.5 * u, 7.5 * u, 1.5 * u, 1.5 * u));
  p.drawRect(QRectF(9.5 * u, 9.5 * u, 1.5 * u, 1.5 * u));
  p.drawRect(QRectF(7.5 * u, 9.5 * u, 1.5 * u, 1.5 * u));
  return pm;
}

}  // namespace QrCodeImage
