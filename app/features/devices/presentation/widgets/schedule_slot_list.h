#pragma once

// The weekly plan's slot rows, painted: one model row per slot and a
// delegate that draws the row (day chip, "Active" box, socket glyph, time
// and action, edit and delete buttons) and answers its clicks, so a plan of
// a hundred slots and more is applied and repainted without a widget per row.
// Keys: Space flips the current row's box, Enter edits it, Delete removes it.

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

struct ScheduleSlotRow {
  QString name;  // "Mon-<id>" or "everyday-<id>": found again by it
  quint64 key = 0;  // the held slot's row key; 0 for an everyday row
  QString chip;  // the day chip's label; empty: none
  QString active;  // the muted word before the box; empty: none
  Qt::CheckState state = Qt::Unchecked;
  bool tinted = false;
  QString text;  // time and action
  bool on = true;  // the socket glyph in the online colour
  bool boxEnabled = true;
  bool editEnabled = true;
  bool deleteEnabled = true;
  std::function<void()> onToggle, onEdit, onDelete;
};

class ScheduleSlotModel final : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void setRows(QList<ScheduleSlotRow> rows);
  // Changes one row in place (its look and state, not its place).
  void setRow(int index, ScheduleSlotRow row);
  const ScheduleSlotRow& row(int index) const { return m_rows.at(index); }
  int indexOf(const QString& name) const;
  int indexOfKey(quint64 key) const;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  // Qt::DisplayRole: chip and text, the row's accessible name; Qt::CheckStateRole: the box.
  QVariant data(const QModelIndex& index, int role) const override;
  // Setting Qt::CheckStateRole asks the row to flip its box, as a tap does.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // A row as last painted, kept until the row or the look changes.
  struct Painted {
    QPixmap pixmap;
    QSize size;
    qreal dpr = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool focused = false;
  };
  Painted* painted(int index) const { return &m_painted[index]; }
  void forgetPainted() { m_painted.clear(); }

private:
  QList<ScheduleSlotRow> m_rows;
  mutable QHash<int, Painted> m_painted;
};

class ScheduleSlotList final : public QListView {
  Q_OBJECT
public:
  enum class Part { none, box, edit, remove };
  static constexpr int rowHeight = 38;
  static constexpr int gap = 6;

  explicit ScheduleSlotList(QString socketIcon, QWidget* parent = nullptr);
  ScheduleSlotModel* rows() const { return m_model; }
  void setRows(QList<ScheduleSlotRow> rows);
  const QString& socketIcon() const { return m_icon; }
  // The edit and delete buttons' names, shown as their tooltips.
  void setPartNames(QString edit, QString remove);
  // Where a row's part lies in the viewport, as laid out now.
  QRect partRect(int index, Part part) const;
  Part partAt(const QModelIndex& index, const QPoint& viewportPos) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // A second tap soon after the first is a tap of its own.
  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  void fitHeight();
  ScheduleSlotModel* m_model;
  QString m_icon;
  QString m_editName, m_removeName;
  QPersistentModelIndex m_pressed;
  Part m_pressedPart = Part::none;
};

class ScheduleSlotDelegate final : public QStyledItemDelegate {
public:
  explicit ScheduleSlotDelegate(ScheduleSlotList* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Draws the row afresh, at `option.rect`.
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, bool focused) const;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The parts of a row drawn in `rect` (the row's frame), mirrored for right to left.
  struct Layout {
    QRect frame, chip, label, box, icon, text, edit, remove;
  };
  Layout layout(const QRect& itemRect, Qt::LayoutDirection direction, const ScheduleSlotRow& row) const;

private:
  ScheduleSlotList* m_list;
};
