/*
 * Paints a glyph over a spacer that comes first in the layout, so content added through row()
 * starts beside it.
 */
#include "core/shared/widgets/glyph_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>

GlyphRow::GlyphRow(const QPixmap& glyph, int gap, Qt::Alignment vertical, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_vertical(vertical) {
  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(0, 0, 0, 0);
  // In layout units, not pixels: a 40 pixel glyph at ratio 2 takes 20.
  const QSize size = glyph.deviceIndependentSize().toSize();
  m_row->addSpacerItem(new QSpacerItem(size.width() + gap, size.height(), QSizePolicy::Fixed, QSizePolicy::Minimum));
}

void GlyphRow::paintEvent(QPaintEvent*) {
  const QRect room = m_row->contentsRect();
  const QSize size = m_glyph.deviceIndependentSize().toSize();
  // The layout mirrors the spacer in right-to-left, so the glyph moves along to the right edge.
  const int x = layoutDirection() == Qt::RightToLeft ? room.right() + 1 - size.width() : room.left();
  const int y = m_vertical & Qt::AlignTop ? room.top() : room.top() + (room.height() - size.height()) / 2;
  QPainter(this).drawPixmap(x, y, m_glyph);
}
