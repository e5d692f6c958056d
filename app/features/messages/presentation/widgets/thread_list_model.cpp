/*
 * Keeps the message area's rows for a list view, together with a hash that finds a row by its
 * message key, its server id or the key of an album member. setRows() replaces the rows, rebuilds
 * the hash and trims the selection in one pass; the other changes keep the row order and only
 * announce dataChanged. The hash holds positions, so a change of order has to go through
 * setRows().
 */
#include "features/messages/presentation/widgets/thread_list_model.h"

#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"

#include <algorithm>
#include <utility>

ThreadListModel::ThreadListModel(QObject* parent) : QAbstractListModel(parent) {}

void ThreadListModel::setRows(QList<MessageArea::Row> rows) {
  std::reverse(rows.begin(), rows.end());
  beginResetModel();
  m_rows = std::move(rows);
  m_indexByKey.clear();
  // Room for two entries a row, its key and its id.
  m_indexByKey.reserve(m_rows.size() * 2);
  // The keys still there are only needed to trim a selection.
  const bool trimSelection = !m_selected.isEmpty();
  QSet<QString> keys;
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    const MessageArea::Row& row = m_rows.at(i);
    // Only message rows can be looked up or stay selected; other kinds are shown but not indexed.
    if (row.kind != MessageArea::Row::Kind::message) continue;
    const QString key = row.key.isEmpty() ? dmMessageKey(row.data) : row.key;
    m_indexByKey.insert(key, int(i));
    if (trimSelection) keys.insert(key);
    const QString id = dmResolveMessageIdentifier(row.data);
    if (!id.isEmpty()) m_indexByKey.insert(id, int(i));
    // Album members answer for their album.
    for (const QVariant& member : row.data.value(QStringLiteral("albumMessages")).toList()) {
      const QString memberKey = dmMessageKey(member.toMap());
      // A row already indexed under this key keeps it; a message row that comes later still takes
      // its own key over.
      if (!m_indexByKey.contains(memberKey)) m_indexByKey.insert(memberKey, int(i));
    }
  }
  endResetModel();
  // Rows that left the thread leave the selection.
  if (!trimSelection) return;
  const qsizetype before = m_selected.size();
  // Compared with row keys alone, so a server id or an album member's key in the selection would
  // be dropped here.
  m_selected.intersect(keys);
  if (m_selected.size() != before) Q_EMIT selectionChanged();
}

int ThreadListModel::indexOfKey(const QString& keyOrId) const { return m_indexByKey.value(keyOrId, -1); }

void ThreadListModel::setReactions(const QString& key, const QVariantList& reactions) {
  const int i = indexOfKey(key);
  if (i < 0) return;
  m_rows[i].data.insert(QStringLiteral("reactions"), reactions);
  const QModelIndex at = index(i);
  Q_EMIT dataChanged(at, at);
}

void ThreadListModel::setSelectionMode(bool on) {
  if (m_selectionMode == on) return;
  m_selectionMode = on;
  // Leaving the mode empties the selection, and toggling does nothing outside it, so each start of
  // the mode begins with none selected.
  if (!on) m_selected.clear();
  // Every row is announced, as the mode concerns them all. An empty model has no first or last
  // index to name.
  if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
  Q_EMIT selectionChanged();
}

void ThreadListModel::toggleSelected(const QString& key) {
  if (!m_selectionMode || key.isEmpty()) return;
  // remove() returns false when the key was absent, which is the case for adding it.
  if (!m_selected.remove(key)) m_selected.insert(key);
  const int i = indexOfKey(key);
  if (i >= 0) Q_EMIT dataChanged(index(i), index(i));
  Q_EMIT selectionChanged();
}

void ThreadListModel::clearSelection() {
  if (m_selected.isEmpty()) return;
  m_selected.clear();
  if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
  Q_EMIT selectionChanged();
}

// A flat list: a valid parent is a row, and rows have no children.
int ThreadListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ThreadListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const MessageArea::Row& row = m_rows.at(index.row());
  // The spoken text, once set, answers for every kind of row; otherwise the role falls back to the
  // display text.
  if (role == Qt::AccessibleTextRole && m_spoken) return m_spoken(row);
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return row.kind == MessageArea::Row::Kind::call ? QVariant(QStringLiteral("call"))
                                                   : row.data.value(QStringLiteral("body"));
  return {};
}
