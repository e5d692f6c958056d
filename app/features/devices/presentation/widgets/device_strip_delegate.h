#pragma once

// Paints one power strip of the device list as a card: the header that folds
// it, the reach pill, and one row per socket with its schedule button and
// its switch (a spinner while the device has not confirmed). Input on those
// parts comes back as signals; the delegate keeps no state of its own.

#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <QElapsedTimer>

class DevicesController;

// Where the parts of a strip's card lie inside its row (left-to-right; the
// delegate mirrors them for right-to-left layouts).
struct DeviceStripLayout {
  static constexpr int outerX = 16;
  static constexpr int outerY = 6;
  static constexpr int headerHeight = 70;
  static constexpr int socketRowHeight = 52;
  static constexpr int noSocketsHeight = 40;
  static constexpr int bottomPadding = 6;

  static int rowHeight(int sockets, bool folded);
  static QRect card(const QRect& row);
  static QRect header(const QRect& row);
  static QRect socketRow(const QRect& row, int index);
  static QRect scheduleButton(const QRect& row, int index);
  static QRect socketSwitch(const QRect& row, int index);
  // `rect` as drawn for the direction.
  static QRect visual(Qt::LayoutDirection direction, const QRect& row, const QRect& rect);
};

class DeviceStripDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  explicit DeviceStripDelegate(const DevicesController* controller, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

signals:
  void foldClicked(const QString& deviceId);
  void switchClicked(const QString& deviceId, const QString& socketId);
  void scheduleClicked(const QString& deviceId, const QString& socketId);

private:
  void paintSocketRow(QPainter* painter, const QStyleOptionViewItem& option, int row, int socketIndex,
                      bool reachable) const;

  const DevicesController* m_controller;
  QElapsedTimer m_spin;
};
