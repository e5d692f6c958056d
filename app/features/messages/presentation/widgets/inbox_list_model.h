#pragma once

// One row per tile of the inbox, in the controller's filtered order. When
// only some tiles changed (an unread count, a preview, a pin), just their
// rows are announced; an entry that moved on its own (a message) is moved
// row by row; a new order resets the rows.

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
    revisionRole,  // a number that changes whenever the row's entry does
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
  // Follows the controller's moves since the last sync; false when the
  // rows have to be compared anew.
  bool followMoves(const QVariantList& rows);

  QPointer<MessagesHomeController> m_controller;
  QStringList m_keys;
  QVariantList m_rows;  // the entries shown; unchanged ones share their data
  QList<qint64> m_marks;
  QList<quint64> m_revisions;  // per row, from m_revision
  quint64 m_revision = 0;
  mutable QHash<QString, int> m_rowByKey;  // made again on asking after rows moved
  mutable bool m_rowByKeyStale = false;
  quint64 m_shownBase = ~quint64(0);
  qsizetype m_movesSeen = 0;
  quint64 m_tilesSeen = ~quint64(0);
  std::function<QString(const QModelIndex&)> m_spoken;
};
