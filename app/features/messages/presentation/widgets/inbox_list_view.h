#pragma once

// A list of rows of one fixed height, top to bottom, each as wide as the
// viewport. Where a row is follows from its number alone, so the view keeps
// no layout of its own: a row that moves, comes or goes costs the rows on
// screen, not the rows in the model. It is a QListView to its callers
// (keyboard, hover, per-pixel scrolling, accessibility), without hidden
// rows, wrapping or icon mode.

#include <QListView>
#include <QColor>
#include <QPersistentModelIndex>

#include <functional>
#include <utility>

class InboxListView : public QListView {
  Q_OBJECT
public:
  explicit InboxListView(int rowHeight, QWidget* parent = nullptr);

  int rowHeight() const { return m_rowHeight; }
  // What lies under the list, when it is one colour. While that colour is
  // opaque the list paints it itself and nothing under it is painted: rows
  // get it as the option's backgroundBrush, and the delegate covers its row
  // with it.
  void setBackdrop(std::function<QColor()> colour) { m_backdrop = std::move(colour); }

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void doItemsLayout() override;

protected:
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  QSize viewportSizeHint() const override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  int rows() const;
  // The rows that meet the band [top, bottom] of the viewport, clamped.
  std::pair<int, int> rowsIn(int top, int bottom) const;
  // The row under the pointer, repainting the one it leaves and the one it enters.
  void setHover(const QModelIndex& index);

  int m_rowHeight;
  std::function<QColor()> m_backdrop;
  QPersistentModelIndex m_hover;
};
