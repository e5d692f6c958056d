#pragma once

// A vertical list whose rows the user puts in order: a row moves only by its
// handle, by dragging it or, with the handle focused, by Alt+Up / Alt+Down
// (Ctrl works too). The list does not move rows itself: it asks its owner
// through reorderRequested, and the owner lays the rows out again in their
// new order. After such a relayout the moved row's handle gets the focus back
// and screen readers hear its new position.

#include "core/design_system/halvix_accessible.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;
class HalvixReorderableList;

// The grip a row is moved by. The owner places it inside its row.
class HalvixDragHandle final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  explicit HalvixDragHandle(QWidget* parent = nullptr);
  // What the row is called for screen readers ("Move <label>").
  void setRowLabel(const QString& label);
  QString rowLabel() const { return m_rowLabel; }
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {}
  QSize sizeHint() const override { return {24, 32}; }
  bool isDragging() const { return m_dragging; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  friend class HalvixReorderableList;
  QPointer<HalvixReorderableList> m_list;
  QString m_rowLabel;
  bool m_dragging = false;
};

class HalvixReorderableList final : public QWidget {
  Q_OBJECT
public:
  struct Row {
    QString key;  // stays with the row across relayouts
    QWidget* widget = nullptr;
    HalvixDragHandle* handle = nullptr;  // inside `widget`
  };

  explicit HalvixReorderableList(QWidget* parent = nullptr);
  // Replaces the rows (the old row widgets are deleted).
  void setRows(const QList<Row>& rows);
  int count() const { return static_cast<int>(m_rows.size()); }
  QWidget* rowWidget(int index) const;
  HalvixDragHandle* handle(int index) const;
  int indexOf(const HalvixDragHandle* handle) const;
  // Space between rows.
  void setSpacing(int spacing);

  // The slot a drag ends in: 0 before the first row … count() after the last.
  int slotAt(int y) const;
  // The row's position after a move to `slot` (slots count the positions
  // before the row is taken out).
  static int finalIndex(int oldIndex, int slot) { return oldIndex < slot ? slot - 1 : slot; }
  // The drop slot while a drag runs, else -1.
  int dropSlot() const { return m_dropSlot; }

Q_SIGNALS:
  // `slot` counts positions before the row at `oldIndex` is taken out; a
  // request never leaves the row where it was.
  void reorderRequested(int oldIndex, int slot);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  friend class HalvixDragHandle;
  void dragStarted(HalvixDragHandle* handle);
  void dragMoved(HalvixDragHandle* handle, const QPoint& globalPos);
  void dragEnded(HalvixDragHandle* handle, const QPoint& globalPos);
  void moveByKey(HalvixDragHandle* handle, int step);
  void request(int oldIndex, int slot);

  QVBoxLayout* m_column = nullptr;
  QList<Row> m_rows;
  int m_dragIndex = -1;
  int m_dropSlot = -1;
  QString m_movedKey;  // the row whose handle takes the focus after the relayout
};
