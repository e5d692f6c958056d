/*
 * Measures and paints the rows of a log list straight from row records. The model holds a count
 * and a function that makes row i, and hands out rows through row(), which keeps recently made
 * ones. The delegate takes the same row once in sizeHint and again in paint, so both must reckon
 * paddings, gaps and line heights alike. The view creates model and delegate together; a new
 * source resets the model, which drops the kept rows and makes the view ask again.
 */
#include "core/shared/widgets/device_log_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The margin on all four sides of a row, and also the gap beside the pill and the trailing text.
// sizeHint and paint share it.
constexpr int kPad = 12;
constexpr int kLineGap = 2;

// There is no default label: `none`, like a tone without a case here, ends in the plain text
// colour.
QColor toneColor(DeviceLogTone tone, const HalvixColors& c) {
  switch (tone) {
    case DeviceLogTone::success: return c.success;
    case DeviceLogTone::danger: return c.alert;
    case DeviceLogTone::primary: return c.primary;
    case DeviceLogTone::info: return c.info;
    case DeviceLogTone::warning: return c.warning;
    case DeviceLogTone::muted: return c.textMuted;
    case DeviceLogTone::none: break;
  }
  return c.text;
}

// The fonts for measuring and for painting both come from here, so the text scale reaches them
// equally.
QFont sized(QFont font, int pixelSize, int weight = QFont::Normal) {
  HalvixTextScale::apply(font, pixelSize);
  font.setWeight(QFont::Weight(weight));
  return font;
}

}  // namespace

// U+2068 opens an isolate whose direction comes from its first strong letter, U+2069 closes it.
// Both marks belong to the string, so a width should be measured on the text with them where that
// is what gets drawn.
QString isolatedText(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

void DeviceLogListModel::setRows(QList<DeviceLogRow> rows) {
  // std::function must be copyable, so the list sits behind a shared pointer: copies of the
  // function share one list. The count is read from there too, as `rows` has been moved from.
  auto shared = std::make_shared<const QList<DeviceLogRow>>(std::move(rows));
  const int count = int(shared->size());
  setSource(count, [shared](int i) { return shared->at(i); });
}

void DeviceLogListModel::setSource(int count, std::function<DeviceLogRow(int)> rowAt) {
  // The fields change between begin and end because views read the model again once the reset
  // ends. The kept rows are found by index alone, so rows of the old source would otherwise show
  // up under the new one.
  beginResetModel();
  m_count = count;
  m_rowAt = std::move(rowAt);
  m_made.clear();
  endResetModel();
}

DeviceLogRow DeviceLogListModel::row(int index) const {
  // Out of range, or before a source is set, the answer is an empty row.
  if (index < 0 || index >= m_count || !m_rowAt) return {};
  if (const auto it = m_made.constFind(index); it != m_made.constEnd()) return *it;
  // The store is emptied whole rather than row by row: it can grow to 513 rows, and the next row
  // not found in it clears it and starts again at one. The row is returned by value, so clearing
  // does not touch rows already handed out.
  if (m_made.size() > 512) m_made.clear();
  return *m_made.insert(index, m_rowAt(index));
}

QList<DeviceLogRow> DeviceLogListModel::rows() const {
  QList<DeviceLogRow> out;
  out.reserve(m_count);
  // Goes past the kept rows, so reading the whole list does not push out those on screen.
  for (int i = 0; i < m_count; ++i) out.append(m_rowAt(i));
  return out;
}

QVariant DeviceLogListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_count) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  // The order is pill, lines, subtitle, trailing, flag, with empty ones left out: pill "OK", line
  // "Door" and trailing "12:30" give three lines of text. The icon adds nothing here.
  const DeviceLogRow row = this->row(index.row());
  QStringList parts;
  if (!row.pill.isEmpty()) parts << row.pill;
  parts << row.lines;
  if (!row.subtitle.isEmpty()) parts << row.subtitle;
  if (!row.trailing.isEmpty()) parts << row.trailing;
  if (!row.flag.isEmpty()) parts << row.flag;
  return parts.join(QLatin1Char('\n'));
}

// Only the row number of an index is used, and it is looked up in `model`. The view must therefore
// show this very model, not a sorted or filtered proxy of it.
DeviceLogRowDelegate::DeviceLogRowDelegate(const DeviceLogListModel* model, bool cards, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_cards(cards) {}

QSize DeviceLogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const DeviceLogRow row = m_model->row(index.row());
  const QFontMetrics title(sized(option.font, 14, QFont::Medium));
  const QFontMetrics small(sized(option.font, 12));
  // A row without lines still gets the height of one. With a title height of 17 and a small height
  // of 15, two lines and a subtitle take 24 + 34 + 2 + 2 + 15 = 77 pixels, or 85 as a card.
  int height = 2 * kPad + title.height() * std::max<int>(1, int(row.lines.size())) +
               kLineGap * std::max<int>(0, int(row.lines.size()) - 1);
  if (!row.subtitle.isEmpty() || !row.flag.isEmpty()) height += kLineGap + small.height();
  // The 4 pixels above and 4 below that paint leaves free around a card.
  if (m_cards) height += 8;
  return {option.rect.width(), height};
}

void DeviceLogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const DeviceLogRow row = m_model->row(index.row());
  const HalvixColors c = hv(qobject_cast<const QWidget*>(option.widget));
  const bool rtl = option.direction == Qt::RightToLeft;
  // One painter serves row after row, so pen, font and hints are put back at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QRect box = option.rect;
  if (m_cards) {
    box.adjust(0, 4, 0, -4);
    QPainterPath path;
    // Half a pixel inwards, the one pixel border runs through pixel centres and stays inside the
    // box.
    path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->fillPath(path, c.surface);
    QColor edge = c.border;
    if (row.border != DeviceLogTone::none) {
      edge = toneColor(row.border, c);
      edge.setAlphaF(0.3);
    }
    painter->setPen(QPen(edge, 1));
    painter->drawPath(path);
  } else {
    if (row.ground.isValid()) painter->fillRect(option.rect, row.ground);
    painter->setPen(QPen(c.border, 1));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  }
  // The room still free. Pill, icon and trailing text each cut their part off it in turn, and the
  // lines get what is left, so the order of these blocks decides the layout.
  QRect inner = box.adjusted(kPad, kPad, -kPad, -kPad);

  // The pill at the leading edge, fully rounded, its colour on a pale ground.
  if (!row.pill.isEmpty()) {
    const QFont pillFont = sized(option.font, 11, QFont::Bold);
    const QFontMetrics fm(pillFont);
    const int w = fm.horizontalAdvance(row.pill) + 16;
    const int h = fm.height() + 6;
    // QRect::right() is the last pixel inside, hence the + 1: with right 111 and a width of 40 the
    // pill starts at 72 and ends on 111.
    const QRect pill(rtl ? inner.right() - w + 1 : inner.left(), inner.top() + (inner.height() - h) / 2, w, h);
    QColor ground = toneColor(row.tone, c);
    // Copied before the alpha drops, so the text keeps the full colour.
    const QColor ink = ground;
    ground.setAlphaF(0.14);
    QPainterPath p;
    p.addRoundedRect(QRectF(pill), h / 2.0, h / 2.0);
    painter->fillPath(p, ground);
    painter->setFont(pillFont);
    painter->setPen(ink);
    painter->drawText(pill, Qt::AlignCenter, isolatedText(row.pill));
    if (rtl) inner.setRight(pill.left() - kPad);
    else inner.setLeft(pill.right() + kPad);
  }

  // The icon beside the title, centred on its line.
  if (row.glyph) {
    const int lineHeight = QFontMetrics(sized(option.font, 14, QFont::Medium)).height();
    const int size = 20;
    const QRect icon(rtl ? inner.right() - size + 1 : inner.left(), inner.top() + (lineHeight - size) / 2, size, size);
    painter->drawPixmap(icon, HalvixGlyphs::pixmap(*row.glyph, size, toneColor(row.glyphTone, c),
                                                   painter->device()->devicePixelRatioF(), option.direction));
    if (rtl) inner.setRight(icon.left() - 8);
    else inner.setLeft(icon.right() + 8);
  }

  // The trailing text at the far edge.
  const QFont smallFont = sized(option.font, 12);
  const QFontMetrics small(smallFont);
  if (!row.trailing.isEmpty()) {
    const int w = small.horizontalAdvance(isolatedText(row.trailing));
    const QRect trail(rtl ? inner.left() : inner.right() - w + 1, inner.top(), w, small.height());
    painter->setFont(smallFont);
    painter->setPen(c.textMuted);
    // The rectangle is already on the correct side; AlignAbsolute stops Qt from swapping left and
    // right again in a right-to-left layout.
    painter->drawText(trail, Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, isolatedText(row.trailing));
    if (rtl) inner.setLeft(trail.right() + kPad);
    else inner.setRight(trail.left() - kPad);
  }

  const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const QFont titleFont = sized(option.font, 14, row.boldTitle ? QFont::Bold : QFont::Medium);
  const QFont lineFont = sized(option.font, 13);
  int y = inner.top();
  for (int i = 0; i < row.lines.size(); ++i) {
    const QFont& f = i == 0 ? titleFont : lineFont;
    const QFontMetrics fm(f);
    // Later lines use a smaller font but still advance by the title's height, which is how
    // sizeHint counts them.
    const int lineHeight = QFontMetrics(titleFont).height();
    painter->setFont(f);
    painter->setPen(c.text);
    // Shortened first and isolated afterwards, so the closing mark cannot be cut off with the end
    // of the text.
    painter->drawText(QRect(inner.left(), y, inner.width(), lineHeight), align,
                      isolatedText(fm.elidedText(row.lines[i], Qt::ElideRight, inner.width())));
    y += lineHeight + kLineGap;
  }
  if (!row.subtitle.isEmpty() || !row.flag.isEmpty()) {
    QRect line(inner.left(), y, inner.width(), small.height());
    if (!row.flag.isEmpty()) {
      // The flag follows the subtitle; the subtitle gives way when space is short.
      const QFont flagFont = sized(option.font, 12, QFont::Bold);
      const int flagWidth = QFontMetrics(flagFont).horizontalAdvance(isolatedText(row.flag));
      // With 200 pixels, a flag of 40 and a subtitle of 180, the subtitle is held to 200 - 40 - 8
      // = 152, and the flag starts at 160 and ends at the edge.
      const int subtitleWidth = row.subtitle.isEmpty()
                                    ? 0
                                    : std::min(small.horizontalAdvance(row.subtitle) + 2,
                                               std::max(0, line.width() - flagWidth - 8));
      const int gap = row.subtitle.isEmpty() ? 0 : 8;
      const int x = rtl ? line.right() - subtitleWidth - gap - flagWidth + 1 : line.left() + subtitleWidth + gap;
      painter->setFont(flagFont);
      painter->setPen(c.alert);
      painter->drawText(QRect(x, line.top(), flagWidth, line.height()),
                        Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, isolatedText(row.flag));
      // The line shrinks to the subtitle's share, so the shortening below stops short of the flag.
      if (rtl) line.setLeft(line.right() - subtitleWidth + 1);
      else line.setWidth(subtitleWidth);
    }
    painter->setFont(smallFont);
    painter->setPen(c.textMuted);
    painter->drawText(line, align, isolatedText(small.elidedText(row.subtitle, Qt::ElideRight, line.width())));
  }
  painter->restore();
}

DeviceLogList::DeviceLogList(bool cards, bool uniform, QWidget* parent) : QListView(parent), m_model(new DeviceLogListModel(this)) {
  setModel(m_model);
  setItemDelegate(new DeviceLogRowDelegate(m_model, cards, this));
  // When uniform, Qt takes one row's size for all, so laying out does not have to make every row.
  // Rows that differ in their number of lines, or in having a subtitle, need false.
  setUniformItemSizes(uniform);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAutoFillBackground(false);
  // The viewport is a widget of its own and would otherwise fill its ground over the page behind.
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}
