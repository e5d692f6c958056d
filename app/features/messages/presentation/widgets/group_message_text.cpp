/*
 * Draws a message's text with its mentions as coloured, weighted runs, and reports the height it
 * needs at a given width. The constructor fixes the text, font, direction and formats; prepare and
 * layOut then apply them to a QTextLayout. Measuring and painting go through the same two methods,
 * so the lines drawn match the height that was reported. Heights are cached per width, and the
 * painted layout is kept until the width changes.
 */
#include "features/messages/presentation/widgets/group_message_text.h"

#include "core/design_system/halvix_script_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTextCharFormat>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int kNaturalWidth = 320;  // the widest a text asks for before it wraps
}

// The font and the direction are worked out from m_text and m_style, so those two must stay
// declared before them in the class.
GroupMessageText::GroupMessageText(QString text, QList<GroupMentionCandidate> candidates, GroupMessageTextStyle style,
                                   QString myUserId, QWidget* parent)
    : QWidget(parent),
      m_text(std::move(text)),
      m_style(std::move(style)),
      m_font(HalvixScriptText::styleFor(m_text, m_style.font)),
      m_direction(HalvixScriptText::directionFor(m_text)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Clicks pass through to the widget underneath, so the text does not swallow taps on its
  // surroundings.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(m_text);
  const QList<GroupMentionSpan> spans = parseGroupMentions(m_text, candidates);
  if (!spans.isEmpty()) setObjectName(QStringLiteral("group-message-mention-text"));
  for (const GroupMentionSpan& span : spans) {
    const bool addressesMe = span.userId.isEmpty() || (!myUserId.isEmpty() && span.userId == myUserId);
    QTextCharFormat format;
    format.setForeground(m_style.mentionColor);
    format.setFontWeight(addressesMe ? 800 : 600);
    // A format range wants a start and a length: a span from 3 to 8 becomes 5 characters from 3.
    m_formats.append({span.start, span.end - span.start, format});
  }
}

GroupMessageText::~GroupMessageText() = default;

void GroupMessageText::prepare(QTextLayout& layout) const {
  layout.setText(m_text);
  layout.setFont(m_font);
  QTextOption option(Qt::AlignLeading);
  option.setTextDirection(m_direction);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setFormats(m_formats);
}

qreal GroupMessageText::layOut(QTextLayout& layout, qreal width) const {
  const qreal step = QFontMetricsF(m_font).height() * m_style.lineHeight;
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max<qreal>(1, width));
    // The extra line height is shared above and below the glyphs.
    line.setPosition(QPointF(0, y + std::max<qreal>(0, step - line.height()) / 2));
    y += std::max(step, line.height());
  }
  layout.endLayout();
  return y;
}

int GroupMessageText::heightForWidth(int width) const {
  if (const auto known = m_heights.constFind(width); known != m_heights.constEnd()) return known.value();
  QTextLayout layout;
  prepare(layout);
  const int height = int(std::ceil(layOut(layout, width)));
  // Dropping the whole cache at 32 widths keeps it small while a window is being resized.
  if (m_heights.size() >= 32) m_heights.clear();
  m_heights.insert(width, height);
  return height;
}

QSize GroupMessageText::sizeHint() const {
  if (m_natural) return *m_natural;
  QTextLayout layout;
  prepare(layout);
  layOut(layout, kNaturalWidth);
  qreal natural = 0;
  for (int i = 0; i < layout.lineCount(); ++i) natural = std::max(natural, layout.lineAt(i).naturalTextWidth());
  // The spare pixel keeps rounding from wrapping the widest line again at this width: 120.4
  // becomes 122.
  const int w = int(std::ceil(natural)) + 1;
  m_natural = QSize(w, heightForWidth(w));
  return *m_natural;
}

// A minimum width of 0 lets layouts shrink the text, which then wraps. The height belongs to the
// current width, taken as at least 1.
QSize GroupMessageText::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(1, width()))); }

void GroupMessageText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No real width is -1, so the next paint lays the lines out again.
  m_layoutWidth = -1;
}

void GroupMessageText::paintEvent(QPaintEvent*) {
  if (!m_layout || m_layoutWidth != width()) {
    m_layout = std::make_unique<QTextLayout>();
    prepare(*m_layout);
    layOut(*m_layout, width());
    m_layoutWidth = width();
  }
  QPainter p(this);
  p.setPen(m_style.color);
  m_layout->draw(&p, QPointF(0, 0));
}
