#pragma once

// The inbox's rows as one list view over a model: hundreds of rows cost
// one viewport. A read mark changes one row and repaints only that row.

#include "features/notifications/data/inbox_models.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

class NotificationListModel final : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role {
    KeyRole = Qt::UserRole + 1,  // "inbox-row-" + id
    DotKeyRole,                  // "inbox-unread-dot-" + id while unread, else empty
    IdRole,
    // Changes of this role alone (read flag, repeat count) keep every row's height.
    MarksRole,
  };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  const InboxNotification& at(int row) const { return m_items.at(row); }
  const QList<InboxNotification>& items() const { return m_items; }
  // The same rows in the same order change in place (one repaint per
  // changed row); anything else resets the list.
  void setItems(const QList<InboxNotification>& items);
  QModelIndex indexOfKey(const QString& key) const;

  // The title, else the message.
  static QString headlineOf(const InboxNotification& n);

private:
  QList<InboxNotification> m_items;
};

class NotificationRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit NotificationRowDelegate(QListView* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  int rowWidth(const QStyleOptionViewItem& option) const;
  int messageLines(const QString& message, int textWidth) const;

  QListView* m_view;
  // One-line advance of each paragraph of a message, so laying out many
  // rows again (a resize, a new page) costs no text layout.
  mutable QHash<QString, QList<int>> m_advances;
  QFont m_headBold, m_headMedium, m_message, m_meta, m_chip;
};

// The list view of the inbox: rows are found by their keys.
class NotificationListView final : public QListView {
  Q_OBJECT
public:
  // `growsWithContent`: as tall as its rows, for a page that scrolls as a
  // whole; the page's scrolling then exposes, and paints, only what shows.
  explicit NotificationListView(QWidget* parent = nullptr, bool growsWithContent = false);
  NotificationListModel* inboxModel() const { return m_model; }
  // The row's rectangle in the viewport; empty when there is no such row.
  QRect rectOfKey(const QString& key) const;

Q_SIGNALS:
  void opened(const InboxNotification& notification);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
  void updateGeometries() override;

private:
  NotificationListModel* m_model;
  bool m_growsWithContent;
};
