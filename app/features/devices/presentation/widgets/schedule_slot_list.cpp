/*
 * Shows schedule slots as a flat list whose rows are painted, not built from widgets. Data goes
 * from setRows() through the model to the delegate, which draws each row into a pixmap that the
 * model keeps and then only copies it. layout() is the one source of geometry for painting, hit
 * tests and tooltips, so a part is clickable where it is drawn. Clicks and keys end in the
 * callbacks stored in the row; the owner answers by changing rows, and a handler may replace them
 * all while it runs, so callbacks are called from copies.
 */
#include "features/devices/presentation/widgets/schedule_slot_list.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/devices/presentation/widgets/schedule_parts.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 8;
constexpr int kSpacing = 4;
constexpr int kChipHolder = 100;
constexpr int kButton = 30;
constexpr int kBox = 22;
constexpr int kIcon = 16;

QFont chipFont() { return HalvixPaint::font(QStringLiteral("Inter"), 600, 13); }

QFont slotFont(QFont font, int pixelSize) {
  HalvixTextScale::apply(font, pixelSize);
  return font;
}

// Glyphs drawn once per colour and pixel ratio.
QPixmap cachedPixmap(const QString& key, const std::function<QPixmap()>& make) {
  // Shared by all slot lists, so a key must name everything make() depends on. Past 64 entries the
  // whole cache is dropped on the next miss: the 65th is still added, the 66th starts afresh.
  // Pixmaps are returned by value, so a copy in use survives that.
  static QHash<QString, QPixmap> cache;
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  if (cache.size() > 64) cache.clear();
  const QPixmap px = make();
  cache.insert(key, px);
  return px;
}

}  // namespace

void ScheduleSlotModel::setRows(QList<ScheduleSlotRow> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  // The pixmaps are stored by row number and would show old content under the new rows. The reset
  // also clears the view's current index.
  m_painted.clear();
  endResetModel();
}

void ScheduleSlotModel::setRow(int index, ScheduleSlotRow row) {
  if (index < 0 || index >= m_rows.size()) return;
  m_rows[index] = std::move(row);
  // Only this row's pixmap goes, before dataChanged asks for a repaint; the other rows and the
  // current index stay.
  m_painted.remove(index);
  const QModelIndex at = this->index(index);
  Q_EMIT dataChanged(at, at);
}

int ScheduleSlotModel::indexOf(const QString& name) const {
  for (int i = 0; i < m_rows.size(); ++i)
    if (m_rows.at(i).name == name) return i;
  return -1;
}

int ScheduleSlotModel::indexOfKey(quint64 key) const {
  for (int i = 0; i < m_rows.size(); ++i)
    if (m_rows.at(i).key == key) return i;
  return -1;
}

QVariant ScheduleSlotModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const ScheduleSlotRow& r = m_rows.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return r.chip.isEmpty() ? r.text : r.chip + QStringLiteral(", ") + r.text;
    case Qt::CheckStateRole:
      return int(r.state);
    default:
      return {};
  }
}

bool ScheduleSlotModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_rows.size()) return false;
  const ScheduleSlotRow& r = m_rows.at(index.row());
  // A write is a request, not an assignment: the value only shows that a change is wanted, and
  // asking for the present state does nothing.
  if (!r.boxEnabled || !r.onToggle || value.toInt() == int(r.state)) return false;
  // The owner decides the next state (an everyday box cycles through three).
  const auto toggle = r.onToggle;
  // Run from a copy, since the handler may replace the rows and with them the function being run.
  // True means the request was passed on; the new state arrives when the owner sets the row.
  toggle();
  return true;
}

Qt::ItemFlags ScheduleSlotModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (m_rows.at(index.row()).boxEnabled) f |= Qt::ItemIsUserCheckable;
  return f;
}

ScheduleSlotDelegate::ScheduleSlotDelegate(ScheduleSlotList* list) : QStyledItemDelegate(list), m_list(list) {}

QSize ScheduleSlotDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Half the gap above and below each row's frame.
  return {std::max(option.rect.width(), 1), ScheduleSlotList::rowHeight + ScheduleSlotList::gap};
}

// Places the parts from the left, then the buttons from the right, gives the text what remains,
// and mirrors the result at the end. Parts the row lacks keep a null rectangle.
ScheduleSlotDelegate::Layout ScheduleSlotDelegate::layout(const QRect& itemRect, Qt::LayoutDirection direction,
                                                          const ScheduleSlotRow& row) const {
  Layout l;
  const QRect frame(itemRect.left(), itemRect.top() + ScheduleSlotList::gap / 2, itemRect.width(), ScheduleSlotList::rowHeight);
  l.frame = frame;
  const int mid = frame.top() + frame.height() / 2;
  auto centred = [mid](int x, int w, int h) { return QRect(x, mid - h / 2, w, h); };
  const QFont textFont = slotFont(m_list->font(), 14);
  const int labelWidth = row.active.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(slotFont(m_list->font(), 12)).horizontalAdvance(row.active)));
  int x = frame.left() + kMargin;
  if (!row.chip.isEmpty()) {
    const QFontMetricsF fm(chipFont());
    // The 24 is 12 of padding on each side, which paintRow() takes off again: text 30.4 wide gives
    // a chip of 55. A chip is capped at the column width.
    const int w = std::min(kChipHolder, int(std::ceil(24 + fm.horizontalAdvance(row.chip))));
    const int h = int(std::ceil(std::max<qreal>(fm.height(), 15) + 14));
    l.chip = centred(x, w, h);
    // Chips share one column while the text still fits after it; a narrow row gives the text the room.
    const int fixed = 2 * kMargin + kBox + (labelWidth ? labelWidth + kSpacing : 0) +
                      (m_list->socketIcon().isEmpty() ? 0 : kIcon + kSpacing) + 2 * kButton + 4 * kSpacing;
    const int wanted = int(std::ceil(QFontMetricsF(textFont).horizontalAdvance(row.text)));
    // Without label and icon, fixed is 114. In a frame of 320 with text 120 wide, 86 is left for
    // the column; at 400 it would be 166 and is capped at 100; at 260 it would be 26 and is raised
    // to the chip's own width, say 55. The cap on w above keeps the clamp's bounds in order.
    x += std::clamp(frame.width() - fixed - wanted, w, kChipHolder) + kSpacing;
  }
  if (labelWidth) {
    l.label = centred(x, labelWidth, frame.height());
    x += labelWidth + kSpacing;
  }
  l.box = centred(x, kBox, kBox);
  x += kBox + kSpacing;
  if (!m_list->socketIcon().isEmpty()) {
    l.icon = centred(x, kIcon, kIcon);
    x += kIcon + kSpacing;
  }
  // QRect::right() is the last column inside, hence the +1: a frame from 0 to 319 gives 312, so
  // remove starts at 282 and edit at 248.
  const int right = frame.right() + 1 - kMargin;
  l.remove = centred(right - kButton, kButton, kButton);
  l.edit = centred(right - 2 * kButton - kSpacing, kButton, kButton);
  l.text = QRect(x, frame.top(), std::max(0, l.edit.left() - kSpacing - x), frame.height());
  // For right-to-left the parts flip inside the frame; remove at 282 in a 320-wide frame lands at
  // 8.
  for (QRect* r : {&l.chip, &l.label, &l.box, &l.icon, &l.text, &l.edit, &l.remove})
    if (!r->isNull()) *r = QStyle::visualRect(direction, frame, *r);
  return l;
}

void ScheduleSlotDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Rows are drawn once and then copied: a toggle repaints its own row only.
  const bool focused = m_list->hasFocus() && m_list->currentIndex() == index;
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : m_list->devicePixelRatioF();
  ScheduleSlotModel::Painted* cached = m_list->rows()->painted(index.row());
  // Size, pixel ratio, direction and focus are compared here. The row's data and the theme colours
  // are not, so code that changes them must drop the pixmap, as setRow() and the colour change
  // handler do.
  if (cached->pixmap.isNull() || cached->size != option.rect.size() || cached->dpr != dpr ||
      cached->direction != option.direction || cached->focused != focused) {
    QPixmap px(option.rect.size() * dpr);
    px.setDevicePixelRatio(dpr);
    px.fill(Qt::transparent);
    QPainter p(&px);
    QStyleOptionViewItem at(option);
    // Drawn at the origin, so the pixmap stays usable when the row moves.
    at.rect = QRect(QPoint(0, 0), option.rect.size());
    paintRow(&p, at, index, focused);
    p.end();
    *cached = {px, option.rect.size(), dpr, option.direction, focused};
  }
  painter->drawPixmap(option.rect.topLeft(), cached->pixmap);
}

void ScheduleSlotDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    bool focused) const {
  const ScheduleSlotRow& row = m_list->rows()->row(index.row());
  const HalvixColors c = hv(m_list);
  const Layout l = layout(option.rect, option.direction, row);
  const qreal dpr = p->device()->devicePixelRatioF();
  p->save();
  p->setRenderHint(QPainter::Antialiasing);

  p->setPen(QPen(c.border, 1));
  p->setBrush(row.tinted ? QBrush(HalvixPaint::withAlpha(c.success, 0.08)) : QBrush(Qt::NoBrush));
  p->drawRoundedRect(QRectF(l.frame).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

  if (!row.chip.isEmpty()) {
    const HalvixStructure& s = c.s();
    const qreal bw = s.borderWidth;
    const QRectF box = QRectF(l.chip).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    // 999 stands for fully round: the next line caps the radius at half the chip's height.
    const qreal radius = s.design == HalvixDesign::daylight ? s.controlRadius : 999;
    const QPainterPath shape = HalvixPaint::roundedRect(box, std::min(radius, box.height() / 2));
    p->fillPath(shape, c.surfaceAlt);
    p->strokePath(shape, QPen(c.border, bw));
    p->setFont(chipFont());
    p->setPen(c.text);
    p->drawText(QRectF(l.chip).adjusted(12, 0, -12, 0),
                Qt::AlignVCenter | Qt::AlignLeading | HalvixPaint::ownTextDirection(row.chip), row.chip);
  }
  if (!row.active.isEmpty()) {
    p->setFont(slotFont(m_list->font(), 12));
    p->setPen(c.textMuted);
    p->drawText(l.label, Qt::AlignVCenter | Qt::AlignLeading | HalvixPaint::ownTextDirection(row.active), row.active);
  }

  // The box as the design's checkbox draws it; a dash for "some days".
  const bool filled = row.state != Qt::Unchecked;
  const QRectF box = QRectF(l.box).adjusted(1, 1, -1, -1);
  p->setBrush(filled ? QBrush(c.primary) : QBrush(Qt::NoBrush));
  p->setPen(QPen(filled ? c.primary : c.borderStrong, 2));
  p->drawRoundedRect(box, 6, 6);
  p->setBrush(Qt::NoBrush);
  p->setPen(QPen(c.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The 22-wide box less 3 on each side leaves a 16 by 16 field, in which the tick and the dash
  // are given; the dash runs from 4 to 12 at height 8, the middle.
  const QPointF o = QRectF(l.box).topLeft() + QPointF(3, 3);
  if (row.state == Qt::Checked) {
    QPainterPath mark;
    mark.moveTo(o + QPointF(3, 8.5));
    mark.lineTo(o + QPointF(6.5, 12));
    mark.lineTo(o + QPointF(13, 4.5));
    p->drawPath(mark);
  } else if (row.state == Qt::PartiallyChecked) {
    p->drawLine(o + QPointF(4, 8), o + QPointF(12, 8));
  }

  if (!l.icon.isNull()) {
    const QColor tone = row.on ? c.online : c.textMuted;
    // The key holds icon, colour with alpha and pixel ratio; the size is left out because it is
    // fixed.
    const QString key = m_list->socketIcon() + u'|' + tone.name(QColor::HexArgb) + u'|' + QString::number(dpr);
    p->drawPixmap(l.icon.topLeft(), cachedPixmap(key, [&] {
                    return HalvixGlyphs::svg(hvIotIconAsset(m_list->socketIcon()), kIcon, tone, dpr);
                  }));
  }

  const QFont textFont = slotFont(m_list->font(), 14);
  p->setFont(textFont);
  p->setPen(c.text);
  const QString shown = QFontMetrics(textFont).elidedText(row.text, Qt::ElideRight, l.text.width());
  p->drawText(l.text, Qt::AlignVCenter | Qt::AlignLeading | HalvixPaint::ownTextDirection(row.text), shown);

  auto button = [&](const QRect& r, ScheduleGlyph kind, bool enabled) {
    const QColor tone = enabled ? c.text : c.textMuted;
    const QString key = QStringLiteral("glyph%1|").arg(int(kind)) + tone.name(QColor::HexArgb) + u'|' + QString::number(dpr);
    const QPixmap px = cachedPixmap(key, [&] { return ScheduleParts::glyph(kind, tone).pixmap(QSize(18, 18), dpr); });
    p->drawPixmap(QRectF(r.center().x() - 8.5, r.center().y() - 8.5, 18, 18), px, QRectF(px.rect()));
  };
  button(l.edit, ScheduleGlyph::clock, row.editEnabled);
  button(l.remove, ScheduleGlyph::bin, row.deleteEnabled);

  if (focused) {
    const QRectF ring = QRectF(l.frame).adjusted(1, 1, -1, -1);
    HalvixAccessibility::paintFocusRing(*p, HalvixPaint::roundedRect(ring, 6), c.primary);
  }
  p->restore();
}

ScheduleSlotList::ScheduleSlotList(QString socketIcon, QWidget* parent)
    : QListView(parent), m_model(new ScheduleSlotModel(this)), m_icon(std::move(socketIcon)) {
  setModel(m_model);
  // Holds because sizeHint() gives each row the same height whatever its content; a row of varying
  // height would break it.
  setUniformItemSizes(true);
  // The viewport reaches half a gap past either edge, so the rows fill it
  // exactly: the list never scrolls itself, the page does.
  setViewportMargins(0, -gap / 2, 0, -gap / 2);
  setItemDelegate(new ScheduleSlotDelegate(this));
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Needed for mouseMoveEvent() to run with no button held, so the cursor follows the part under
  // it.
  setMouseTracking(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] {
    // The pixmaps hold the old colours and have to go before the repaint.
    m_model->forgetPainted();
    viewport()->update();
  });
  fitHeight();
}

void ScheduleSlotList::setPartNames(QString edit, QString remove) {
  m_editName = std::move(edit);
  m_removeName = std::move(remove);
}

void ScheduleSlotList::setRows(QList<ScheduleSlotRow> rows) {
  m_model->setRows(std::move(rows));
  fitHeight();
}

void ScheduleSlotList::fitHeight() {
  // The page scrolls, not the list: every row is shown.
  const int n = m_model->rowCount();
  // Three rows take three row heights and two gaps: the outer half gaps are hidden by the negative
  // viewport margins. With no rows the formula would give minus one gap, hence the 0.
  setFixedHeight(n == 0 ? 0 : n * (rowHeight + gap) - gap);
}

QSize ScheduleSlotList::sizeHint() const { return {320, height()}; }
QSize ScheduleSlotList::minimumSizeHint() const { return {200, height()}; }

void ScheduleSlotList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Rows are as wide as the list.
  doItemsLayout();
}

QRect ScheduleSlotList::partRect(int index, Part part) const {
  if (index < 0 || index >= m_model->rowCount()) return {};
  // The cast relies on the delegate set in the constructor; one of another type must not be
  // installed.
  const auto* delegate = static_cast<const ScheduleSlotDelegate*>(itemDelegate());
  const ScheduleSlotDelegate::Layout l = delegate->layout(visualRect(m_model->index(index)), layoutDirection(), m_model->row(index));
  switch (part) {
    case Part::box: return l.box;
    case Part::edit: return l.edit;
    case Part::remove: return l.remove;
    case Part::none: break;
  }
  return l.frame;
}

ScheduleSlotList::Part ScheduleSlotList::partAt(const QModelIndex& index, const QPoint& pos) const {
  if (!index.isValid()) return Part::none;
  // Each target is widened by 2 at the sides and 4 above and below. With 4 between edit and remove
  // the areas meet without overlapping. Disabled parts are reported too, so callers test the row's
  // flags.
  for (Part part : {Part::box, Part::edit, Part::remove})
    if (partRect(index.row(), part).adjusted(-2, -4, 2, 4).contains(pos)) return part;
  return Part::none;
}

// QListView's handling is bypassed: a press only remembers row and part and makes the row current;
// the action waits for the release.
void ScheduleSlotList::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  m_pressed = index;
  m_pressedPart = event->button() == Qt::LeftButton ? partAt(index, event->position().toPoint()) : Part::none;
  if (index.isValid()) setCurrentIndex(index);
  event->accept();
}

void ScheduleSlotList::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const Part part = partAt(index, event->position().toPoint());
  bool active = false;
  if (index.isValid()) {
    const ScheduleSlotRow& r = m_model->row(index.row());
    active = (part == Part::box && r.boxEnabled) || (part == Part::edit && r.editEnabled) ||
             (part == Part::remove && r.deleteEnabled);
  }
  viewport()->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  event->accept();
}

void ScheduleSlotList::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const Part part = partAt(index, event->position().toPoint());
  const bool same = index.isValid() && index == m_pressed && part == m_pressedPart;
  // Cleared before a handler runs, since that may replace the rows. A click counts only if press
  // and release hit the same part of the same row.
  m_pressed = QPersistentModelIndex();
  m_pressedPart = Part::none;
  event->accept();
  if (!same || event->button() != Qt::LeftButton) return;
  // A copy: the handler may replace the rows.
  const ScheduleSlotRow r = m_model->row(index.row());
  if (part == Part::box && r.boxEnabled && r.onToggle) r.onToggle();
  if (part == Part::edit && r.editEnabled && r.onEdit) r.onEdit();
  if (part == Part::remove && r.deleteEnabled && r.onDelete) r.onDelete();
}

void ScheduleSlotList::keyPressEvent(QKeyEvent* event) {
  const QModelIndex index = currentIndex();
  if (index.isValid()) {
    // A copy, as on release: a handler may replace the rows. The keys are consumed even if the
    // part is disabled, so QListView does not act on them.
    const ScheduleSlotRow r = m_model->row(index.row());
    switch (event->key()) {
      case Qt::Key_Space:
        if (r.boxEnabled && r.onToggle) r.onToggle();
        event->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (r.editEnabled && r.onEdit) r.onEdit();
        event->accept();
        return;
      case Qt::Key_Delete:
      case Qt::Key_Backspace:
        if (r.deleteEnabled && r.onDelete) r.onDelete();
        event->accept();
        return;
      default:
        break;
    }
  }
  QListView::keyPressEvent(event);
}

bool ScheduleSlotList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Part part = partAt(indexAt(help->pos()), help->pos());
    const QString tip = part == Part::edit ? m_editName : part == Part::remove ? m_removeName : QString();
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, viewport());
    // Tooltip events end here whether or not there is a text; a tooltip request over the box or
    // the row's text hides the last tip.
    return true;
  }
  return QListView::viewportEvent(event);
}
