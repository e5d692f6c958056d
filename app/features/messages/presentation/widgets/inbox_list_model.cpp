#include "features/messages/presentation/widgets/inbox_list_model.h"

#include "features/messages/domain/inbox_list.h"
#include "features/messages/presentation/controller/messages_home_controller.h"

#include <QVariantList>

#include <algorithm>

InboxListModel::InboxListModel(MessagesHomeController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
  connect(controller, &MessagesHomeController::changed, this, &InboxListModel::sync);
  sync();
}

QString InboxListModel::keyFor(const QVariantMap& entry) {
  if (entry.value(QStringLiteral("isSavedMessages")).toBool()) return QStringLiteral("conv:saved-messages");
  return QStringLiteral("conv:") + entry.value(QStringLiteral("userId")).toString();
}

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

void InboxListModel::sync() {
  if (!m_controller) return;
  const QVariantList& rows = m_controller->filteredConversations();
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
    beginResetModel();
    m_rows = rows;
    m_marks = marks;
    m_keys.clear();
    m_rowByKey.clear();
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
    const QModelIndex at = index(i);
    Q_EMIT dataChanged(at, at);
  }
}

int InboxListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_keys.size()); }

int InboxListModel::rowForKey(const QString& key) const { return m_rowByKey.value(key, -1); }

QVariant InboxListModel::data(const QModelIndex& index, int role) const {
  if (!m_controller || !index.isValid() || index.row() >= m_keys.size()) return {};
  const QVariantList& rows = m_controller->filteredConversations();
  if (index.row() >= rows.size()) return {};
  const QVariantMap entry = rows.at(index.row()).toMap();
  const QString id = entry.value(QStringLiteral("userId")).toString();
  switch (role) {
    case keyRole:
      return m_keys.at(index.row());
    case Qt::AccessibleTextRole:
      if (m_spoken) return m_spoken(index);
      return entry.value(QStringLiteral("displayName"));
    case Qt::DisplayRole:
      return entry.value(QStringLiteral("displayName"));
    case entryRole:
      return entry;
    case unreadRole:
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
