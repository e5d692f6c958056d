/*
 * Shows the inbox as painted rows, not as one widget per notification. The model compares new
 * items with the shown ones and sends the narrowest signal that fits: marks only, a changed row,
 * appended rows or a reset. The view answers a marks-only change with a repaint and leaves the
 * rest to QListView, which asks the delegate for heights and then has it paint. Height and
 * painting are worked out separately from the same constants and line estimate, so a change to one
 * needs the same change in the other. A click or a key on the current row ends in the opened
 * signal.
 */
#include "features/notifications/presentation/widgets/notification_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/item_separator.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/notifications/presentation/widgets/inbox_categories.h"
#include "l10n/keys/notif.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace {
// Pixel sizes used by both sizeHint() and paint(). Some spacing (12 after the tile, 8 before the
// chevron, 4 above the meta line) is written out in both methods and has to be changed in both.
constexpr int kRowPad = 12;
constexpr int kTile = 36;
constexpr int kHeadHeight = 20;
constexpr int kMetaHeight = 16;
constexpr int kChevron = 16;
constexpr int kDot = 9;
constexpr int kMaxMessageLines = 3;

// Read state and repeat count change the colours, the headline's weight, the dot and the chip, but
// not the row's height, so a difference here needs only a repaint.
bool inboxSameMarks(const InboxNotification& a, const InboxNotification& b) { return a.isRead == b.isRead && a.count == b.count; }
// What a row's height and text come from.
bool inboxSameText(const InboxNotification& a, const InboxNotification& b) {
  return a.title == b.title && a.message == b.message && a.category == b.category && a.at == b.at;
}

// Up to `maxLines` wrapped lines of `text`; the last one cut with an ellipsis when text remains.
QStringList inboxWrapped(const QString& message, const QFont& font, int width, int maxLines) {
  QStringList lines;
  QString text = message;
  // QTextLayout breaks at the Unicode line separator, not at a plain newline.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = lines.size() == maxLines - 1;
    // The last allowed line takes all the remaining text, not just its own part, so that the
    // ellipsis shows something was cut. simplified() turns later line breaks into spaces: with one
    // line allowed, "Door opened\nKitchen" becomes "Door opened Kitchen", cut only if that is
    // wider than `width`.
    if (last && line.textStart() + line.textLength() < text.size()) {
      lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
    } else {
      lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
  }
  layout.endLayout();
  return lines;
}
}  // namespace

// A notification without a title is headed by its message; sizeHint() and paint() then leave out
// the message block, so the text is not shown twice.
QString NotificationListModel::headlineOf(const InboxNotification& n) { return n.title.isEmpty() ? n.message : n.title; }

// Serves the text, the accessible text, the id and the lookup keys. The delegate does not come
// through here; it reads the whole item with at().
QVariant NotificationListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_items.size()) return {};
  const InboxNotification& n = m_items.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return headlineOf(n);
    case KeyRole:
      return QStringLiteral("inbox-row-") + n.id;
    case DotKeyRole:
      return n.isRead ? QString() : QStringLiteral("inbox-unread-dot-") + n.id;
    case IdRole:
      return n.id;
    default:
      return {};
  }
}

// With a and b shown, "a b c" inserts row 2, while "x a b", a removal or a new order resets the
// model. The first fill of an empty list is a reset too. When the ids are the same in the same
// order, rows are compared one by one and unchanged ones send nothing.
void NotificationListModel::setItems(const QList<InboxNotification>& items) {
  bool sameRows = items.size() == m_items.size();
  for (int i = 0; sameRows && i < items.size(); ++i) sameRows = items[i].id == m_items[i].id;
  if (!sameRows) {
    // Older rows appended below the shown ones keep the view where it is.
    bool appended = items.size() > m_items.size() && !m_items.isEmpty();
    for (int i = 0; appended && i < m_items.size(); ++i) appended = items[i].id == m_items[i].id;
    if (appended) {
      const int first = int(m_items.size());
      beginInsertRows({}, first, int(items.size()) - 1);
      m_items = items;
      endInsertRows();
      return;
    }
    beginResetModel();
    m_items = items;
    endResetModel();
    return;
  }
  for (int i = 0; i < items.size(); ++i) {
    const bool sameText = inboxSameText(items[i], m_items[i]);
    if (sameText && inboxSameMarks(items[i], m_items[i])) continue;
    m_items[i] = items[i];
    const QModelIndex changed = index(i);
    // Naming MarksRole alone is what lets the view skip the layout. A changed text may need
    // another height, so it is sent without roles and takes the full path.
    if (sameText)
      Q_EMIT dataChanged(changed, changed, {MarksRole});
    else
      Q_EMIT dataChanged(changed, changed);
  }
}

// Takes the same "inbox-row-" key that data() returns for KeyRole, so the prefix has to match in
// both. An unknown key gives an invalid index.
QModelIndex NotificationListModel::indexOfKey(const QString& key) const {
  for (int i = 0; i < m_items.size(); ++i)
    if (QStringLiteral("inbox-row-") + m_items[i].id == key) return index(i);
  return {};
}

NotificationRowDelegate::NotificationRowDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {
  m_headBold = HalvixPaint::font(QStringLiteral("Inter"), 700, 14);
  m_headMedium = HalvixPaint::font(QStringLiteral("Inter"), 500, 14);
  m_message = HalvixPaint::font(QStringLiteral("Inter"), 400, 12.5);
  m_meta = HalvixPaint::font(QStringLiteral("Inter"), 400, 11.5);
  m_chip = HalvixPaint::font(QStringLiteral("Inter"), 600, 11);
}

int NotificationRowDelegate::rowWidth(const QStyleOptionViewItem& option) const {
  const int viewWidth = m_view->viewport()->width() - 2 * m_view->spacing();
  // The width offered is capped at the viewport less the spacing on both sides: a viewport of 408
  // with spacing 4 gives 400. An option without a rectangle gets that full width, and the floor of
  // 200 keeps the text width positive in a very narrow view.
  return std::max(200, option.rect.width() > 0 ? std::min(option.rect.width(), viewWidth) : viewWidth);
}

int NotificationRowDelegate::messageLines(const QString& message, int textWidth) const {
  // Measured widths are cached by message and do not depend on the row's width, so a resize only
  // repeats the division below. The key leaves out the font, so the cache holds only while
  // m_message stays the same.
  auto it = m_advances.constFind(message);
  if (it == m_advances.constEnd()) {
    // Keeps the cache bounded by dropping it whole; the rows still in use are measured again when
    // next needed.
    if (m_advances.size() > 4000) m_advances.clear();
    QList<int> advances;
    const QFontMetrics fm(m_message);
    for (const QString& paragraph : message.split(QLatin1Char('\n'))) advances.append(fm.horizontalAdvance(paragraph));
    it = m_advances.insert(message, advances);
  }
  // Each paragraph takes at least the lines its width needs; more words
  // than that wrap into the last line's ellipsis.
  int lines = 0;
  // Division rounded up: an advance of 650 in a width of 304 gives (650 + 303) / 304 = 3 lines,
  // and 304 gives 1. An empty paragraph has advance 0 and still counts as one line.
  for (int advance : *it) lines += std::max(1, (advance + textWidth - 1) / std::max(1, textWidth));
  return std::clamp(lines, 1, kMaxMessageLines);
}

QSize NotificationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const NotificationListModel*>(index.model());
  const int width = rowWidth(option);
  // 12 + 20 + 4 + 16 + 12 = 64 for a row without a message block. Two message lines with a line
  // spacing of 15 add 2 + 30, which makes 96.
  int height = kRowPad + kHeadHeight + 4 + kMetaHeight + kRowPad;
  if (model) {
    const InboxNotification& n = model->at(index.row());
    if (!n.title.isEmpty() && !n.message.isEmpty()) {
      // Takes off 60 before the text (padding, tile, gap) and 36 after it (padding, chevron, gap):
      // a row of 400 leaves 304.
      const int textWidth = width - (kRowPad + kTile + 12) - (kRowPad + kChevron + 8);
      height += 2 + messageLines(n.message, textWidth) * QFontMetrics(m_message).lineSpacing();
    }
  }
  return {width, std::max(height, kRowPad * 2 + kTile)};
}

void NotificationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const NotificationListModel*>(index.model());
  if (!model) return;
  const InboxNotification& n = model->at(index.row());
  const HalvixColors c = hv(m_view);
  const AppLocalizations& t = AppLocalizations::of(m_view);
  const Qt::LayoutDirection dir = option.direction;
  const QRect box = option.rect;
  // Positions are computed as if left to right and mirrored here inside the row. In a row 400 wide
  // the tile's left edge at 12 moves to 352 for right to left. A rectangle must pass through once
  // only, as a second pass would undo the mirroring.
  const auto place = [&](const QRect& r) { return QStyle::visualRect(dir, box, r); };
  // Text sits at the row's start edge whatever its own script's direction.
  const int textAlign = (dir == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute) |
                        Qt::AlignVCenter;

  // The view uses one painter for many rows, so pens, fonts and direction are put back by the
  // restore() at the end. The early return above comes before this save, which keeps the two
  // paired.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setLayoutDirection(dir);
  const bool hot = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
  HalvixPaint::fillFramed(*painter, QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), c.s().cardRadius, c.surface,
                          hot ? c.borderStrong : c.border, c.s().borderWidth);

  // The category tile: the accent for unread rows, muted for read ones.
  const QColor tone = n.isRead ? c.textMuted : c.primary;
  const QRect tile = place(QRect(box.left() + kRowPad, box.top() + kRowPad, kTile, kTile));
  painter->setPen(Qt::NoPen);
  painter->setBrush(HalvixPaint::withAlpha(tone, 0.12));
  painter->drawRoundedRect(tile, 10, 10);
  const qreal dpr = m_view->devicePixelRatioF();
  // The tile's 36 less 8 on each side leaves 20, the size requested for the glyph.
  painter->drawPixmap(tile.adjusted(8, 8, -8, -8), NavGlyphs::pixmap(categoryIcon(n.category), 20, tone, dpr));

  const int textLeft = box.left() + kRowPad + kTile + 12;
  const int textRight = box.right() - kRowPad - kChevron - 8;
  const int textWidth = std::max(10, textRight - textLeft);
  int y = box.top() + kRowPad;

  // Headline, then the unread dot and the repeat chip after it.
  const QString chipText = n.count > 1 ? t.text(tx::notifInboxRepeatCount, n.count) : QString();
  const QFontMetrics chipFm(m_chip);
  const int chipWidth = chipText.isEmpty() ? 0 : chipFm.horizontalAdvance(chipText) + 14;
  // Room kept for the dot and the chip before the headline is cut. An unread row takes 9 + 8 = 17
  // and a chip 40 wide takes 48 more, so a text width of 300 leaves 235 for the headline.
  const int extras = (n.isRead ? 0 : kDot + 8) + (chipWidth ? chipWidth + 8 : 0);
  const QFont& headFont = n.isRead ? m_headMedium : m_headBold;
  const QFontMetrics headFm(headFont);
  const QString headline = headFm.elidedText(NotificationListModel::headlineOf(n), Qt::ElideRight, std::max(10, textWidth - extras));
  const int headWidth = headFm.horizontalAdvance(headline);
  painter->setFont(headFont);
  painter->setPen(c.text);
  painter->drawText(place(QRect(textLeft, y, headWidth + 2, kHeadHeight)),
                    textAlign | Qt::TextSingleLine | HalvixPaint::ownTextDirection(headline), headline);
  // The dot and chip follow the headline's drawn width, so they sit right after a short title and
  // not at the row's far edge.
  int x = textLeft + headWidth + 8;
  if (!n.isRead) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.primary);
    painter->drawEllipse(place(QRect(x, y + (kHeadHeight - kDot) / 2, kDot, kDot)));
    x += kDot + 8;
  }
  if (chipWidth) {
    const QRect chip = place(QRect(x, y + 1, chipWidth, kHeadHeight - 2));
    painter->setPen(Qt::NoPen);
    painter->setBrush(HalvixPaint::withAlpha(c.info, 0.15));
    painter->drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
    painter->setPen(c.info);
    painter->setFont(m_chip);
    painter->drawText(chip, Qt::AlignCenter, chipText);
  }
  y += kHeadHeight;

  // This condition has to stay the same as in sizeHint(); otherwise the message would be drawn
  // without reserved height, or an empty gap left.
  if (!n.title.isEmpty() && !n.message.isEmpty()) {
    y += 2;
    painter->setFont(m_message);
    painter->setPen(c.textMuted);
    const int lineHeight = QFontMetrics(m_message).lineSpacing();
    // The limit comes from the estimate that sizeHint() also uses for the height, so extra wrapped
    // lines do not run into the meta line.
    for (const QString& line : inboxWrapped(n.message, m_message, textWidth, messageLines(n.message, textWidth))) {
      painter->drawText(place(QRect(textLeft, y, textWidth, lineHeight)),
                        textAlign | Qt::TextSingleLine | HalvixPaint::ownTextDirection(n.message), line);
      y += lineHeight;
    }
  }
  y += 4;
  painter->setFont(m_meta);
  painter->setPen(c.textMuted);
  // The age is worked out at paint time and is not held in the model.
  const QString meta = categoryLabel(t, n.category) + MessageFormat::itemSeparator(t.localeName()) + relativeTimeLabel(t, n.at);
  painter->drawText(place(QRect(textLeft, y, textWidth, kMetaHeight)), textAlign | Qt::TextSingleLine,
                    QFontMetrics(m_meta).elidedText(meta, Qt::ElideRight, textWidth));

  const QRect chevron = place(QRect(box.right() - kRowPad - kChevron, box.center().y() - kChevron / 2, kChevron, kChevron));
  // The direction is passed on as well, because place() moves only the rectangle and does not turn
  // the arrow.
  painter->drawPixmap(chevron, NavGlyphs::pixmap(QStringLiteral("chevron_right"), kChevron, c.textMuted, dpr, dir));
  painter->restore();
}

NotificationListView::NotificationListView(QWidget* parent, bool growsWithContent)
    : QListView(parent), m_model(new NotificationListModel(this)), m_growsWithContent(growsWithContent) {
  setObjectName(QStringLiteral("inbox-list"));
  setModel(m_model);
  setItemDelegate(new NotificationRowDelegate(this));
  // rowWidth() reads this spacing back from the view, so it can be changed here alone.
  setSpacing(4);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Row heights depend on the width through the wrapped message, so a resize has to lay the rows
  // out again.
  setResizeMode(QListView::Adjust);
  setFrameShape(QFrame::NoFrame);
  // Tracking and the hover attribute let the row under the pointer get the mouse-over state that
  // paint() uses for the stronger border.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  verticalScrollBar()->setSingleStep(24);
  viewport()->setCursor(Qt::PointingHandCursor);
  // In this mode the view shows no scroll bar of its own and is as tall as its rows. It starts at
  // height 0 and updateGeometries() sets the real height.
  if (m_growsWithContent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
  }
  const auto open = [this](const QModelIndex& index) {
    if (index.isValid()) Q_EMIT opened(m_model->at(index.row()));
  };
  connect(this, &QListView::clicked, this, open);
}

void NotificationListView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  // Clicks alone are connected to opened, so the keys emit it here. With no current row they go on
  // to QListView like other keys.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && current.isValid()) {
    Q_EMIT opened(m_model->at(current.row()));
    return;
  }
  QListView::keyPressEvent(event);
}

// The shortcut needs a role list of exactly MarksRole. An empty list, which stands for a change of
// everything, or one with further roles goes to QListView.
void NotificationListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // A read mark keeps every height: repaint the row without laying the list out again.
  if (roles == QList<int>{NotificationListModel::MarksRole}) {
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) viewport()->update(visualRect(m_model->index(row)));
    return;
  }
  QListView::dataChanged(topLeft, bottomRight, roles);
}

void NotificationListView::updateGeometries() {
  QListView::updateGeometries();
  if (!m_growsWithContent) return;
  const int rows = m_model->rowCount();
  // An empty list is given 0 outright, without frame or leftover content size, so it takes no
  // space in the page.
  const int height = rows == 0 ? 0 : contentsSize().height() + 2 * frameWidth();
  // Setting the height resizes the view, which can lead back into this method; the comparison ends
  // that once the height fits. The minimum is checked too, because a view that merely happens to
  // have the right height is not fixed to it yet.
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

// The rectangle is in viewport coordinates, so a row scrolled out of sight lies outside the
// viewport. An unknown key gives a null rectangle.
QRect NotificationListView::rectOfKey(const QString& key) const {
  const QModelIndex index = m_model->indexOfKey(key);
  return index.isValid() ? visualRect(index) : QRect();
}
