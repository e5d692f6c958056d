/*
 * Lays out and paints short centred texts. `lines` breaks a text, `lineStep` gives the distance
 * between lines, and `centredRunsHeight` and `centredRuns` both build on these two, so the
 * measured and the painted height agree. The finished picture, shadow included, is kept in
 * `QPixmapCache` and reused while its key matches.
 */
#include "core/shared/widgets/call_text.h"

#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmapCache>
#include <QTextLayout>

#include <cmath>

namespace CallText {

// The family is made available before a font is built from it. The Persian style starts from the
// Inter font, which already carries weight, size and spacing.
QFont font(const QString& text, int weight, qreal pixelSize, qreal letterSpacing) {
  HalvixFonts::ensureFamily(HalvixFonts::inter());
  QFont f = HalvixPaint::font(HalvixFonts::inter(), weight, pixelSize, letterSpacing);
  if (HalvixScriptText::usesPersianScript(text)) {
    HalvixFonts::ensureFamily(HalvixFonts::persian());
    f = HalvixScriptText::styleFor(text, f);
  }
  return f;
}

QStringList lines(const QString& text, const QFont& font, int width, int maxLines) {
  QStringList out;
  // An empty list tells the callers below to skip the run together with its gap.
  if (text.isEmpty() || width <= 0 || maxLines < 1) return out;
  const QFontMetricsF metrics(font);
  QTextLayout layout(text, font);
  QTextOption option;
  // Breaks between words where possible, inside a word when it alone is wider than the line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (out.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // Must come before the line's length is read: the width decides how much text the line takes.
    line.setLineWidth(width);
    const QString piece = text.mid(line.textStart(), line.textLength());
    if (out.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
      // Elides everything from this line's start, not just the piece that fitted, so the ellipsis
      // falls where the width runs out. `simplified` turns line breaks in the rest into spaces.
      out << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    out << piece.trimmed();
  }
  layout.endLayout();
  return out;
}

namespace {

qreal lineStep(const Run& run) {
  const QFontMetricsF metrics(run.font);
  // `lineHeight` is a factor of the pixel size: 20 pixels at 1.4 give a step of 28.
  return run.lineHeight > 0 ? QFontInfo(run.font).pixelSize() * run.lineHeight : metrics.height();
}

}  // namespace

// Two lines with a step of 28 and a gap of 8 take 64. Gaps and skipped runs must be counted as in
// the painting loop of `centredRuns`, or text is cut off.
int centredRunsHeight(const QList<Run>& runs, int width) {
  qreal h = 0;
  for (const Run& run : runs) {
    const QStringList shown = lines(run.text, run.font, width, run.maxLines);
    if (shown.isEmpty()) continue;
    h += run.gapAbove + lineStep(run) * shown.size();
  }
  return int(std::ceil(h));
}

QPixmap centredRuns(const QList<Run>& runs, int width, qreal dpr, qreal shadowOpacity, qreal shadowBlur) {
  QString key = QStringLiteral("call-text:%1:%2:%3:%4").arg(width).arg(dpr).arg(shadowOpacity).arg(shadowBlur);
  for (const Run& run : runs)
    key += QStringLiteral("|%1|%2|%3|%4|%5").arg(run.text, run.font.toString(), run.color.name(QColor::HexArgb))
               .arg(run.maxLines)
               .arg(run.gapAbove);
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;

  // At least 1, since an image of zero height is null and cannot be painted on.
  const int height = std::max(1, centredRunsHeight(runs, width));
  // Sized in device pixels; with the ratio set, painting uses logical ones. A width of 200 at
  // ratio 2 is 400 pixels.
  QImage text(QSize(width, height) * dpr, QImage::Format_ARGB32_Premultiplied);
  text.setDevicePixelRatio(dpr);
  text.fill(Qt::transparent);
  {
    QPainter p(&text);
    p.setRenderHint(QPainter::TextAntialiasing);
    qreal y = 0;
    for (const Run& run : runs) {
      const QStringList shown = lines(run.text, run.font, width, run.maxLines);
      if (shown.isEmpty()) continue;
      y += run.gapAbove;
      const qreal step = lineStep(run);
      p.setFont(run.font);
      p.setPen(run.color);
      for (const QString& line : shown) {
        p.drawText(QRectF(0, y, width, step), Qt::AlignCenter | HalvixPaint::ownTextDirection(line), line);
        y += step;
      }
    }
  }
  // Room for the blur on each side: the picture is wider and higher than the text by twice this,
  // which callers must allow for when placing it.
  const int pad = int(std::ceil(shadowBlur));
  QPixmap out(QSize(width + 2 * pad, height + 2 * pad) * dpr);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  if (shadowOpacity > 0) {
    QImage shadow(out.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(dpr);
    shadow.fill(Qt::transparent);
    {
      QPainter s(&shadow);
      s.drawImage(QPointF(pad, pad), text);
      // Keeps the text's coverage and replaces its colour, turning the copy into a black
      // silhouette at the shadow's opacity.
      s.setCompositionMode(QPainter::CompositionMode_SourceIn);
      s.fillRect(QRectF(0, 0, width + 2 * pad, height + 2 * pad), QColor(0, 0, 0, int(255 * shadowOpacity)));
    }
    // The blur works on device pixels, hence the factor. The block above has ended its painter by
    // now, so the image is free to change.
    HalvixPaint::blur(shadow, HalvixPaint::sigmaForRadius(shadowBlur) * dpr);
    p.drawImage(QPointF(0, 0), shadow);
  }
  p.drawImage(QPointF(pad, pad), text);
  // Ends painting before the pixmap is shared with the cache.
  p.end();
  QPixmapCache::insert(key, out);
  return out;
}

}  // namespace CallText
