#pragma once

// The rows of the open conversation's message area for a list view, oldest
// at the top: the combined messages, albums and call records with their date
// headers. Rows are replaced as a whole when the thread changes; a reaction
// change repaints one row.

#include "features/messages/domain/message_area.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class ThreadListModel : public QAbstractListModel {
  Q_OBJECT
public:
  explicit ThreadListModel(QObject* parent = nullptr);

  // `rows` newest first, as MessageArea::combine gives them.
  void setRows(QList<MessageArea::Row> rows);
  const MessageArea::Row& rowAt(int index) const { return m_rows.at(index); }
  int count() const { return int(m_rows.size()); }
  // The index of the row whose key or server id is `keyOrId`; -1 when none.
  int indexOfKey(const QString& keyOrId) const;
  // Repaints the row of that key with new reactions.
  void setReactions(const QString& key, const QVariantList& reactions);

  // Selection by row key.
  void setSelectionMode(bool on);
  bool selectionMode() const { return m_selectionMode; }
  void toggleSelected(const QString& key);
  void clearSelection();
  const QSet<QString>& selectedKeys() const { return m_selected; }
  bool isSelected(const QString& key) const { return m_selected.contains(key); }

  // What a screen reader says for a row (else the message's text).
  void setSpokenText(std::function<QString(const MessageArea::Row&)> spoken) { m_spoken = std::move(spoken); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
  void selectionChanged();

private:
  QList<MessageArea::Row> m_rows;  // oldest first
  QHash<QString, int> m_indexByKey;
  QSet<QString> m_selected;
  bool m_selectionMode = false;
  std::function<QString(const MessageArea::Row&)> m_spoken;
};
