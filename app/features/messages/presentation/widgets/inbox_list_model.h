#pragma once

// One row per tile of the inbox, in the controller's filtered order. When
// only some tiles changed (an unread count, a preview, a pin), just their
// rows are announced; a new order resets the rows.

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class MessagesHomeController;

class InboxListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role {
    keyRole = Qt::UserRole + 1,  // "conv:" + id, "conv:saved-messages"
    entryRole,                   // the entry map
    unreadRole,
    pinnedRole,
    onlineRole,
    blockedRole,
    deletingRole,
    selectedRole,
  };

  explicit InboxListModel(MessagesHomeController* controller, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The row of the tile with that key; -1 when it is not shown.
  int rowForKey(const QString& key) const;
  static QString keyFor(const QVariantMap& entry);

  // Follows the controller now (also called on every change).
  void sync();
  // What a screen reader says for a row (else the conversation's name).
  void setSpokenText(std::function<QString(const QModelIndex&)> spoken) { m_spoken = std::move(spoken); }

private:
  // The live marks of a tile: its unread count and flags.
  qint64 marksOf(const QVariantMap& entry, const QString& activeId) const;

  QPointer<MessagesHomeController> m_controller;
  QStringList m_keys;
  QVariantList m_rows;  // the entries shown; unchanged ones share their data
  QList<qint64> m_marks;
  QHash<QString, int> m_rowByKey;
  std::function<QString(const QModelIndex&)> m_spoken;
};
