/*
 * Mirrors the controller's filtered conversations as a flat list model. Keys, rows, marks and
 * revisions are parallel lists sharing one row index, so an insert, removal or move has to touch
 * all four between Qt's begin and end calls. On each controller change sync() first replays the
 * logged moves through followMoves(); if that fails, or the tiles' revision has changed, it
 * compares the whole list and announces single rows or resets the model.
 */
#include "features/messages/presentation/widgets/inbox_list_model.h"

#include "features/messages/domain/inbox_list.h"
#include "features/messages/presentation/controller/messages_home_controller.h"

#include <QSet>
#include <QVariantList>

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace {

// Moves one value of `list` from `from` to `to` by shifting the values
// between as bytes (they are relocatable), not by swapping each along.
template <typename T>
void inboxModelMoveOne(QList<T>& list, qsizetype from, qsizetype to) {
  // Moving raw bytes runs no constructor or destructor, which is sound because each value ends up
  // in the list exactly once. Both positions must be valid: moving 0 to 2 turns A B C D into B C A
  // D.
  static_assert(QTypeInfo<T>::isRelocatable);
  if (from == to) return;
  T* values = list.data();
  alignas(T) unsigned char held[sizeof(T)];
  std::memcpy(held, static_cast<void*>(values + from), sizeof(T));
  if (from < to)
    std::memmove(static_cast<void*>(values + from), static_cast<void*>(values + from + 1), size_t(to - from) * sizeof(T));
  else
    std::memmove(static_cast<void*>(values + to + 1), static_cast<void*>(values + to), size_t(from - to) * sizeof(T));
  std::memcpy(static_cast<void*>(values + to), held, sizeof(T));
}

}  // namespace

InboxListModel::InboxListModel(MessagesHomeController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
  connect(controller, &MessagesHomeController::changed, this, &InboxListModel::sync);
  sync();
}

QString InboxListModel::keyFor(const QVariantMap& entry) {
  if (entry.value(QStringLiteral("isSavedMessages")).toBool()) return QStringLiteral("conv:saved-messages");
  return QStringLiteral("conv:") + entry.value(QStringLiteral("userId")).toString();
}

// Packs what a tile shows besides its entry into one number, so that one comparison finds a
// change. The unread count sits above the low 8 flag bits: 3 unread, pinned and active gives 768 +
// 1 + 16 = 785.
qint64 InboxListModel::marksOf(const QVariantMap& entry, const QString& activeId) const {
  const QString id = entry.value(QStringLiteral("userId")).toString();
  qint64 marks = qint64(std::max(0, m_controller->unreadFor(id))) << 8;
  if (m_controller->pinnedIds().contains(id)) marks |= 1;
  if (m_controller->onlineIds().contains(id)) marks |= 2;
  if (m_controller->blockedIds().contains(id)) marks |= 4;
  if (m_controller->deletingIds().contains(id)) marks |= 8;
  if (!activeId.isEmpty() && activeId == id) marks |= 16;
  return marks;
}

bool InboxListModel::followMoves(const QVariantList& rows) {
  // m_movesSeen counts moves from the start of the log, and begin is the number of the oldest one
  // still held. With begin 40, 5 moves held and 43 seen, the last two are replayed; with 38 seen,
  // moves are missing and the full comparison must take over.
  const qsizetype begin = m_controller->shownMovesBegin();
  const QList<MessagesHomeController::ShownMove>& moves = m_controller->shownMoves();
  if (m_controller->shownBase() != m_shownBase || m_movesSeen < begin || m_movesSeen > begin + moves.size())
    return false;
  // The rows the moved entries are in now.
  QHash<QString, qsizetype> placed;
  for (qsizetype n = m_movesSeen - begin; n < moves.size(); ++n) {
    const MessagesHomeController::ShownMove& move = moves.at(n);
    const qsizetype from = move.from, to = move.to;
    const QString key = keyFor({{QStringLiteral("userId"), move.id}});
    // A negative from means an insertion and a negative to a removal. With 5 rows an insertion may
    // go to row 5, but a move only to row 4, since the entry has left the list by then.
    if (from >= m_keys.size() || (from >= 0 && m_keys.at(from) != key) ||
        to > m_keys.size() - (from >= 0 ? 1 : 0))
      return false;
    if (from >= 0 && to >= 0) {
      if (from != to) {
        // Qt counts the destination before the row leaves.
        beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(to > from ? to + 1 : to));
        inboxModelMoveOne(m_keys, from, to);
        inboxModelMoveOne(m_rows, from, to);
        inboxModelMoveOne(m_marks, from, to);
        inboxModelMoveOne(m_revisions, from, to);
        endMoveRows();
      }
    } else if (from >= 0) {
      beginRemoveRows(QModelIndex(), int(from), int(from));
      m_keys.remove(from);
      m_rows.remove(from);
      m_marks.remove(from);
      m_revisions.remove(from);
      endRemoveRows();
    } else if (to >= 0) {
      beginInsertRows(QModelIndex(), int(to), int(to));
      m_keys.insert(to, key);
      // A placeholder: later moves may still shift this row, so its place in the new list is known
      // only after the loop, which is when the value and marks are filled in.
      m_rows.insert(to, QVariant());
      m_marks.insert(to, 0);
      m_revisions.insert(to, ++m_revision);
      endInsertRows();
    }
    m_rowByKeyStale = true;
    // Keeps earlier entries' rows right through this move, first for the departure and then for
    // the arrival. For a move from 2 to 5, an entry at 4 goes to 3, while one at 6 goes to 5 and
    // back to 6.
    for (auto it = placed.begin(); it != placed.end(); ++it) {
      if (from >= 0 && it.value() > from) --it.value();
      if (to >= 0 && it.value() >= to) ++it.value();
    }
    if (to >= 0)
      placed.insert(key, to);
    else
      placed.remove(key);
  }
  m_movesSeen = begin + moves.size();
  if (rows.size() != m_keys.size()) return false;
  // The entries that moved take their values and marks from the list.
  const auto active = m_controller->activeChat();
  const QString activeId = active ? active->value(QStringLiteral("userId")).toString() : QString();
  for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
    const int i = int(it.value());
    if (m_keys.at(i) != it.key() || keyFor(rows.at(i).toMap()) != it.key()) return false;
    m_rows[i] = rows.at(i);
    m_marks[i] = marksOf(rows.at(i).toMap(), activeId);
    m_revisions[i] = ++m_revision;
    const QModelIndex at = index(i);
    Q_EMIT dataChanged(at, at);
  }
  return true;
}

void InboxListModel::sync() {
  if (!m_controller) return;
  // followMoves() has to come first in the condition below, because it also applies the moves.
  // When tiles changed too, the order then usually matches already and the full pass can announce
  // single rows instead of resetting.
  const QVariantList& rows = m_controller->filteredConversations();
  // Entries that moved on their own: just their rows, unless marks changed too.
  if (followMoves(rows) && m_tilesSeen == m_controller->tilesRevision()) return;
  m_shownBase = m_controller->shownBase();
  m_movesSeen = m_controller->shownMovesBegin() + m_controller->shownMoves().size();
  m_tilesSeen = m_controller->tilesRevision();
  const auto active = m_controller->activeChat();
  const QString activeId = active ? active->value(QStringLiteral("userId")).toString() : QString();
  QList<qint64> marks;
  marks.reserve(rows.size());
  for (const QVariant& v : rows) marks.append(marksOf(v.toMap(), activeId));
  // The same entries in the same order: only changed tiles are announced.
  // An entry that did not change shares its data, so most rows need no key.
  bool sameOrder = rows.size() == m_rows.size();
  for (int i = 0; sameOrder && i < rows.size(); ++i)
    sameOrder = rows.at(i) == m_rows.at(i) || keyFor(rows.at(i).toMap()) == m_keys.at(i);
  if (!sameOrder) {
    // A reset invalidates the views' persistent indexes, so it is kept for a changed set or order
    // of entries.
    beginResetModel();
    m_rows = rows;
    m_marks = marks;
    m_revisions.resize(rows.size());
    for (quint64& revision : m_revisions) revision = ++m_revision;
    m_keys.clear();
    m_rowByKey.clear();
    m_rowByKeyStale = false;
    for (const QVariant& v : rows) {
      m_rowByKey.insert(keyFor(v.toMap()), int(m_keys.size()));
      m_keys.append(keyFor(v.toMap()));
    }
    endResetModel();
    return;
  }
  for (int i = 0; i < rows.size(); ++i) {
    // Entries that did not change share their data, so this is a pointer test.
    if (marks.at(i) == m_marks.at(i) && rows.at(i) == m_rows.at(i)) continue;
    m_marks[i] = marks.at(i);
    m_rows[i] = rows.at(i);
    // The counter is shared by all rows and only counts up, so a changed row gets a number no
    // other row has.
    m_revisions[i] = ++m_revision;
    const QModelIndex at = index(i);
    Q_EMIT dataChanged(at, at);
  }
}

int InboxListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_keys.size()); }

// Moves only mark the lookup as stale, and it is rebuilt on the next query, so a run of moves
// costs one rebuild. An unknown key gives -1.
int InboxListModel::rowForKey(const QString& key) const {
  if (m_rowByKeyStale) {
    m_rowByKey.clear();
    for (qsizetype i = 0; i < m_keys.size(); ++i) m_rowByKey.insert(m_keys.at(i), int(i));
    m_rowByKeyStale = false;
  }
  return m_rowByKey.value(key, -1);
}

QVariant InboxListModel::data(const QModelIndex& index, int role) const {
  if (!m_controller || !index.isValid() || index.row() >= m_keys.size()) return {};
  if (role == keyRole) return m_keys.at(index.row());
  if (role == revisionRole) return m_revisions.at(index.row());
  // The rows as last announced, which a change not yet told does not move.
  const QVariantMap entry = m_rows.at(index.row()).toMap();
  const QString id = entry.value(QStringLiteral("userId")).toString();
  switch (role) {
    case Qt::AccessibleTextRole:
      if (m_spoken) return m_spoken(index);
      return entry.value(QStringLiteral("displayName"));
    case Qt::DisplayRole:
      return entry.value(QStringLiteral("displayName"));
    case entryRole:
      return entry;
    case unreadRole:
      // This and the flag roles below ask the controller at the time of the call, so they can be
      // ahead of the entry and revision until the next sync().
      return m_controller->unreadFor(id);
    case pinnedRole:
      return m_controller->pinnedIds().contains(id);
    case onlineRole:
      return m_controller->onlineIds().contains(id);
    case blockedRole:
      return m_controller->blockedIds().contains(id);
    case deletingRole:
      return m_controller->deletingIds().contains(id);
    case selectedRole: {
      const auto active = m_controller->activeChat();
      return active && active->value(QStringLiteral("userId")).toString() == id;
    }
    default:
      return {};
  }
}
