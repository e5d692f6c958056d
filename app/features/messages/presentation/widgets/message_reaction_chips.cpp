/*
 * Lays out a message's reactions as rows of pills that wrap to the width, and measures and paints
 * each pill. setGroups replaces the child chips, and place walks them line by line, either to
 * compute the height alone or to set their geometry too. Because heightForWidth and the real
 * placement run through that one function, the room asked for and the room used agree. The static
 * chipSize and paintChip share the same fonts and paddings, so a change to one has to be matched
 * in the other.
 */
#include "features/messages/presentation/widgets/message_reaction_chips.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_texts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr int kChipPadH = 8;
constexpr int kChipPadV = 3;
constexpr int kChipCountGap = 4;
constexpr int kChipsTop = 2;
constexpr int kChipsBottom = 4;

// The text family comes first and the emoji family second, so a glyph the first one lacks is
// looked up in the emoji font.
QFont chipEmojiFont() {
  QFont f = HalvixPaint::font(HalvixFonts::inter(), 400, 13);
  f.setFamilies({HalvixFonts::inter(), HalvixFonts::emoji()});
  return f;
}
QFont chipCountFont() { return HalvixPaint::font(HalvixFonts::inter(), 600, 11); }

// One pill as a child widget. It handles its own presses and leaves measuring and drawing to the
// static functions of MessageReactionChips.
class ReactionChip : public QWidget {
public:
  ReactionChip(DmReactionGroup group, std::function<void(const QString&)> onTap, QWidget* parent)
      : QWidget(parent), m_group(std::move(group)), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("reaction-") + m_group.emoji);
    setCursor(Qt::PointingHandCursor);
    // A count of 1 is left out of the accessible name, just as it is left out of the painted pill.
    setAccessibleName(m_group.count > 1 ? m_group.emoji + u' ' + HalvixTexts::number(m_group.count) : m_group.emoji);
    resize(sizeHint());
  }
  const DmReactionGroup& group() const { return m_group; }
  // A chip's group never changes (new groups make new chips), so its size
  // is measured once, and again only when the fonts change.
  QSize sizeHint() const override {
    if (!m_size) m_size = MessageReactionChips::chipSize(m_group);
    return *m_size;
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    MessageReactionChips::paintChip(p, QRectF(rect()), m_group, hv(this), layoutDirection() == Qt::RightToLeft);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // A press counts only with the left button and inside the rounded shape. The event is accepted
    // either way, so a press on a chip does not travel on to the widgets below it.
    m_pressed = e->button() == Qt::LeftButton && inPill(e->position());
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap needs both press and release inside the pill; sliding off before letting go cancels
    // it. The pressed state is reset before the callback runs.
    const bool tap = m_pressed && inPill(e->position());
    m_pressed = false;
    e->accept();
    if (tap && m_onTap) m_onTap(m_group.emoji);
  }
  void changeEvent(QEvent* e) override {
    // These changes can alter the text's measurements, so the kept size is dropped and sizeHint
    // measures again when next asked.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange ||
        e->type() == QEvent::LanguageChange) {
      m_size.reset();
      updateGeometry();
    }
    QWidget::changeEvent(e);
  }

private:
  bool inPill(QPointF at) const {
    // Tests the pill's outline and not the widget's rectangle, so the empty corners beside the
    // round ends do not react.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    return path.contains(at);
  }

  DmReactionGroup m_group;
  std::function<void(const QString&)> m_onTap;
  bool m_pressed = false;
  mutable std::optional<QSize> m_size;
};

}  // namespace

QSize MessageReactionChips::chipSize(const DmReactionGroup& group) {
  const QFontMetricsF emoji(chipEmojiFont());
  qreal w = emoji.horizontalAdvance(group.emoji);
  qreal h = emoji.height();
  // The count takes room only from 2 upwards. With an emoji 16.2 wide and a count 6.5 wide the
  // content is 16.2 + 4 + 6.5 = 26.7, rounded up to 27, and the chip is 27 + 2 * 8 = 43 wide.
  if (group.count > 1) {
    const QFontMetricsF count(chipCountFont());
    w += kChipCountGap + count.horizontalAdvance(HalvixTexts::number(group.count));
    h = std::max(h, count.height());
  }
  return QSize(int(std::ceil(w)) + 2 * kChipPadH, int(std::ceil(h)) + 2 * kChipPadV);
}

void MessageReactionChips::paintChip(QPainter& p, const QRectF& box, const DmReactionGroup& group,
                                     const HalvixColors& c, bool rtl) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal line = group.mine ? 1.2 : 1.0;
  // A pen is centred on its path, so the outline moves in by half its width to stay within the
  // box: 0.6 for the viewer's own 1.2 line, 0.5 for the others.
  const QRectF pill = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  p.setPen(QPen(group.mine ? c.accent : c.border, line));
  p.setBrush(group.mine ? c.primarySoft : c.surfaceAlt);
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  const QFontMetricsF emoji(chipEmojiFont());
  const qreal emojiW = emoji.horizontalAdvance(group.emoji);
  const QRectF inner = box.adjusted(kChipPadH, kChipPadV, -kChipPadH, -kChipPadV);
  p.setFont(chipEmojiFont());
  p.setPen(c.text);
  // The emoji sits at the reading start, right when right to left, and the count gets what remains
  // beyond the gap.
  const QRectF emojiBox(rtl ? inner.right() - emojiW : inner.left(), inner.top(), emojiW, inner.height());
  p.drawText(emojiBox, Qt::AlignCenter, group.emoji);
  if (group.count > 1) {
    p.setFont(chipCountFont());
    p.setPen(group.mine ? c.accent : c.textMuted);
    const QRectF countBox = rtl ? QRectF(inner.left(), inner.top(), inner.width() - emojiW - kChipCountGap, inner.height())
                                : QRectF(emojiBox.right() + kChipCountGap, inner.top(),
                                         inner.right() - emojiBox.right() - kChipCountGap, inner.height());
    p.drawText(countBox, Qt::AlignCenter, HalvixTexts::number(group.count));
  }
  p.restore();
}

MessageReactionChips::MessageReactionChips(QList<DmReactionGroup> groups, bool alignEnd,
                                           std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), m_alignEnd(alignEnd), m_onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("reaction-chips"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag a layout would not ask heightForWidth, and wrapped lines would get no room.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Chips read their colours while painting, so a new theme needs a repaint but no new
  // measurement.
  HalvixContext::onThemeChanged(this, [this] { update(); });
  setGroups(std::move(groups));
}

void MessageReactionChips::setGroups(QList<DmReactionGroup> groups) {
  m_groups = std::move(groups);
  rebuild();
}

void MessageReactionChips::rebuild() {
  // The old chips are deleted at once, so pointers to them must not be kept across setGroups.
  qDeleteAll(m_chips);
  m_chips.clear();
  for (const DmReactionGroup& g : m_groups) {
    auto* chip = new ReactionChip(g, m_onTap, this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    chip->show();
    m_chips.append(chip);
  }
  updateGeometry();
  // Placed right away, because new groups may leave the width unchanged and then no resize event
  // would do it.
  place(width(), true);
}

int MessageReactionChips::place(int width, bool apply) const {
  if (m_chips.isEmpty()) return 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The chips start at the end of the row for own messages: the right, or the left when right to left.
  const bool fromRight = m_alignEnd != rtl;
  int y = kChipsTop;
  int lineHeight = 0;
  QList<QWidget*> line;
  int lineWidth = 0;
  const auto flush = [&] {
    int x = fromRight ? width - lineWidth : 0;
    if (apply) {
      // Reading order runs from the start edge whatever the alignment.
      QList<QWidget*> ordered = line;
      // Positions are handed out from left to right, so for right to left the line is reversed and
      // its first chip ends up rightmost.
      if (rtl) std::reverse(ordered.begin(), ordered.end());
      for (QWidget* chip : ordered) {
        chip->setGeometry(QRect(QPoint(x, y), chip->sizeHint()));
        x += chip->sizeHint().width() + kGap;
      }
    }
    y += lineHeight + kGap;
    line.clear();
    lineWidth = 0;
    lineHeight = 0;
  };
  for (QWidget* chip : m_chips) {
    const QSize s = chip->sizeHint();
    // The check for an empty line gives a chip wider than the row a line of its own. At width 100,
    // chips of 40 wrap after the second: 40 + 4 + 40 = 84 fits, 84 + 4 + 40 = 128 does not.
    if (!line.isEmpty() && lineWidth + kGap + s.width() > width) flush();
    lineWidth += (line.isEmpty() ? 0 : kGap) + s.width();
    lineHeight = std::max(lineHeight, s.height());
    line.append(chip);
  }
  // The last line is still open when the loop ends. Each flush adds a gap below its line, and the
  // return takes the final one off again.
  flush();
  return y - kGap + kChipsBottom;
}

int MessageReactionChips::heightForWidth(int width) const { return place(std::max(1, width), false); }

QSize MessageReactionChips::sizeHint() const {
  int w = 0;
  // The preferred width puts all chips on one line; the gap is added from the second chip on, so
  // two chips of 40 ask for 84.
  for (QWidget* chip : m_chips) w += chip->sizeHint().width() + (w ? kGap : 0);
  return QSize(w, heightForWidth(std::max(1, w)));
}

QSize MessageReactionChips::minimumSizeHint() const { return QSize(0, m_chips.isEmpty() ? 0 : heightForWidth(200)); }

void MessageReactionChips::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width(), true);
}

void MessageReactionChips::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) place(width(), true);
}
