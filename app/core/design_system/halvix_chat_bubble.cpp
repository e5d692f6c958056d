/*
 * Measures and paints one message bubble. layoutText is the core: without a painter it only
 * measures, with one it also draws, so the size hints, bubbleRect and paintEvent rest on the same
 * line breaking. A content widget replaces the text measurement with its own size, and
 * placeContent fits it into the padding. Changes of message, content or theme call updateGeometry,
 * so that the parent layout asks for the height again.
 */
#include "core/design_system/halvix_chat_bubble.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kBubbleLineHeight = 1.3;
constexpr qreal kBubbleFontSize = 16;
}  // namespace

HalvixChatBubble::HalvixChatBubble(const QString& message, bool outgoing, QWidget* parent)
    : QWidget(parent), m_message(message), m_outgoing(outgoing) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_NoSystemBackground);
  HalvixContext::onThemeChanged(this, [this] {
    updateGeometry();
    update();
  });
}

void HalvixChatBubble::setMessage(const QString& message) {
  m_message = message;
  updateGeometry();
  update();
}

QFont HalvixChatBubble::textFont() const {
  return HalvixScriptText::styleFor(m_message, HalvixPaint::font(HalvixFonts::inter(), 400, kBubbleFontSize));
}

Qt::LayoutDirection HalvixChatBubble::textDirection() const { return HalvixScriptText::directionFor(m_message); }

void HalvixChatBubble::setContent(QWidget* content) {
  if (content == m_content) return;
  // The old content is deleted at once, so callers must not use a pointer to it afterwards.
  delete m_content.data();
  m_content = content;
  if (content) {
    // Changing the parent hides a widget, hence the show after it.
    content->setParent(this);
    content->show();
  }
  updateGeometry();
  placeContent();
  update();
}

bool HalvixChatBubble::event(QEvent* event) {
  // The content's size follows what it shows.
  if (event->type() == QEvent::LayoutRequest && m_content) {
    // The bubble has no QLayout, so when a child's size hint changes the request arrives here and
    // the geometry must be redone by hand.
    updateGeometry();
    placeContent();
    update();
  }
  return QWidget::event(event);
}

void HalvixChatBubble::placeContent() {
  if (!m_content) return;
  const QRectF r = bubbleRect();
  m_content->setGeometry(QRectF(r.left() + kPadH, r.top() + kPadV, r.width() - 2 * kPadH, r.height() - 2 * kPadV)
                             .toAlignedRect());
}

// Returns the size the text or content takes within maxTextWidth. Only text is drawn, from origin,
// and only when a painter is given.
HalvixChatBubble::Laid HalvixChatBubble::layoutText(qreal maxTextWidth, QPainter* painter, QPointF origin) const {
  if (m_content) {
    // At least 1 pixel wide, even for content with an empty or invalid size hint.
    const qreal w = std::max<qreal>(1, std::min<qreal>(maxTextWidth, m_content->sizeHint().width()));
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(int(std::floor(w)))
                                                 : m_content->sizeHint().height();
    return Laid{QSizeF(std::floor(w), std::max(0, h))};
  }
  const QFont font = textFont();
  // 16 * 1.3 gives a line step of 20.8, kept to one decimal.
  const qreal lineHeight = std::round(kBubbleFontSize * kBubbleLineHeight * 10) / 10;
  const Qt::LayoutDirection dir = textDirection();
  QTextOption option;
  option.setTextDirection(dir);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  qreal widest = 0;
  qreal y = 0;
  int lines = 0;
  // Paragraphs are laid out one by one, as line breaks in a message mean them.
  const QStringList paragraphs = m_message.split(QLatin1Char('\n'));
  QList<std::pair<QTextLayout*, QList<qreal>>> laid;
  for (const QString& paragraph : paragraphs) {
    auto* layout = new QTextLayout(paragraph, font);
    layout->setTextOption(option);
    layout->beginLayout();
    QList<qreal> ys;
    for (;;) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(maxTextWidth);
      const qreal leading = (lineHeight - line.height()) / 2;
      line.setPosition(QPointF(0, y + leading));
      widest = std::max(widest, line.naturalTextWidth());
      y += lineHeight;
      ++lines;
    }
    layout->endLayout();
    laid.append({layout, ys});
  }
  if (lines == 0) y = lineHeight;
  // Rounded up so that the widest line still fits when the text is laid out again at this width.
  const qreal width = std::min(maxTextWidth, std::ceil(widest));
  if (painter) {
    for (auto& [layout, ys] : laid) {
      // Lines were laid out at the full width; shift them into the bubble's own width.
      const qreal shift = dir == Qt::RightToLeft ? -(maxTextWidth - width) : 0;
      // Right-aligned lines end at maxTextWidth. Laid out in 268 with a resulting width of 100,
      // they move left by 168 to end at 100.
      layout->draw(painter, origin + QPointF(shift, 0));
    }
  }
  // The layouts are owned by this function and must outlive the drawing above.
  for (auto& entry : laid) delete entry.first;
  return Laid{QSizeF(width, y)};
}

QRectF HalvixChatBubble::bubbleRect() const {
  // The width is capped at 300, which leaves 268 for text after the padding.
  const qreal available = std::min<qreal>(width(), kMaxWidth);
  const Laid laid = layoutText(std::max<qreal>(1, available - 2 * kPadH));
  const QSizeF size(laid.text.width() + 2 * kPadH, laid.text.height() + 2 * kPadV);
  // Own messages sit at the right edge whatever the layout direction.
  const qreal x = m_outgoing ? width() - size.width() : 0;
  // In a widget 400 wide, an outgoing text 100 wide makes a bubble of 132 starting at x 268; an
  // incoming one starts at 0.
  return QRectF(QPointF(x, kMargin), size);
}

std::array<qreal, 4> HalvixChatBubble::cornerRadii() const {
  const bool horizon = hv(this).design == HalvixDesign::horizon;
  const qreal r = horizon ? 22 : 16;
  const qreal t = horizon ? 8 : 4;
  // top-left, top-right, bottom-right, bottom-left
  return m_outgoing ? std::array<qreal, 4>{r, r, t, r} : std::array<qreal, 4>{r, r, r, t};
}

// Must derive the text width just as bubbleRect does, or the height would not match the painted
// lines. One line needs 20.8 + 22 + 8, rounded up to 51.
int HalvixChatBubble::heightForWidth(int w) const {
  const qreal available = std::min<qreal>(w, kMaxWidth);
  const Laid laid = layoutText(std::max<qreal>(1, available - 2 * kPadH));
  return int(std::ceil(laid.text.height() + 2 * kPadV + 2 * kMargin));
}

QSize HalvixChatBubble::sizeHint() const {
  const Laid laid = layoutText(kMaxWidth - 2 * kPadH);
  return QSize(int(std::ceil(laid.text.width() + 2 * kPadH)), int(std::ceil(laid.text.height() + 2 * kPadV + 2 * kMargin)));
}

// The height is the one for a 300-pixel width; a narrower bubble that wraps more gets its height
// from heightForWidth.
QSize HalvixChatBubble::minimumSizeHint() const { return QSize(2 * kPadH + 8, heightForWidth(kMaxWidth)); }

void HalvixChatBubble::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // An outgoing bubble moves with the right edge, so its content has to follow even when its size
  // stays the same.
  placeContent();
  update();
}

void HalvixChatBubble::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const QRectF r = bubbleRect();
  const auto radii = cornerRadii();
  const QPainterPath shape = HalvixPaint::roundedRect(r, radii[0], radii[1], radii[2], radii[3]);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool daylight = c.design == HalvixDesign::daylight;
  if (m_outgoing) {
    if (daylight)
      p.fillPath(shape, c.primary);
    else
      p.fillPath(shape, c.brandGradientDiag(r));
  } else {
    p.fillPath(shape, c.surfaceAlt);
    if (daylight) {
      const qreal bw = c.s().borderWidth;
      p.setPen(QPen(c.border, bw));
      // A stroke is centred on its path. Moving the path in by half the border width keeps the
      // line inside the fill, and the radii shrink by the same amount to stay concentric.
      p.drawPath(HalvixPaint::roundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radii[0] - bw / 2,
                                          radii[1] - bw / 2, radii[2] - bw / 2, radii[3] - bw / 2));
    }
  }
  // The content widget paints itself on top of the fill.
  if (m_content) return;
  p.setPen(m_outgoing ? c.onPrimary : c.text);
  // Passes the width already measured by bubbleRect, so the lines break where they did then.
  layoutText(r.width() - 2 * kPadH, &p, r.topLeft() + QPointF(kPadH, kPadV));
}
