/*
 * Shows the support conversation as a list that may end in a waiting ring. The model turns
 * successive snapshots of the lines into row inserts, removals or a reset; the delegate measures
 * and paints the rows; the view handles width changes, presses on the play disc and the scroll to
 * the end. Text rows are real bubble widgets rendered into cached pictures, while voice rows are
 * painted from rectangles that measuring, painting and hit testing share.
 */
#include "features/support/presentation/widgets/support_chat_list.h"

#include "core/design_system/halvix_chat_bubble.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "l10n/keys/msg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int voicePadH = 12;
constexpr int voicePadV = 10;
constexpr int waveSize = 16;
constexpr int spinnerRowHeight = 40;

QString voiceShownText(const QString& text) {
  return text.isEmpty() ? AppLocalizations::of(nullptr).text(tx::msgVoiceMessage) : text;
}

QFont voiceFont(bool empty) {
  QFont font = QGuiApplication::font();
  font.setItalic(empty);
  return font;
}

}  // namespace

SupportChatModel::SupportChatModel(QObject* parent) : QAbstractListModel(parent) {}

// Compares counts, not contents: more lines are appended, fewer reset the model, and an equal
// count leaves the rows as they are. The ring sits after the last line, so it is removed before
// lines are inserted and added again at the end if still busy. With 2 lines and the ring at row 2,
// a third line while busy removes row 2, inserts the line as row 2 and puts the ring at row 3.
void SupportChatModel::sync(const QList<SupportLine>& lines, bool busy) {
  const int shown = static_cast<int>(m_lines.size());
  if (m_spinner && (!busy || lines.size() > shown)) {
    beginRemoveRows({}, shown, shown);
    m_spinner = false;
    endRemoveRows();
  }
  if (lines.size() > shown) {
    beginInsertRows({}, shown, static_cast<int>(lines.size()) - 1);
    m_lines = lines;
    endInsertRows();
  } else if (lines.size() < shown) {
    beginResetModel();
    m_lines = lines;
    m_spinner = false;
    endResetModel();
  }
  if (busy && !m_spinner) {
    const int at = static_cast<int>(m_lines.size());
    beginInsertRows({}, at, at);
    m_spinner = true;
    endInsertRows();
  }
}

int SupportChatModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_lines.size()) + (m_spinner ? 1 : 0);
}

QVariant SupportChatModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  // The row past the last line is the ring and answers only spinnerRole. The delegate therefore
  // asks for that role before the others.
  if (row >= m_lines.size()) return role == spinnerRole ? QVariant(true) : QVariant();
  const SupportLine& line = m_lines.at(row);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case textRole:
      return line.text;
    case fromMemberRole:
      return line.fromMember;
    case voiceRole:
      return line.voice;
    case hasAudioRole:
      return line.audioPath.has_value();
    case spinnerRole:
      return false;
    default:
      return {};
  }
}

SupportChatDelegate::SupportChatDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
SupportChatDelegate::~SupportChatDelegate() = default;

// The caches know a row by its number and width alone, not by colours, font or language, so a
// change in any of those has to come through here.
void SupportChatDelegate::clearSizes() {
  m_heights.clear();
  m_pictures.clear();
}

HalvixChatBubble& SupportChatDelegate::bubble(const QString& text, bool fromMember) const {
  // One bubble per side, kept for the delegate's life: measuring may run
  // while the app restyles every widget, when none may go away.
  std::unique_ptr<HalvixChatBubble>& b = fromMember ? m_memberBubble : m_bubble;
  // The bubble is shared by the rows on its side, so the reference is good only until the next
  // call for that side sets another text. Callers measure or render at once.
  if (!b) b = std::make_unique<HalvixChatBubble>(text, fromMember);
  if (b->message() != text) b->setMessage(text);
  return *b;
}

QSize SupportChatDelegate::voiceTextSize(const QString& text, int width) const {
  const QFontMetrics metrics(voiceFont(text.isEmpty()));
  // What the text may use once the padding, the play disc, the wave and two gaps of 8 are taken
  // off: of 300 pixels, 300 - 24 - 16 - 16 = 244 less playSize remain, but never under 40.
  // voiceRect adds the same amounts back, so the two sums must change together.
  const int room = std::max(40, width - 2 * voicePadH - playSize - waveSize - 16);
  const QRect bound = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, voiceShownText(text));
  return bound.size();
}

QRect SupportChatDelegate::voiceRect(const QRect& rowRect, const QModelIndex& index) const {
  const QString text = index.data(SupportChatModel::textRole).toString();
  const bool member = index.data(SupportChatModel::fromMemberRole).toBool();
  const int maxWidth = static_cast<int>(std::floor(rowRect.width() * voiceWidthShare));
  const QSize textSize = voiceTextSize(text, maxWidth);
  const int width = std::min(maxWidth, textSize.width() + 2 * voicePadH + playSize + waveSize + 16);
  const int height = std::max(playSize, textSize.height()) + 2 * voicePadV;
  // The member's lines stand at the right edge, as the chat bubbles do.
  const bool right = member;
  // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 399, a bubble 200
  // wide starts at 200 - sidePad and its last pixel is 399 - sidePad.
  const int x = right ? rowRect.right() - sidePad - width + 1 : rowRect.left() + sidePad;
  return QRect(x, rowRect.top() + rowGap, width, height);
}

// Used by paint and by mouseReleaseEvent, so the area that reacts stays where the disc is drawn.
// In a right-to-left layout the disc moves to the bubble's right end.
QRect SupportChatDelegate::playRect(const QRect& rowRect, const QModelIndex& index) const {
  const QRect bubbleRect = voiceRect(rowRect, index);
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  const int x = rtl ? bubbleRect.right() - voicePadH - playSize + 1 : bubbleRect.left() + voicePadH;
  return QRect(x, bubbleRect.center().y() - playSize / 2, playSize, playSize);
}

QSize SupportChatDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = std::max(120, option.rect.width());
  // Answered before the cache is read or filled: the next message takes over the ring's row number
  // and would otherwise inherit its height.
  if (index.data(SupportChatModel::spinnerRole).toBool()) return {width, spinnerRowHeight};
  // The row goes above the low 20 bits and the width into them, so different rows and widths do
  // not collide: row 3 at width 400 gives 3 * 1048576 + 400 = 3146128.
  const quint64 key = (static_cast<quint64>(index.row()) << 20) | static_cast<quint64>(width & 0xFFFFF);
  if (const auto it = m_heights.constFind(key); it != m_heights.constEnd()) return {width, *it};
  int height = 0;
  if (index.data(SupportChatModel::voiceRole).toBool()) {
    // voiceRect does not use the row's height, so 0 will do. It leaves one rowGap above the
    // bubble; the second gap is the space below.
    height = voiceRect(QRect(0, 0, width, 0), index).height() + 2 * rowGap;
  } else {
    HalvixChatBubble& b = bubble(index.data(SupportChatModel::textRole).toString(),
                                 index.data(SupportChatModel::fromMemberRole).toBool());
    // The same width as the area that paint renders into, so the wrapped text fits the height
    // given here.
    height = b.heightForWidth(width - 2 * sidePad);
  }
  m_heights.insert(key, height);
  return {width, height};
}

void SupportChatDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const HalvixColors c = HalvixContext::hv(qobject_cast<QWidget*>(parent()));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  if (index.data(SupportChatModel::spinnerRole).toBool()) {
    // A small still ring on support's side; the row goes when the answer comes.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const QRect ring(rtl ? row.right() - sidePad - 20 : row.left() + sidePad + 4, row.center().y() - 10, 20, 20);
    painter->setPen(QPen(c.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and negative spans run clockwise: from the top, three
    // quarters round to the left, leaving the upper left quarter open.
    painter->drawArc(ring, 90 * 16, -270 * 16);
    painter->restore();
    return;
  }
  const QString text = index.data(SupportChatModel::textRole).toString();
  const bool member = index.data(SupportChatModel::fromMemberRole).toBool();
  if (!index.data(SupportChatModel::voiceRole).toBool()) {
    // Text rows leave early, so the save above is matched here; voice rows restore at the end.
    painter->restore();
    // Painted once into a picture of its own: a widget cannot paint into
    // the list's viewport while the viewport is being painted.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect area = row.adjusted(sidePad, 0, -sidePad, 0);
    const quint64 key = (static_cast<quint64>(index.row()) << 20) | static_cast<quint64>(area.width() & 0xFFFFF);
    QPixmap* picture = m_pictures.object(key);
    // A picture is also made again when its size differs, as after a move to a screen with another
    // pixel ratio.
    if (!picture || picture->size() != area.size() * dpr) {
      HalvixChatBubble& b = bubble(text, member);
      b.resize(area.size());
      auto* made = new QPixmap(area.size() * dpr);
      made->setDevicePixelRatio(dpr);
      made->fill(Qt::transparent);
      // Drawing only the bubble and its children leaves out the window background, so the list
      // shows through around the bubble.
      b.render(made, QPoint(), QRegion(), QWidget::DrawChildren);
      // The cache owns the picture from here on.
      m_pictures.insert(key, made);
      picture = made;
    }
    painter->drawPixmap(area.topLeft(), *picture);
    return;
  }
  const QRect bubbleRect = voiceRect(row, index);
  QPainterPath path;
  path.addRoundedRect(QRectF(bubbleRect), voiceRadius, voiceRadius);
  if (member) {
    painter->fillPath(path, c.primary);
  } else {
    painter->fillPath(path, c.surface);
    painter->setPen(QPen(c.border, 1));
    painter->drawPath(path);
  }
  const QColor ink = member ? c.onPrimary : c.text;
  const bool hasAudio = index.data(SupportChatModel::hasAudioRole).toBool();
  const QRect play = playRect(row, index);
  QColor disc = ink;
  // A line without audio gets a paler disc and symbol, matching mouseReleaseEvent, which ignores
  // presses on it.
  disc.setAlphaF(hasAudio ? 0.18 : 0.08);
  painter->setPen(Qt::NoPen);
  painter->setBrush(disc);
  painter->drawEllipse(play);
  QColor playInk = ink;
  if (!hasAudio) playInk.setAlphaF(0.4);
  painter->drawPixmap(play.adjusted(4, 4, -4, -4),
                      HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/play.svg"), playSize - 8, playInk));
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  const int waveX = rtl ? play.left() - 8 - waveSize : play.right() + 8;
  painter->drawPixmap(QRect(waveX, bubbleRect.center().y() - waveSize / 2, waveSize, waveSize),
                      HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/equalizer.svg"), waveSize, ink));
  // Takes what is left between the wave and the far padding. A text measured 100 wide gives a
  // bubble of 156 + playSize, and both branches come back to exactly 100, so the text wraps as it
  // was measured.
  const QRect textRect = rtl ? QRect(bubbleRect.left() + voicePadH, bubbleRect.top() + voicePadV,
                                     waveX - 8 - bubbleRect.left() - voicePadH, bubbleRect.height() - 2 * voicePadV)
                             : QRect(waveX + waveSize + 8, bubbleRect.top() + voicePadV,
                                     bubbleRect.right() - voicePadH - waveX - waveSize - 8, bubbleRect.height() - 2 * voicePadV);
  painter->setFont(voiceFont(text.isEmpty()));
  painter->setPen(ink);
  // A transcript reads in its own direction (an English line in Arabic
  // keeps its full stop at the end).
  const QString shown = voiceShownText(text);
  painter->setLayoutDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap, shown);
  painter->restore();
}

SupportChatView::SupportChatView(QWidget* parent)
    : QListView(parent), m_model(new SupportChatModel(this)), m_delegate(new SupportChatDelegate(this)) {
  setObjectName(QStringLiteral("support-conversation"));
  setModel(m_model);
  setItemDelegate(m_delegate);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  // Scrolling by item would move in whole rows, and the animated scroll to the end would jump.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
  setWordWrap(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

void SupportChatView::resizeEvent(QResizeEvent* event) {
  // Bubble heights depend on the width, so the caches are emptied before the base class lays the
  // rows out again. A change in height alone keeps them.
  if (viewport()->width() != m_lastWidth) {
    m_lastWidth = viewport()->width();
    m_delegate->clearSizes();
  }
  QListView::resizeEvent(event);
}

void SupportChatView::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // Only the play area of a voice line with audio reacts. The ring's row answers voiceRole with an
  // empty value and drops out here; as it comes after the lines, the row number passed on is also
  // the line's index.
  if (index.isValid() && index.data(SupportChatModel::voiceRole).toBool() &&
      index.data(SupportChatModel::hasAudioRole).toBool() &&
      m_delegate->playRect(visualRect(index), index).contains(event->position().toPoint()) && onPlay)
    onPlay(index.row());
  QListView::mouseReleaseEvent(event);
}

void SupportChatView::scrollToEndAnimated() {
  QPointer<SupportChatView> self(this);
  // After the rows just added are laid out.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Forces the layout now, so that the bar's maximum already counts the new rows when it becomes
    // the animation's end value.
    self->doItemsLayout();
    QScrollBar* bar = self->verticalScrollBar();
    auto* animation = new QPropertyAnimation(bar, "value", self);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}
