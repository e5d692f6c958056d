/*
 * Adds keyboard handling to an item view from outside, as an event filter that is also the view's
 * child. Focus coming in makes sure a visible row is current, move keys pass on to the view and
 * are checked afterwards, and opening keys go to the callback and stop here. A delegate calls
 * paintCurrent() to ring the row that results.
 */
#include "core/design_system/halvix_list_keys.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>
#include <QTimer>

HalvixListKeys* HalvixListKeys::attach(QAbstractItemView* view, std::function<void(const QModelIndex&)> open,
                                       Start start) {
  return new HalvixListKeys(view, std::move(open), start);
}

HalvixListKeys::HalvixListKeys(QAbstractItemView* view, std::function<void(const QModelIndex&)> open, Start start)
    : QObject(view), m_view(view), m_open(std::move(open)), m_start(start) {
  HalvixAccessibility::install();
  view->setFocusPolicy(Qt::StrongFocus);
  view->installEventFilter(this);
  // A model that starts over loses the current row; the keyboard keeps one.
  if (QAbstractItemModel* model = view->model())
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
      // Without focus nothing is needed yet: the next FocusIn makes the same call.
      if (m_view->hasFocus()) showCurrent();
    });
}

// Finds the object among the view's direct children, where the constructor's parent puts it. The
// class has no Q_OBJECT, so the search uses dynamic_cast.
HalvixListKeys* HalvixListKeys::of(const QAbstractItemView* view) {
  if (!view) return nullptr;
  for (QObject* child : view->children())
    if (auto* keys = dynamic_cast<HalvixListKeys*>(child)) return keys;
  return nullptr;
}

bool HalvixListKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_view) return false;
  if (event->type() == QEvent::FocusIn) {
    showCurrent();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // A key that finds no row further (Down on the last, End at the end)
      // still tells a reader which row the keyboard is on; one that moves
      // it is told by the view.
      const QPersistentModelIndex before = m_view->currentIndex();
      // The filter runs before the view handles the key, so the comparison has to wait for the
      // event loop. The persistent index follows its row if the model shifts rows meanwhile, and
      // turns invalid if the row is removed, in which case nothing is said.
      QTimer::singleShot(0, this, [this, before] {
        if (before.isValid() && m_view->currentIndex() == before) sayCurrent();
      });
      return false;
    }
    default:
      break;
  }
  const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
  // Shift does not stop a row from opening; with Ctrl or Alt the key stays the view's.
  if (!opens || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
  const QModelIndex current = m_view->currentIndex();
  if (!current.isValid() || !m_open) return false;
  m_open(current);
  // Consumed, so the view does not act on the same key as well.
  return true;
}

void HalvixListKeys::sayCurrent() const {
  const QModelIndex current = m_view->currentIndex();
  if (!QAccessible::isActive() || !m_view->hasFocus() || !current.isValid()) return;
  QAccessibleEvent focused(m_view, QAccessible::Focus);
  focused.setChild(current.row());
  QAccessible::updateAccessibility(&focused);
}

void HalvixListKeys::showCurrent() {
  QAbstractItemModel* model = m_view->model();
  QItemSelectionModel* selection = m_view->selectionModel();
  if (!model || !selection || model->rowCount(m_view->rootIndex()) == 0) return;
  const QRect shown = m_view->viewport()->rect();
  const QModelIndex current = m_view->currentIndex();
  // A current row that is even partly in sight is kept, so returning focus does not lose the
  // user's place.
  if (current.isValid() && m_view->visualRect(current).intersects(shown)) return;
  // Probes halfway across, 2 pixels inside the edge: a 300x400 viewport is probed at (150, 2) for
  // firstShown and at (150, 397) for lastShown, as bottom() is 399.
  QModelIndex pick = m_start == Start::firstShown ? m_view->indexAt(shown.topLeft() + QPoint(shown.width() / 2, 2))
                                                  : m_view->indexAt(QPoint(shown.width() / 2, shown.bottom() - 2));
  // The probe may hit empty space, as when five rows do not reach the bottom; lastShown then takes
  // row 4, the model's last.
  if (!pick.isValid())
    pick = model->index(m_start == Start::firstShown ? 0 : model->rowCount(m_view->rootIndex()) - 1, 0, m_view->rootIndex());
  // NoUpdate moves only the current row and leaves the selection as it was.
  selection->setCurrentIndex(pick, QItemSelectionModel::NoUpdate);
  m_view->scrollTo(pick);
}

void HalvixListKeys::paintCurrent(QPainter* painter, const QStyleOptionViewItem& option, qreal radius) {
  if (!(option.state & QStyle::State_HasFocus)) return;
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // The state flag alone is not enough when the option names an item view: that view must hold the
  // keyboard itself.
  if (view && !view->hasFocus()) return;
  const QRectF box = QRectF(option.rect).adjusted(2, 2, -2, -2);
  HalvixAccessibility::paintFocusRing(*painter, HalvixPaint::roundedRect(box, radius), hv(option.widget).primary);
}
