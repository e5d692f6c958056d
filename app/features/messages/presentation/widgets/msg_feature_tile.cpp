/*
 * Paints a settings row by hand from its options: the two icons take their places at the ends, and
 * the text gets what is left between them. The constructor decides from onTap whether the row acts
 * as a button or lets the mouse through, and paintEvent() checks the same callback before it shows
 * a press or focus. The options stay as they were given, so a theme change needs only a repaint.
 */
#include "features/messages/presentation/widgets/msg_feature_tile.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qreal kSide = 16, kIcon = 24, kGap = 16;

QFont titleFont() { return HalvixPaint::font(HalvixFonts::inter(), 500, 15); }
QFont subtitleFont() { return HalvixPaint::font(HalvixFonts::inter(), 400, 13); }

}  // namespace

MsgFeatureTile::MsgFeatureTile(MsgFeatureTileOptions options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setText(m_options.title);
  setAccessibleName(m_options.title);
  setAccessibleDescription(m_options.subtitle);
  if (m_options.onTap) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { m_options.onTap(); });
  } else {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

QSize MsgFeatureTile::sizeHint() const {
  // One line 56 high, two lines 72, as list rows are.
  return QSize(320, m_options.subtitle.isEmpty() ? 56 : 72);
}

// The narrowest row is 2 * 16 + 24 = 56 wide, the side margins and one icon; the text does not
// count, since it is elided to fit.
QSize MsgFeatureTile::minimumSizeHint() const { return QSize(int(2 * kSide + kIcon), sizeHint().height()); }

void MsgFeatureTile::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A press wins over focus: while the row is held down it shows the tint and no ring.
  if (m_options.onTap && isDown()) {
    QColor press = c.text;
    press.setAlphaF(0.10f);
    p.fillRect(rect(), press);
  } else if (m_options.onTap && hasFocus() && focusPolicy() != Qt::NoFocus) {
    QPen ring(c.primary, 2);
    p.setPen(ring);
    // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the whole ring inside
    // the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  const bool rtl = isRightToLeft();
  // Positions are worked out from the reading start and mirrored here. In a row 320 wide, an icon
  // at 16 lands at 320 - 16 - 24 = 280 right to left.
  auto place = [&](qreal x, qreal w) { return rtl ? width() - x - w : x; };
  const qreal dpr = devicePixelRatioF();
  qreal x = kSide;
  qreal end = width() - kSide;
  if (!m_options.leading.isNull()) {
    p.drawPixmap(QPointF(place(x, kIcon), (height() - kIcon) / 2),
                 HalvixGlyphs::tinted(m_options.leading, int(kIcon), c.accent, dpr));
    x += kIcon + kGap;
  }
  if (!m_options.trailing.isNull()) {
    end -= kIcon;
    p.drawPixmap(QPointF(place(end, kIcon), (height() - kIcon) / 2),
                 HalvixGlyphs::tinted(m_options.trailing, int(kIcon), c.textMuted, dpr));
    end -= kGap;
  }
  // With both icons in a row 320 wide, x is 56 and end is 264, which leaves 208 for the text. A
  // very narrow row gives 0, not a negative width.
  const qreal w = std::max<qreal>(0, end - x);
  const QFontMetricsF tm(titleFont()), sm(subtitleFont());
  const bool two = !m_options.subtitle.isEmpty();
  const qreal block = tm.height() + (two ? 2 + sm.height() : 0);
  qreal y = (height() - block) / 2;
  auto line = [&](const QString& text, const QFont& font, const QFontMetricsF& fm, const QColor& color) {
    // The text direction follows the text and the side follows the layout. Without AlignAbsolute,
    // a right-to-left title in a left-to-right row would jump to the other edge.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(HalvixScriptText::directionFor(text));
    option.setWrapMode(QTextOption::NoWrap);
    p.setFont(HalvixScriptText::styleFor(text, font));
    p.setPen(color);
    p.drawText(QRectF(place(x, w), y, w, fm.height()), fm.elidedText(text, Qt::ElideRight, w), option);
    // Moves y, which is captured by reference, so the next call draws below; the title must
    // therefore come before the subtitle.
    y += fm.height() + 2;
  };
  if (!m_options.title.isEmpty()) line(m_options.title, titleFont(), tm, c.text);
  if (two) line(m_options.subtitle, subtitleFont(), sm, c.textMuted);
}
