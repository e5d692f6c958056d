/*
 * Paints a reply's quoted message as a rounded box with a reply icon and sender label above one
 * line of quoted text. shownText supplies that line to the painting, the size hint and the
 * accessible name, so the three agree. The own-message flag picks the colours, and setOwnInk can
 * replace the ink they are mixed from. The widget's height includes an unpainted gap below the
 * box.
 */
#include "features/messages/presentation/widgets/group_reply_quote.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qreal kPadX = 10, kPadY = 6, kLineGap = 2, kIcon = 14, kIconGap = 6, kRadius = 10;

QFont labelFont() { return HalvixPaint::font(HalvixFonts::inter(), 600, 12); }
QFont quoteFont() { return HalvixPaint::font(HalvixFonts::inter(), 400, 12); }

}  // namespace

GroupReplyQuote::GroupReplyQuote(QString senderLabel, QString text, bool mine, std::function<void()> onTap,
                                 QWidget* parent)
    : QAbstractButton(parent), m_sender(std::move(senderLabel)), m_text(std::move(text)), m_mine(mine) {
  setObjectName(QStringLiteral("group-inline-reply"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // An empty std::function throws when called, so a quote without a handler gets no connection.
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
  setAccessibleName(m_sender + QStringLiteral(": ") + shownText());
}

// Trimming first makes a text of only spaces or line breaks count as blank. The replacement text
// is looked up on each call and so follows the language. Line breaks inside the text become
// spaces, since it is painted without wrapping.
QString GroupReplyQuote::shownText() const {
  QString trimmed = m_text.trimmed();
  if (trimmed.isEmpty()) return AppLocalizations::of(this).text(tx::msgRepliedMessage);
  return trimmed.replace(u'\n', u' ');  // one line
}

QSize GroupReplyQuote::sizeHint() const {
  const qreal h = kPadY + QFontMetricsF(labelFont()).height() + kLineGap + QFontMetricsF(quoteFont()).height() + kPadY;
  const qreal w = 2 * kPadX + kIcon + kIconGap +
                  std::max(QFontMetricsF(labelFont()).horizontalAdvance(m_sender),
                           QFontMetricsF(quoteFont()).horizontalAdvance(shownText()));
  // The width asked for stops at 280, so a long quote does not widen its bubble without limit;
  // paintEvent elides what does not fit.
  return QSize(int(std::ceil(std::min<qreal>(w, 280))), int(std::ceil(h)) + kGapBelow);
}

// The narrowest width holds the padding, the icon and its gap, 20 + 14 + 6 = 40, with no room for
// the label.
QSize GroupReplyQuote::minimumSizeHint() const { return QSize(int(2 * kPadX + kIcon + kIconGap), sizeHint().height()); }

void GroupReplyQuote::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    // The replacement text for a blank quote may have changed with the language, so the accessible
    // name is built again.
    setAccessibleName(m_sender + QStringLiteral(": ") + shownText());
    update();
  }
}

void GroupReplyQuote::setOwnInk(std::optional<QColor> ink) {
  // An unchanged ink returns early and costs no repaint.
  if (ink == m_ownInk) return;
  m_ownInk = std::move(ink);
  update();
}

void GroupReplyQuote::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const QColor own = m_ownInk.value_or(c.onPrimary);
  const QColor own70 = HalvixPaint::withAlpha(own, 0.7);
  const QColor labelColor = m_mine ? own70 : c.accent;
  const QColor textColor = m_mine ? own70 : c.textMuted;
  QColor border = labelColor;
  // Scales the label colour's own alpha: 0.7 gives 0.28, and an opaque label gives 0.4.
  border.setAlphaF(border.alphaF() * 0.4f);

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the middle of the 1-pixel border on pixel centres, which keeps it
  // sharp. The gap below stays outside the box.
  const QRectF box = QRectF(0, 0, width(), height() - kGapBelow).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, kRadius, kRadius);
  p.fillPath(path, m_mine ? HalvixPaint::withAlpha(own, 0.12) : c.surface);
  p.setPen(QPen(border, 1));
  p.drawPath(path);

  const bool rtl = isRightToLeft();
  const qreal inner = std::max<qreal>(0, width() - 2 * kPadX);
  // Positions are worked out left to right and mirrored here: in a widget 200 wide the icon at 10
  // moves to 200 - 10 - 14 = 176.
  auto place = [&](qreal x, qreal w) { return rtl ? width() - x - w : x; };
  const QFontMetricsF lm(labelFont()), qm(quoteFont());
  const qreal labelY = kPadY;
  // Centres the icon on the label line, whichever of the two is taller.
  const qreal iconY = labelY + (lm.height() - kIcon) / 2;
  p.drawPixmap(QPointF(place(kPadX, kIcon), iconY),
               HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/reply.svg"), int(kIcon), labelColor,
                                       devicePixelRatioF()));
  const qreal labelX = kPadX + kIcon + kIconGap;
  const qreal labelW = std::max<qreal>(0, inner - kIcon - kIconGap);
  // Each line reads in its own script's direction, placed at the page's leading edge.
  auto drawLine = [&](const QRectF& r, const QString& text, const QFontMetricsF& fm) {
    // AlignAbsolute stops Qt from swapping left and right when the text's direction is
    // right-to-left.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(HalvixScriptText::directionFor(text));
    option.setWrapMode(QTextOption::NoWrap);
    // The metrics must belong to the font set on the painter, or the text would be cut at the
    // wrong place. Each caller below sets the font just before.
    p.drawText(r, fm.elidedText(text, Qt::ElideRight, r.width()), option);
  };
  p.setFont(labelFont());
  p.setPen(labelColor);
  drawLine(QRectF(place(labelX, labelW), labelY, labelW, lm.height()), m_sender, lm);
  p.setFont(quoteFont());
  p.setPen(textColor);
  // The quote starts under the label at the padding, not after the icon, so it has the full inner
  // width.
  const qreal quoteY = labelY + lm.height() + kLineGap;
  drawLine(QRectF(place(kPadX, inner), quoteY, inner, qm.height()), shownText(), qm);
}
