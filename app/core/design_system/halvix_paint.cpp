#include "core/design_system/halvix_paint.h"

#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_text_scale.h"

#include <QCache>
#include <QLabel>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Box sizes of three passes that together approximate a Gaussian of sigma.
std::array<int, 3> boxesForGauss(qreal sigma) {
  const double ideal = std::sqrt((12 * sigma * sigma / 3) + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - 3 * wl * wl - 4 * 3 * wl - 3 * 3) / (-4.0 * wl - 4);
  const int m = int(std::round(mIdeal));
  std::array<int, 3> sizes{};
  for (int i = 0; i < 3; ++i) sizes[i] = i < m ? wl : wu;
  return sizes;
}

// One horizontal box pass with radius r over premultiplied ARGB rows.
void boxBlurRows(const quint32* src, quint32* dst, int w, int h, int r) {
  if (r <= 0) {
    std::copy(src, src + size_t(w) * h, dst);
    return;
  }
  const quint32 div = quint32(2 * r + 1);
  const quint32 half = div / 2;
  // Each channel's sum is under 256 × div, so below a div of 4096 a
  // multiply by the rounded-up reciprocal and a shift give the quotient
  // exactly, at a fraction of a division's cost.
  const bool exact = div < 4096;
  const quint64 inverse = ((quint64(1) << 32) + div - 1) / div;
  auto quotient = [=](quint32 n) { return exact ? quint32((quint64(n) * inverse) >> 32) : n / div; };
  for (int y = 0; y < h; ++y) {
    const quint32* row = src + size_t(y) * w;
    quint32* out = dst + size_t(y) * w;
    quint32 a = 0, red = 0, green = 0, blue = 0;
    for (int x = -r; x <= r; ++x) {
      const quint32 px = row[std::clamp(x, 0, w - 1)];
      a += px >> 24;
      red += (px >> 16) & 0xFF;
      green += (px >> 8) & 0xFF;
      blue += px & 0xFF;
    }
    for (int x = 0; x < w; ++x) {
      // Rounded, not truncated: six passes of truncation lose a tenth of a shadow.
      out[x] = (quotient(a + half) << 24) | (quotient(red + half) << 16) | (quotient(green + half) << 8) | quotient(blue + half);
      const quint32 in = row[std::min(x + r + 1, w - 1)];
      const quint32 gone = row[std::max(x - r, 0)];
      a += (in >> 24) - (gone >> 24);
      red += ((in >> 16) & 0xFF) - ((gone >> 16) & 0xFF);
      green += ((in >> 8) & 0xFF) - ((gone >> 8) & 0xFF);
      blue += (in & 0xFF) - (gone & 0xFF);
    }
  }
}

void transposeImage(const quint32* src, quint32* dst, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dst[size_t(x) * h + y] = src[size_t(y) * w + x];
}

// The shadow with column `atX` of `core` repeated `cutX` more times and row
// `atY` `cutY` more times.
QImage widenedShadow(const QImage& core, int atX, int cutX, int atY, int cutY) {
  QImage out(core.size() + QSize(cutX, cutY), QImage::Format_ARGB32_Premultiplied);
  const int w = core.width();
  for (int y = 0; y < out.height(); ++y) {
    const int from = y <= atY ? y : y <= atY + cutY ? atY : y - cutY;
    const auto* src = reinterpret_cast<const quint32*>(core.constScanLine(from));
    auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
    std::copy(src, src + atX + 1, dst);
    std::fill(dst + atX + 1, dst + atX + 1 + cutX, src[atX]);
    std::copy(src + atX + 1, src + w, dst + atX + 1 + cutX);
  }
  return out;
}

// A shadow as kept: its blurred core, whose column `atX` stands for `cutX`
// more of the same and row `atY` for `cutY` more. Drawn unscaled at whole
// pixels, the core is laid out in nine parts with that column and row
// stretched, so a large panel's shadow takes no more memory than a small
// one's; under another transform it is widened into one picture first.
struct KeptShadow {
  QImage core;
  int atX = 0, cutX = 0, atY = 0, cutY = 0;
  QImage widened;  // made for a transformed painter only

  void draw(QPainter& painter, const QPointF& at) {
    if (!cutX && !cutY) {
      painter.drawImage(at, core);
      return;
    }
    const QTransform& device = painter.deviceTransform();
    const QPointF origin = device.map(at);
    const bool whole = core.devicePixelRatio() == 1.0 && device.type() <= QTransform::TxTranslate &&
                       origin.x() == std::round(origin.x()) && origin.y() == std::round(origin.y());
    if (!whole) {
      if (widened.isNull()) {
        widened = widenedShadow(core, atX, cutX, atY, cutY);
        widened.setDevicePixelRatio(core.devicePixelRatio());
      }
      painter.drawImage(at, widened);
      return;
    }
    // The core's first part runs up to the repeated column (row), which is
    // stretched over its own and the cut ones, then the rest follows.
    struct Part {
      int from, size, at, length;
    };
    const auto parts = [](int repeated, int cut, int total) {
      return std::array<Part, 3>{Part{0, repeated, 0, repeated}, Part{repeated, 1, repeated, cut + 1},
                                 Part{repeated + 1, total - repeated - 1, repeated + 1 + cut, total - repeated - 1}};
    };
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Part& r : parts(atY, cutY, core.height())) {
      if (r.size <= 0) continue;
      for (const Part& c : parts(atX, cutX, core.width())) {
        if (c.size <= 0) continue;
        painter.drawImage(QRectF(at.x() + c.at, at.y() + r.at, c.length, r.length), core,
                          QRectF(c.from, r.from, c.size, r.size));
      }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  }
};

QCache<QString, KeptShadow>& shadowCache() {
  static QCache<QString, KeptShadow> cache(48 * 1024 * 1024);  // bytes
  return cache;
}

// Every channel of a premultiplied image times alpha / 255: the picture as
// if drawn in a colour of that alpha.
void scaleAlpha(QImage& image, int alpha) {
  if (alpha >= 255) return;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const quint32 px = line[x];
      auto channel = [alpha](quint32 v) { return (v * quint32(alpha) + 127) / 255; };
      line[x] = channel(px >> 24) << 24 | channel((px >> 16) & 0xff) << 16 | channel((px >> 8) & 0xff) << 8 | channel(px & 0xff);
    }
  }
}
}  // namespace

QMarginsF HalvixPaint::shadowExtent(const HalvixShadows& shadows) {
  QMarginsF m;
  for (const auto& s : shadows) {
    const qreal reach = std::ceil(sigmaForRadius(s.blurRadius) * 3) + s.spreadRadius;
    m.setLeft(std::max(m.left(), reach - s.offset.x()));
    m.setRight(std::max(m.right(), reach + s.offset.x()));
    m.setTop(std::max(m.top(), reach - s.offset.y()));
    m.setBottom(std::max(m.bottom(), reach + s.offset.y()));
  }
  return m;
}

void HalvixPaint::blur(QImage& image, qreal sigma) {
  if (sigma <= 0.01 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width();
  const int h = image.height();
  std::vector<quint32> a(size_t(w) * h), b(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
    std::copy(line, line + w, a.begin() + size_t(y) * w);
  }
  const auto boxes = boxesForGauss(sigma);
  for (int box : boxes) {  // horizontal passes
    boxBlurRows(a.data(), b.data(), w, h, (box - 1) / 2);
    std::swap(a, b);
  }
  transposeImage(a.data(), b.data(), w, h);
  std::swap(a, b);
  for (int box : boxes) {  // vertical passes on the transposed image
    boxBlurRows(a.data(), b.data(), h, w, (box - 1) / 2);
    std::swap(a, b);
  }
  transposeImage(a.data(), b.data(), h, w);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    std::copy(b.begin() + size_t(y) * w, b.begin() + size_t(y + 1) * w, line);
  }
}

QPainterPath HalvixPaint::roundedRect(const QRectF& rect, qreal radius) {
  return roundedRect(rect, radius, radius, radius, radius);
}

void HalvixPaint::fillFramed(QPainter& painter, const QRectF& box, qreal radius, const QBrush& fill,
                             const QColor& frame, qreal width) {
  painter.fillPath(roundedRect(box, radius), fill);
  if (width <= 0) return;
  const qreal half = width / 2;
  QPainterPath band = roundedRect(box.adjusted(-half, -half, half, half), radius + half);
  band.addPath(roundedRect(box.adjusted(half, half, -half, -half), std::max<qreal>(radius - half, 0)));
  band.setFillRule(Qt::OddEvenFill);
  painter.fillPath(band, frame);
}

QPainterPath HalvixPaint::roundedRect(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl) {
  // Radii are scaled down together when they do not fit (a 999 radius is a pill).
  const qreal scale = std::min({1.0, r.width() / std::max(tl + tr, 1e-9), r.width() / std::max(bl + br, 1e-9),
                                r.height() / std::max(tl + bl, 1e-9), r.height() / std::max(tr + br, 1e-9)});
  tl *= scale;
  tr *= scale;
  br *= scale;
  bl *= scale;
  QPainterPath p;
  p.moveTo(r.left() + tl, r.top());
  p.lineTo(r.right() - tr, r.top());
  if (tr > 0) p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  p.lineTo(r.right(), r.bottom() - br);
  if (br > 0) p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  p.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  p.lineTo(r.left(), r.top() + tl);
  if (tl > 0) p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  p.closeSubpath();
  return p;
}

void HalvixPaint::drawShadows(QPainter& painter, const QRectF& rect, qreal radius, const HalvixShadows& shadows) {
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  for (const auto& s : shadows) {
    if (s.color.alpha() == 0) continue;
    const QRectF shape = rect.adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
    const qreal sigma = sigmaForRadius(s.blurRadius);
    const qreal pad = std::ceil(sigma * 3);
    const QSize px = (shape.size() + QSizeF(2 * pad, 2 * pad)).toSize() * dpr;
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(px.width())
                            .arg(px.height())
                            .arg(radius)
                            .arg(sigma)
                            .arg(s.color.rgba())
                            .arg(dpr);
    KeptShadow* cached = shadowCache().object(key);
    if (!cached) {
      // Away from the corners every column of the blurred shape is the same,
      // and so is every row: the shadow is blurred with all but one of those
      // cut out, and they are put back after.
      const qreal fitted = radius * std::min({1.0, shape.width() / std::max(2 * radius, 1e-9),
                                              shape.height() / std::max(2 * radius, 1e-9)});
      int reach = 0;
      for (int box : boxesForGauss(sigma * dpr)) reach += (box - 1) / 2;
      // The first column (and row) past a corner's reach, and how many after it are the same.
      const int first = int(std::ceil((pad + fitted) * dpr)) + reach + 1;
      const auto sameAfterFirst = [&](qreal length) {
        return std::max(0, int(std::floor((pad + length - fitted) * dpr)) - reach - 1 - first);
      };
      const int cutX = sameAfterFirst(shape.width());
      const int cutY = sameAfterFirst(shape.height());
      QImage core(px - QSize(cutX, cutY), QImage::Format_ARGB32_Premultiplied);
      core.fill(Qt::transparent);
      {
        QPainter p(&core);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        // An opaque fill stays on this thread where a translucent one of
        // this size would be spread over Qt's painting threads: the shape
        // is filled opaque and takes the colour's alpha after the blur.
        QColor opaque = s.color;
        opaque.setAlpha(255);
        p.fillPath(roundedRect(QRectF(pad, pad, shape.width() - cutX / dpr, shape.height() - cutY / dpr), radius), opaque);
      }
      blur(core, sigma * dpr);
      scaleAlpha(core, s.color.alpha());
      // Kept as a copy: an image once painted keeps its paint engine for as long as it lives.
      core = core.copy();
      core.setDevicePixelRatio(dpr);
      auto* kept = new KeptShadow;
      if (dpr == 1.0) {
        *kept = {std::move(core), first, cutX, first, cutY, QImage()};
      } else {
        // Parts of a scaled picture do not meet on whole pixels: widened once.
        kept->core = cutX || cutY ? widenedShadow(core, first, cutX, first, cutY) : core;
        kept->core.setDevicePixelRatio(dpr);
      }
      shadowCache().insert(key, kept, int(std::min<qint64>(kept->core.sizeInBytes(), INT_MAX)));
      cached = shadowCache().object(key);
      if (!cached) continue;
    }
    cached->draw(painter, shape.topLeft() + s.offset - QPointF(pad, pad));
  }
}

int HalvixPaint::shadowCacheSize() { return shadowCache().count(); }

QPixmap HalvixPaint::cachedPicture(const QString& key, QSize size, qreal dpr,
                                   const std::function<void(QPainter&)>& draw) {
  const QString full = QStringLiteral("halvix-picture:%1:%2x%3:%4").arg(key).arg(size.width()).arg(size.height()).arg(dpr);
  QPixmap px;
  if (QPixmapCache::find(full, &px)) return px;
  px = QPixmap((QSizeF(size) * dpr).toSize().expandedTo(QSize(1, 1)));
  px.setDevicePixelRatio(dpr);
  px.fill(Qt::transparent);
  {
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
  }
  QPixmapCache::insert(full, px);
  return px;
}

void HalvixPaint::inBands(QPainter& painter, const QRect& area, const std::function<void()>& draw) {
  // Fewer than 96 rows of spans stay on the painting thread.
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const int band = std::max(1, int(80 / dpr));
  const bool clipped = painter.hasClipping();
  const QRegion before = painter.clipRegion();
  for (int y = area.top(); y <= area.bottom(); y += band) {
    const QRect part(area.left(), y, area.width(), std::min(band, area.bottom() + 1 - y));
    if (clipped) painter.setClipRegion(before.intersected(part));
    else painter.setClipRect(part);
    draw();
  }
  if (clipped) painter.setClipRegion(before);
  else painter.setClipping(false);
}

QFont HalvixPaint::font(const QString& family, int weight, qreal pixelSize, qreal letterSpacing) {
  HalvixFonts::ensureFamily(family);
  QFont f(family);
  HalvixTextScale::apply(f, pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

void HalvixPaint::styleLabel(QLabel* label, const QFont& font, const QColor& color) {
  // Runs on every step of a theme transition: touch only what changed, as a
  // new font means a new layout.
  if (label->textFormat() != Qt::PlainText) label->setTextFormat(Qt::PlainText);
  if (label->font() != font) label->setFont(font);
  if (label->palette().color(QPalette::WindowText) != color || label->palette().color(QPalette::Text) != color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
  }
}
