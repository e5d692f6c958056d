/*
 * Paints people as rows of a single list view instead of building widgets for each one.
 * setConsumers() turns consumers into ready texts in the model, and the delegate draws them. The
 * revoke button is only a painted area, so painting, clicks and tooltips must share the geometry
 * of revokeBox(). A click or key press revokes nothing by itself: it emits revokeRequested() with
 * the consumer's id.
 */
#include "features/privacy/presentation/widgets/location_consumer_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/privacy/presentation/controller/location_sharing_controller.h"
#include "l10n/keys/comm.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

constexpr int kRevokeSize = 36;

// Keeps the button 8 pixels from the trailing edge, which is the left one in right-to-left
// layouts. For a left-to-right row 300 wide and 62 high at the origin, right() is 299 and the
// centre is at y 30, so the box starts at (255, 12).
QRect revokeBox(const QRect& row, Qt::LayoutDirection direction) {
  const int x = direction == Qt::RightToLeft ? row.left() + 8 : row.right() - 8 - kRevokeSize;
  return QRect(x, row.center().y() - kRevokeSize / 2, kRevokeSize, kRevokeSize);
}

// Draws everything in a row by hand and mirrors it for right-to-left. The view is kept to look up
// colours and the pixel ratio, and as the parent it outlives the delegate.
class ConsumerRowDelegate final : public QStyledItemDelegate {
public:
  explicit ConsumerRowDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

  // The height must match rowHeight, as the list computes its own fixed height from that constant.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {200, LocationConsumerList::rowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const HalvixColors c = hv(m_view);
    const qreal dpr = m_view->devicePixelRatioF();
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A divider sits on top of each row but the first, so there is no line above or below the
    // whole list. Its 64-pixel inset is on the icon's side.
    if (index.row() > 0) {
      p->setPen(QPen(c.border, 1));
      p->drawLine(r.left() + (rtl ? 1 : 64), r.top(), r.right() - (rtl ? 64 : 1), r.top());
    }
    const QRect tile(rtl ? r.right() - 14 - 36 : r.left() + 14, r.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->fillPath(HalvixPaint::roundedRect(tile, 8), c.primarySoft);
    const QPixmap person = HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/person.svg"), 19, c.primary, dpr);
    p->drawPixmap(QPointF(tile.center().x() - 9.5 + 0.5, tile.center().y() - 9.5 + 0.5), person);
    const QRect revoke = revokeBox(r, option.direction);
    const QPixmap remove = HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/person-remove.svg"), 20, c.alert, dpr);
    p->drawPixmap(QPointF(revoke.center().x() - 10 + 0.5, revoke.center().y() - 10 + 0.5), remove);
    // The text gets what is left between icon and button. In a 300-pixel left-to-right row the
    // tile ends at 49 and the button starts at 255, so text runs from 63 to 247, 184 wide. In a
    // very narrow row the width stops at 0 instead of going negative, and longer texts are elided.
    const int textStart = rtl ? revoke.right() + 8 : tile.right() + 14;
    const int textEnd = rtl ? tile.left() - 14 : revoke.left() - 8;
    const QRect text(textStart, r.top() + 10, std::max(0, textEnd - textStart), r.height() - 20);
    const QFont titleFont = HalvixPaint::font(HalvixFonts::inter(), 600, 15);
    const QFont subtitleFont = HalvixPaint::font(HalvixFonts::inter(), 400, 12);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p->setFont(titleFont);
    p->setPen(c.text);
    const QFontMetrics tm(titleFont);
    const QRect titleBox(text.left(), text.top(), text.width(), tm.height());
    p->drawText(titleBox, align | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    p->setFont(subtitleFont);
    p->setPen(c.textMuted);
    const QFontMetrics sm(subtitleFont);
    p->drawText(QRect(text.left(), titleBox.bottom() + 3, text.width(), sm.height()), align | Qt::AlignVCenter,
                sm.elidedText(index.data(LocationConsumerModel::subtitleRole).toString(), Qt::ElideRight, text.width()));
    p->restore();
  }

private:
  QListView* m_view;
};

}  // namespace

// A full reset makes views drop their indexes, including the current row, so keyboard users have
// to pick a row again after an update.
void LocationConsumerModel::setRows(QList<Row> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int LocationConsumerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// The accessible roles return the same strings as the painted ones, because a screen reader finds
// no labels inside a painted row.
QVariant LocationConsumerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const Row& row = m_rows.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.title;
    case subtitleRole:
    case Qt::AccessibleDescriptionRole: return row.subtitle;
    case consumerIdRole: return row.consumerId;
    default: return {};
  }
}

// NoSelection still allows a current row, which keyPressEvent() relies on. The scroll bars are off
// because the list is always given the height of all its rows.
LocationConsumerList::LocationConsumerList(QWidget* parent) : QListView(parent), m_model(new LocationConsumerModel(this)) {
  setObjectName(QStringLiteral("location-sharing-consumers"));
  setModel(m_model);
  setItemDelegate(new ConsumerRowDelegate(this));
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Subtitles are computed here and stored as text, so they stay as they are until the next call.
// The height follows the count: 3 people give 186 pixels, and an empty list collapses to 0.
void LocationConsumerList::setConsumers(const QList<LocationShareConsumer>& consumers) {
  const AppLocalizations& t = AppLocalizations::of(this);
  QList<LocationConsumerModel::Row> rows;
  rows.reserve(consumers.size());
  for (const LocationShareConsumer& c : consumers)
    rows.append({c.consumerId, LocationSharingController::nameOf(c), LocationSharingController::rowSubtitle(t, c)});
  m_model->setRows(std::move(rows));
  setFixedHeight(int(consumers.size()) * rowHeight);
}

QSize LocationConsumerList::sizeHint() const { return {300, m_model->rowCount() * rowHeight}; }

// A row that does not exist yields a null rectangle, which contains no point, so callers need no
// check of their own.
QRect LocationConsumerList::revokeRect(int row) const {
  const QRect r = visualRect(m_model->index(row, 0));
  return r.isValid() ? revokeBox(r, layoutDirection()) : QRect();
}

void LocationConsumerList::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid() &&
      revokeRect(index.row()).contains(event->position().toPoint())) {
    // The signal carries the id and not the row number, which could mean another person after a
    // reset. Returning at once also keeps the base class from working on after a slot may have
    // replaced the rows.
    Q_EMIT revokeRequested(index.data(LocationConsumerModel::consumerIdRole).toString());
    return;
  }
  QListView::mouseReleaseEvent(event);
}

// Without a current row these keys go to the base class like the others.
void LocationConsumerList::keyPressEvent(QKeyEvent* event) {
  const QModelIndex index = currentIndex();
  const int key = event->key();
  if (index.isValid() && (key == Qt::Key_Delete || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    Q_EMIT revokeRequested(index.data(LocationConsumerModel::consumerIdRole).toString());
    return;
  }
  QListView::keyPressEvent(event);
}

// Help positions arrive in viewport coordinates, the same as revokeRect(). The event counts as
// handled on the rest of the row too, where a tooltip left over from the button is hidden.
bool LocationConsumerList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && revokeRect(index.row()).contains(help->pos()))
      QToolTip::showText(help->globalPos(), AppLocalizations::of(this).text(tx::commPrivacyRevoke), viewport());
    else
      QToolTip::hideText();
    return true;
  }
  return QListView::viewportEvent(event);
}
