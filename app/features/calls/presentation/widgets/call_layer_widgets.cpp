/*
 * Paints three small call widgets by hand: a label that cuts its text to the width it gets, a wide
 * button with icon and text, and a round icon button. Their setters store a value and ask for a
 * repaint, and for a new layout where the size depends on it. The paint methods then work
 * everything out from the current width, direction and button state, so no measured result is kept
 * that could go stale.
 */
#include "features/calls/presentation/widgets/call_layer_widgets.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// ---- the elided label

CallElidedLabel::CallElidedLabel(QWidget* parent) : QWidget(parent) {
  // Ignored makes the layout disregard the hinted width, so a long name takes the room that is
  // left and is cut, instead of pushing its neighbours or widening the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void CallElidedLabel::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

void CallElidedLabel::setTextStyle(qreal pixelSize, int weight, const QColor& color) {
  QFont f = font();
  // The size goes through the app's text scale before the weight is set, so the height in the
  // hints can differ from the `pixelSize` asked for.
  HalvixTextScale::apply(f, qRound(pixelSize));
  f.setWeight(QFont::Weight(weight));
  setFont(f);
  m_color = color;
  updateGeometry();
  update();
}

// Worked out from the width at the moment of the call; the full text stays in `m_text` and in the
// accessible name.
QString CallElidedLabel::shownText() const { return fontMetrics().elidedText(m_text, Qt::ElideRight, width()); }

QSize CallElidedLabel::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  return {fm.horizontalAdvance(m_text), fm.height()};
}

QSize CallElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void CallElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(m_color);
  p.setFont(font());
  // The text reads in its own direction; it starts at the page's start edge.
  const int flags = Qt::AlignVCenter | Qt::AlignAbsolute |
                    (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                    HalvixPaint::ownTextDirection(m_text);
  p.drawText(rect(), flags, shownText());
}

// ---- the card's action button

DesktopCallButton::DesktopCallButton(const QString& label, const QString& iconAsset, const QColor& fill, QWidget* parent)
    : QAbstractButton(parent), m_icon(iconAsset), m_fill(fill) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The buttons of a row share its width whatever their labels are; the paint method makes the
  // label fit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void DesktopCallButton::setFill(const QColor& fill) {
  m_fill = fill;
  update();
}

void DesktopCallButton::setIconAsset(const QString& asset) {
  m_icon = asset;
  update();
}

QSize DesktopCallButton::sizeHint() const { return {96, 40}; }

void DesktopCallButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = m_fill;
  if (isDown()) fill = fill.darker(115);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  if (hasFocus()) {
    QPainterPath ring;
    // A pen 2 px wide is centred on its path, so the inset of 1 keeps the whole ring inside the
    // widget. The radius drops from 12 to 11 to follow the corner.
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ring);
  }
  // The label at 14 px beside the icon; where the button is too narrow for
  // both, the label alone, then at 13 and 12 px, and only then cut short.
  constexpr int iconSize = 18, gap = 6, padding = 8;
  const int room = std::max(0, width() - 2 * padding);
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  // Measuring also leaves `f` at the size measured, and the code below relies on that: the loop
  // stops with the font at the first size that fits, or at 12 if none does.
  const auto advance = [&](int size) {
    f.setPixelSize(size);
    return QFontMetrics(f).horizontalAdvance(text());
  };
  // A button 96 wide has 80 px of room, so the icon, which needs 24 with its gap, stays only if
  // the label takes 56 or less at 14 px.
  const bool withIcon = advance(14) + iconSize + gap <= room;
  if (!withIcon)
    for (int size : {14, 13, 12})
      if (advance(size) <= room) break;
  p.setFont(f);
  const QFontMetrics fm(f);
  const int iconPart = withIcon ? iconSize + gap : 0;
  const QString label = fm.elidedText(text(), Qt::ElideRight, std::max(0, room - iconPart));
  const int contentWidth = iconPart + fm.horizontalAdvance(label);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Icon and label are centred as one block. With a 50 px label in a 96 px button the block is 74
  // wide and x is 11: the icon starts at 11 and the label at 35. Mirrored, the label starts at 11
  // and the icon at 67.
  const int x = (width() - contentWidth) / 2;
  if (withIcon) {
    const QRect iconBox(rtl ? width() - x - iconSize : x, (height() - iconSize) / 2, iconSize, iconSize);
    p.drawPixmap(iconBox, HalvixGlyphs::cachedSvg(m_icon, iconSize, Qt::white, devicePixelRatioF()));
  }
  const QRect textBox(rtl ? x : x + iconPart, 0, fm.horizontalAdvance(label) + 1, height());
  p.setPen(Qt::white);
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignHCenter | HalvixPaint::ownTextDirection(label), label);
}

// ---- the round button

CallRoundButton::CallRoundButton(const QString& label, const QString& iconAsset, int diameter, int iconSize,
                                 QWidget* parent)
    : QAbstractButton(parent), m_icon(iconAsset), m_diameter(diameter), m_iconSize(iconSize), m_hitRadius(diameter / 2) {
  setLabel(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
}

void CallRoundButton::setColors(const QColor& fill, const QColor& icon) {
  m_fill = fill;
  m_iconColor = icon;
  update();
}

// The text is not painted on this button, so the tooltip and the accessible name are what tells
// the user its purpose.
void CallRoundButton::setLabel(const QString& label) {
  setText(label);
  setToolTip(label);
  setAccessibleName(label);
}

void CallRoundButton::setIconAsset(const QString& asset) {
  m_icon = asset;
  update();
}

void CallRoundButton::setHitRadius(int radius) {
  m_hitRadius = radius;
  // The size was fixed in the constructor and does not follow sizeHint() by itself.
  setFixedSize(sizeHint());
}

QSize CallRoundButton::sizeHint() const {
  // The hit area may be larger than the drawn circle: a diameter of 44 with a radius of 30 gives a
  // 60 px square with the circle still 44 in its middle. A smaller radius does not shrink the
  // widget.
  const int side = std::max(m_diameter, 2 * m_hitRadius);
  return {side, side};
}

// Limits clicks to a circle, so the corners of the square do nothing. In a 44 px button with
// radius 22, the point (2, 2) is about 28 from the centre and misses.
bool CallRoundButton::hitButton(const QPoint& pos) const {
  const QPointF c = QRectF(rect()).center();
  return std::hypot(pos.x() - c.x(), pos.y() - c.y()) <= m_hitRadius;
}

void CallRoundButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Taken from a QRectF, because the centre of a QRect is rounded to whole pixels and would put
  // the circle half a pixel or more off in an even width.
  const QPointF c = QRectF(rect()).center();
  const QRectF circle(c.x() - m_diameter / 2.0, c.y() - m_diameter / 2.0, m_diameter, m_diameter);
  p.setPen(Qt::NoPen);
  p.setBrush(isDown() ? m_fill.darker(115) : m_fill);
  p.drawEllipse(circle);
  if (hasFocus()) {
    p.setPen(QPen(m_iconColor, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
  }
  const QRectF icon(c.x() - m_iconSize / 2.0, c.y() - m_iconSize / 2.0, m_iconSize, m_iconSize);
  p.drawPixmap(icon.toRect(), HalvixGlyphs::cachedSvg(m_icon, m_iconSize, m_iconColor, devicePixelRatioF()));
}
