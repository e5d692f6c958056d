/*
 * Lets a list view or a tab bar be read through HalvixAccessibleParts. partsOf picks an adapter
 * for the widget, and the adapter asks the model, selection and geometry anew on each call, so it
 * holds no copy that a model change could make stale. The adapters watch their widget through a
 * QPointer and report no parts once it is gone. Row links take a side path: setRowLinks leaves a
 * callback in a child object of the view, where ListParts finds it when a row's links are asked
 * for.
 */
#include "core/design_system/halvix_accessible_views.h"

#include "core/design_system/halvix_list_keys.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QTabBar>

#include <functional>
#include <utility>

namespace {

// The row links a screen gave its list, kept with the list.
class RowLinks final : public QObject {
public:
  // The view is the QObject parent, so the callback is destroyed with it and needs no other owner.
  RowLinks(QAbstractItemView* view, std::function<QList<HalvixAccessibleLink>(const QModelIndex&)> links)
      : QObject(view), links(std::move(links)) {}
  // Searches the view's direct children with dynamic_cast, because the class has no Q_OBJECT for
  // qobject_cast to rely on. Null means that no links were set.
  static RowLinks* of(const QAbstractItemView* view) {
    if (!view) return nullptr;
    for (QObject* child : view->children())
      if (auto* found = dynamic_cast<RowLinks*>(child)) return found;
    return nullptr;
  }
  std::function<QList<HalvixAccessibleLink>(const QModelIndex&)> links;
};

// The rows of a list under its root, in order.
class ListParts final : public HalvixAccessibleParts {
public:
  explicit ListParts(QListView* view) : m_view(view) {}

  // Hidden rows are counted too, so a part's index is the same number as its model row.
  int partCount() const override {
    const QAbstractItemModel* model = m_view ? m_view->model() : nullptr;
    return model ? model->rowCount(m_view->rootIndex()) : 0;
  }
  HalvixAccessibleState partState(int index) const override {
    HalvixAccessibleState s;
    s.role = QAccessible::ListItem;
    const QModelIndex row = at(index);
    // An index without a row gives a nameless list item with the default state.
    if (!row.isValid()) return s;
    s.name = row.data(Qt::AccessibleTextRole).toString();
    if (s.name.isEmpty()) s.name = row.data(Qt::DisplayRole).toString();
    s.description = row.data(Qt::AccessibleDescriptionRole).toString();
    const QItemSelectionModel* selection = m_view->selectionModel();
    s.selected = selection && selection->isSelected(row);
    const Qt::ItemFlags flags = row.flags();
    // A row is a stop only when it is both enabled and selectable, which leaves out headings and
    // dividers that lack either flag.
    s.focusable = (flags & Qt::ItemIsEnabled) && (flags & Qt::ItemIsSelectable);
    const QVariant check = row.data(Qt::CheckStateRole);
    // The flag alone is not enough: a QListWidgetItem, for one, has it by default. Only a row that
    // also holds a check state is read as checkable.
    s.checkable = (flags & Qt::ItemIsUserCheckable) && check.isValid();
    s.checked = s.checkable && check.toInt() == Qt::Checked;
    return s;
  }
  QRect partRect(int index) const override {
    const QModelIndex row = at(index);
    if (!row.isValid() || m_view->isRowHidden(index)) return {};
    // visualRect is in viewport coordinates, while a part's rectangle must be in the widget's.
    // With the viewport at (1, 1), a visible row at y 40 is reported at y 41.
    const QRect shown = m_view->visualRect(row).intersected(m_view->viewport()->rect());
    return shown.isEmpty() ? QRect() : shown.translated(m_view->viewport()->pos());
  }
  void activatePart(int index) override {
    const QModelIndex row = at(index);
    if (!row.isValid() || !(row.flags() & Qt::ItemIsEnabled)) return;
    // A drop-down's list picks the row as a click in it would.
    for (QWidget* up = m_view->parentWidget(); up; up = up->parentWidget())
      if (auto* combo = qobject_cast<QComboBox*>(up)) {
        // setCurrentIndex does not emit activated, which QComboBox keeps for a user's choice, so
        // the signal is emitted by hand below.
        combo->setCurrentIndex(index);
        combo->hidePopup();
        Q_EMIT combo->activated(index);
        return;
      }
    // The row becomes current before it is opened, so handlers that ask the view for its current
    // index find this row.
    m_view->setCurrentIndex(row);
    // What Enter does there.
    if (HalvixListKeys* keys = HalvixListKeys::of(m_view))
      keys->open(row);
    else
      Q_EMIT m_view->activated(row);
  }
  int focusedPart() const override {
    const QModelIndex current = m_view ? m_view->currentIndex() : QModelIndex();
    // A current index under another parent is not one of these parts, and its row number would
    // point at the wrong one.
    return current.isValid() && current.parent() == m_view->rootIndex() ? current.row() : -1;
  }
  // Widgets a screen put in the rows (buttons, an answer's own view).
  QList<QWidget*> partsWidgets() const override {
    // The viewport stands for all the widgets in the rows, so the first child that is not a window
    // settles the answer.
    QWidget* viewport = m_view ? m_view->viewport() : nullptr;
    if (!viewport) return {};
    for (QObject* child : viewport->children())
      if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) return {viewport};
    return {};
  }
  QList<HalvixAccessibleLink> partLinks(int index) const override {
    const RowLinks* links = RowLinks::of(m_view);
    const QModelIndex row = at(index);
    return links && links->links && row.isValid() ? links->links(row) : QList<HalvixAccessibleLink>();
  }

private:
  // Maps a part to the column the view displays, under its root. A negative index or a missing
  // view or model gives an invalid index, which the callers test for.
  QModelIndex at(int index) const {
    const QAbstractItemModel* model = m_view ? m_view->model() : nullptr;
    return model && index >= 0 ? model->index(index, m_view->modelColumn(), m_view->rootIndex()) : QModelIndex();
  }
  QPointer<QListView> m_view;
};

// The tabs of a bar, with the tab index as the part index. The current tab is reported both as
// selected and as the part with the keyboard.
class TabParts final : public HalvixAccessibleParts {
public:
  explicit TabParts(QTabBar* bar) : m_bar(bar) {}

  QAccessible::Role partsRole() const override { return QAccessible::PageTabList; }
  QString partsName() const override {
    return m_bar && m_bar->currentIndex() >= 0 ? name(m_bar->currentIndex()) : QString();
  }
  int partCount() const override { return m_bar ? m_bar->count() : 0; }
  HalvixAccessibleState partState(int index) const override {
    HalvixAccessibleState s;
    s.role = QAccessible::PageTab;
    if (!m_bar || index >= m_bar->count()) return s;
    s.name = name(index);
    s.description = m_bar->tabToolTip(index);
    s.selected = index == m_bar->currentIndex();
    return s;
  }
  QRect partRect(int index) const override {
    if (!m_bar || !m_bar->isTabVisible(index)) return {};
    // tabRect is already in the bar's coordinates, so it is only clipped: a tab scrolled out of
    // the bar gives an empty rectangle.
    return m_bar->tabRect(index).intersected(m_bar->rect());
  }
  void activatePart(int index) override {
    if (m_bar && m_bar->isTabEnabled(index)) m_bar->setCurrentIndex(index);
  }
  int focusedPart() const override { return m_bar ? m_bar->currentIndex() : -1; }

private:
  // Prefers the accessible name set on the tab. Otherwise the tab text is used without its
  // mnemonic marker, so "&File" is read as "File". Callers check m_bar first.
  QString name(int index) const {
    const QString own = m_bar->accessibleTabName(index);
    return own.isEmpty() ? QString(m_bar->tabText(index)).remove(QLatin1Char('&')) : own;
  }
  QPointer<QTabBar> m_bar;
};

}  // namespace

// The caller owns the adapter, not the widget. Subclasses such as QListWidget match as well, and a
// null widget gives no parts.
std::unique_ptr<HalvixAccessibleParts> HalvixAccessibleViews::partsOf(QWidget* widget) {
  if (auto* list = qobject_cast<QListView*>(widget)) return std::make_unique<ListParts>(list);
  if (auto* bar = qobject_cast<QTabBar*>(widget)) return std::make_unique<TabParts>(bar);
  return nullptr;
}

void HalvixAccessibility::setRowLinks(QAbstractItemView* view,
                                      std::function<QList<HalvixAccessibleLink>(const QModelIndex&)> links) {
  if (!view) return;
  install();
  // An existing holder gets the new callback, as a second holder would be passed over by
  // RowLinks::of, which returns the first it finds.
  if (RowLinks* kept = RowLinks::of(view))
    kept->links = std::move(links);
  else
    new RowLinks(view, std::move(links));
}
