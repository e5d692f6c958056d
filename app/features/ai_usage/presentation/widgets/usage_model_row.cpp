/*
 * Measures its three texts once, when the row is built, and afterwards only places and paints them
 * beside a picture shared between rows. The measured boxes fix the row's height and feed both size
 * hints. The name is the one text that gives way: it is cut to the width left over, and the cut
 * text is kept until a resize, a direction change or another width calls for a new one. Positions
 * are worked out left to right and mirrored as they are used.
 */
#include "features/ai_usage/presentation/widgets/usage_model_row.h"

#include "core/design_system/halvix_script_text.h"
#include "core/design_system/halvix_text_label.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

// The look must not be null: its fonts are read here, its colours and picture at each paint. The
// boxes are not measured again later, so other texts or fonts need a new row.
UsageModelRow::UsageModelRow(std::shared_ptr<const UsageModelRowLook> look, QString name, QString line, QString sum,
                             QWidget* parent)
    : QWidget(parent), m_look(std::move(look)), m_name(std::move(name)), m_line(std::move(line)), m_sum(std::move(sum)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(m_name);
  setAccessibleDescription(m_line + QStringLiteral(", ") + m_sum);
  m_nameBox = boxOf(m_name, m_look->nameFont);
  m_lineBox = boxOf(m_line, m_look->lineFont);
  m_sumBox = boxOf(m_sum, m_look->sumFont);
  m_height = std::max({kMark, m_nameBox.height() + kLineGap + m_lineBox.height(), m_sumBox.height()});
}

// The room is rounded up: at 14 pixels a right-to-left text gets ceil(2.8) = 3 pixels on each
// side, so height() grows by 6.
UsageModelRow::Box UsageModelRow::boxOf(const QString& text, const QFont& font) {
  // As the page's labels keep it: a fifth of the pixel size above and below.
  const int room = HalvixScriptText::usesRtlScript(text) ? int(std::ceil(QFontInfo(font).pixelSize() * 0.2)) : 0;
  return Box{HalvixLabelSize::textBox(text, font), room};
}

QSize UsageModelRow::sizeHint() const {
  const int texts = std::max(m_nameBox.size.width(), m_lineBox.size.width());
  return {kMark + kGap + texts + kGap + m_sumBox.size.width(), m_height};
}

// Leaves the name out of the width, so a layout may squeeze the row until the name is elided while
// the token line and the sum still fit.
QSize UsageModelRow::minimumSizeHint() const {
  return {kMark + kGap + m_lineBox.size.width() + kGap + m_sumBox.size.width(), m_height};
}

void UsageModelRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_nameWidth = -1;
}

void UsageModelRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    m_nameWidth = -1;
    update();
  }
}

void UsageModelRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Qt::LayoutDirection direction = layoutDirection();
  const auto place = [&](const QRect& r) { return QStyle::visualRect(direction, rect(), r); };
  // The side is already chosen from the direction here; AlignAbsolute keeps Qt from mirroring it a
  // second time.
  const Qt::Alignment start = Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  p.drawPixmap(place(QRect(0, (height() - kMark) / 2, kMark, kMark)), m_look->mark);

  const int left = kMark + kGap;
  const int textWidth = std::max(0, width() - left - kGap - m_sumBox.size.width());
  const int top = (height() - (m_nameBox.height() + kLineGap + m_lineBox.height())) / 2;
  // The width is never below 0, so a cached -1 always differs from it and forces a new cut.
  if (m_nameWidth != textWidth) {
    m_nameWidth = textWidth;
    m_nameText = HalvixLabelSize::elidedLine(m_name, m_look->nameFont, textWidth);
  }
  p.setFont(m_look->nameFont);
  p.setPen(m_look->nameColor);
  const QRect name = place(QRect(left, top + m_nameBox.room, textWidth, m_nameBox.size.height()));
  // QRect::right() is left + width - 1, hence the + 1 before the text's own width is taken off.
  p.drawStaticText(direction == Qt::RightToLeft ? QPointF(name.right() + 1 - m_nameText.size().width(), name.top())
                                                : QPointF(name.topLeft()),
                   m_nameText);
  p.setFont(m_look->lineFont);
  p.setPen(m_look->lineColor);
  const int lineTop = top + m_nameBox.height() + kLineGap + m_lineBox.room;
  p.drawText(place(QRect(left, lineTop, textWidth, m_lineBox.size.height())), start | Qt::AlignVCenter | Qt::TextSingleLine,
             m_line);
  p.setFont(m_look->sumFont);
  p.setPen(m_look->sumColor);
  const QRect sum(width() - m_sumBox.size.width(), (height() - m_sumBox.size.height()) / 2, m_sumBox.size.width(),
                  m_sumBox.size.height());
  p.drawText(place(sum), start | Qt::AlignVCenter | Qt::TextSingleLine, m_sum);
}
