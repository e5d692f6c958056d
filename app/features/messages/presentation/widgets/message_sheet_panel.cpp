/*
 * Builds and paints the row used in the message sheets, a tool button that draws its own fill,
 * icon and label. The constructor fixes height and font, and sizeHint and paintEvent share the
 * same inset, icon width and gap, so a row at its preferred width shows its label uncut.
 */
#include "features/messages/presentation/widgets/message_sheet_panel.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

MessageSheetRow::MessageSheetRow(const QString& label, const QPixmap& icon, const QColor& ink, int height, int inset,
                                 int gap, const QFont& font, QWidget* parent)
    : QToolButton(parent), m_icon(icon), m_ink(ink), m_inset(inset), m_gap(gap) {
  setText(label);
  setAccessibleName(label);
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(height);
  setFont(font);
}

QSize MessageSheetRow::sizeHint() const {
  // Uses the icon's logical size, so a 44-pixel pixmap at ratio 2 counts as 22. With inset 0, gap
  // 16 and a label 100.3 wide the row asks for 22 + 16 + 101 = 139.
  const int w = 2 * m_inset + int(m_icon.deviceIndependentSize().width()) + m_gap +
                int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
  return QSize(w, height());
}

void MessageSheetRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown() || underMouse()) p.fillRect(rect(), HalvixPaint::withAlpha(hv(this).text, isDown() ? 0.1 : 0.05));
  const bool rtl = isRightToLeft();
  const QSizeF icon = m_icon.deviceIndependentSize();
  const qreal iconX = rtl ? width() - m_inset - icon.width() : m_inset;
  p.drawPixmap(QPointF(iconX, (height() - icon.height()) / 2), m_icon);
  // Never negative, even in a row narrower than its icon and margins.
  const qreal textW = std::max<qreal>(0, width() - 2 * m_inset - icon.width() - m_gap);
  const QRectF textBox(rtl ? m_inset : m_inset + icon.width() + m_gap, 0, textW, height());
  p.setFont(font());
  p.setPen(m_ink);
  // The side is already chosen from the layout direction; the absolute flag keeps Qt from
  // mirroring it a second time.
  QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
  option.setWrapMode(QTextOption::NoWrap);
  p.drawText(textBox, QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textW), option);
}
