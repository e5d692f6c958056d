#include "features/messages/presentation/widgets/inbox_list_model.h"

#include "features/messages/domain/inbox_list.h"
#include "features/messages/presentation/controller/messages_home_controller.h"

#include <QVariantList>

InboxListModel::InboxListModel(MessagesHomeController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
  connect(controller, &MessagesHomeController::changed, this, &InboxListModel::sync);
  sync();
}

QString InboxListModel::keyFor(const QVariantMap& entry) {
  if (entry.value(QStringLiteral("isSavedMessages")).toBool()) return QStringLiteral("conv:saved-messages");
  return QStringLiteral("conv:") + entry.value(QStringLiteral("userId")).toString();
}

QString InboxListModel::paintSignature(const QVariantMap& entry) const {
  const QString id = entry.value(QStringLiteral("userId")).toString();
  const auto active = m_controller->activeChat();
  return InboxList::conversationSignature(entry) + QLatin1Char('|') + QString::number(m_controller->unreadFor(id)) +
         (m_controller->pinnedIds().contains(id) ? QLatin1Char('P') : QLatin1Char('-')) +
         (m_controller->onlineIds().contains(id) ? QLatin1Char('O') : QLatin1Char('-')) +
         (m_controller->blockedIds().contains(id) ? QLatin1Char('B') : QLatin1Char('-')) +
         (m_controller->deletingIds().contains(id) ? QLatin1Char('D') : QLatin1Char('-')) +
         (active && active->value(QStringLiteral("userId")).toString() == id ? QLatin1Char('S') : QLatin1Char('-'));
}

void InboxListModel::sync() {
  if (!m_controller) return;
  const QVariantList& rows = m_controller->filteredConversations();
  QStringList keys, signatures;
  keys.reserve(rows.size());
  signatures.reserve(rows.size());
  for (const QVariant& v : rows) {
    const QVariantMap entry = v.toMap();
    keys.append(keyFor(entry));
    signatures.append(paintSignature(entry));
  }
  if (keys != m_keys) {
    beginResetModel();
    m_keys = keys;
    m_signatures = signatures;
    m_rowByKey.clear();
    for (int i = 0; i < m_keys.size(); ++i) m_rowByKey.insert(m_keys.at(i), i);
    endResetModel();
    return;
  }
  for (int i = 0; i < signatures.size(); ++i) {
    if (signatures.at(i) == m_signatures.at(i)) continue;
    m_signatures[i] = signatures.at(i);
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
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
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
