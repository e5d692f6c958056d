/*
 * Supplies the fonts, width measures and painting routines that the staff and tenant delegates
 * build their cards from. A delegate measures a text first, makes a box from the result, and
 * passes that box back for painting, so measuring and painting must use the same font. The
 * painting routines save and restore the painter, leaving the caller's pen, font and render hints
 * as they were.
 */
#include "features/support_console/presentation/widgets/support_team_paint.h"

#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace SupportTeamPaint {

QFont chipFont() { return HalvixPaint::font(HalvixFonts::inter(), 600, 12); }
QFont buttonFont() { return HalvixPaint::font(HalvixFonts::inter(), 600, 13); }
QFont titleFont() { return HalvixPaint::font(HalvixFonts::inter(), 700, 15); }
QFont bodyFont() { return HalvixPaint::font(HalvixFonts::inter(), 400, 13); }
QFont smallFont() { return HalvixPaint::font(HalvixFonts::inter(), 400, 12); }

// Adds 8 percent to the measured text and then fixed padding, rounding up before the padding. An
// advance of 50.5 becomes 54.54, then 55, and a chip 79 wide.
int chipWidth(const QString& text) { return int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(text) * 1.08)) + 24; }
int buttonWidth(const QString& text) { return int(std::ceil(QFontMetricsF(buttonFont()).horizontalAdvance(text) * 1.08)) + 28; }

void chip(QPainter* p, const QRect& box, const QString& text, HalvixTone tone, const HalvixColors& c) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 pixel outline, which is centred on the path, inside the box.
  const QPainterPath shape = HalvixPaint::roundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2.0);
  QColor content = c.text;
  if (tone == HalvixTone::neutral) {
    p->fillPath(shape, c.surfaceAlt);
    p->strokePath(shape, QPen(c.border, 1));
  } else {
    const QColor toned = halvixToneColor(c, tone);
    p->fillPath(shape, HalvixPaint::withAlpha(toned, 0.16));
    p->strokePath(shape, QPen(toned, 1));
    content = toned;
  }
  p->setFont(chipFont());
  p->setPen(content);
  const QFontMetrics fm(chipFont());
  // The text gets 8 pixels less on each side, and the elision width subtracts the same 16. A chip
  // narrowed by its caller therefore ends in an ellipsis.
  p->drawText(box.adjusted(8, 0, -8, 0), Qt::AlignCenter | HalvixPaint::ownTextDirection(text),
              fm.elidedText(text, Qt::ElideRight, box.width() - 16));
  p->restore();
}

void button(QPainter* p, const QRect& box, const QString& text, HalvixButtonVariant variant, const HalvixColors& c) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = HalvixPaint::roundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8);
  QColor content = c.text;
  switch (variant) {
    case HalvixButtonVariant::danger:
      p->fillPath(shape, c.alert);
      content = c.onPrimary;
      break;
    case HalvixButtonVariant::primary:
    // A gradient button is painted with the same flat fill as a primary one.
    case HalvixButtonVariant::gradient:
      p->fillPath(shape, c.primary);
      content = c.onPrimary;
      break;
    case HalvixButtonVariant::secondary:
      p->fillPath(shape, c.surfaceAlt);
      p->strokePath(shape, QPen(c.border, 1));
      break;
    // Ghost has neither fill nor outline; just its text is drawn.
    case HalvixButtonVariant::ghost: content = c.primary; break;
  }
  p->setFont(buttonFont());
  p->setPen(content);
  p->drawText(box, Qt::AlignCenter | HalvixPaint::ownTextDirection(text), text);
  p->restore();
}

void card(QPainter* p, const QRect& box, const HalvixColors& c) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = HalvixPaint::roundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12);
  p->fillPath(shape, c.surface);
  p->strokePath(shape, QPen(c.border, 1));
  p->restore();
}

}  // namespace SupportTeamPaint
