#include "features/local_ai/use_cases/object_detection/mask_tint.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace localai {

QByteArray tintMask(const QByteArray& maskPng) {
  QImage mask;
  if (!mask.loadFromData(maskPng, "PNG") || mask.isNull()) return maskPng;
  if (mask.format() != QImage::Format_Grayscale8) mask = mask.convertToFormat(QImage::Format_RGB32);
  // Two colours, so a palette image: a quarter of the bytes to write.
  QImage tinted(mask.size(), QImage::Format_Indexed8);
  tinted.setColorTable({qRgba(0, 0, 0, 0), qRgba(239, 93, 168, 150)});
  const uchar pink = 1;
  const bool grey = mask.format() == QImage::Format_Grayscale8;
  for (int y = 0; y < mask.height(); ++y) {
    uchar* out = tinted.scanLine(y);
    if (grey) {
      const uchar* in = mask.constScanLine(y);
      for (int x = 0; x < mask.width(); ++x) out[x] = in[x] > 127 ? pink : 0;
    } else {
      const auto* in = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      for (int x = 0; x < mask.width(); ++x) {
        const double luminance = 0.299 * qRed(in[x]) + 0.587 * qGreen(in[x]) + 0.114 * qBlue(in[x]);
        out[x] = luminance > 127 ? pink : 0;
      }
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // Stored, not compressed: the overlay never leaves this computer and is
  // decoded once, at once; compressing it would take longer than the tint.
  writer.setQuality(100);
  if (!writer.write(tinted)) return maskPng;
  return png;
}

}  // namespace localai
