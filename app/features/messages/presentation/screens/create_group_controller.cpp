/*
 * Holds what the page picks and types, and turns it into one group request. load() fills the
 * connections once, the setters change the state and create() checks it before sending. Listeners
 * read the state again on changed(), while created() fires only after the request returned a
 * group. Both coroutines can outlive the object, so each checks a QPointer to itself after its
 * wait before touching members.
 */
#include "features/messages/presentation/screens/create_group_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/message_service.h"
#include "features/messages/data/group_chat_api.h"
#include "l10n/keys/msg.h"

#include <QHash>
#include <QPointer>

#include <exception>

CreateGroupController::CreateGroupController(QObject* parent) : QObject(parent) {
  m_show = [](const QString& text) { MessageService::show(text); };
}

QString CreateGroupController::label(const ConnectionUser& user) {
  // Trimming drops the joining space when one name is missing: no first name and "Lee" gives "
  // Lee", then "Lee".
  const QString full = (user.firstName.value_or(QString()) + QLatin1Char(' ') + user.lastName.value_or(QString())).trimmed();
  if (!full.isEmpty()) return full;
  if (user.accountName && !user.accountName->isEmpty()) return QStringLiteral("@") + *user.accountName;
  if (user.email && !user.email->isEmpty()) return *user.email;
  return user.userId;
}

QCoro::Task<> CreateGroupController::load() {
  const QPointer<CreateGroupController> self(this);
  QList<ConnectionListItem> loaded;
  try {
    const QString kind = QStringLiteral("connected");
    loaded = co_await ConnectionsApi::list(kind);
  } catch (const std::exception&) {
    // Connections that cannot be loaded show as none to pick, without a message.
  }
  if (!self) co_return;
  m_connections = std::move(loaded);
  m_loading = false;
  Q_EMIT changed();
}

void CreateGroupController::setQuery(const QString& query) {
  m_query = query;
  Q_EMIT changed();
}

void CreateGroupController::setSelected(const QString& userId, bool selected) {
  if (userId.isEmpty()) return;
  // Picking someone twice keeps one entry at the first position; an empty id never gets in.
  if (selected && !m_selected.contains(userId)) m_selected.append(userId);
  if (!selected) m_selected.removeAll(userId);
  Q_EMIT changed();
}

QList<ConnectionListItem> CreateGroupController::filtered() const {
  if (m_query.trimmed().isEmpty()) return m_connections;
  const QString needle = m_query.toLower();
  QList<ConnectionListItem> out;
  for (const ConnectionListItem& c : m_connections)
    if (label(c.user).toLower().contains(needle)) out.append(c);
  return out;
}

QCoro::Task<> CreateGroupController::create() {
  // A second press while a request is out ends here, so one group is not created twice.
  if (m_creating) co_return;
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString name = m_name.trimmed();
  if (name.isEmpty()) {
    if (m_show) m_show(t.text(tx::msgCreateGroupNeedName));
    co_return;
  }
  if (m_selected.isEmpty()) {
    if (m_show) m_show(t.text(tx::msgCreateGroupNeedMember));
    co_return;
  }
  m_creating = true;
  Q_EMIT changed();
  const QPointer<CreateGroupController> self(this);
  std::optional<GroupChat> group;
  try {
    // The request gets its own copy, since the picks can still change while it is awaited.
    const QStringList members = m_selected;
    group = co_await GroupChatApi::create(members, name);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("create_group.create"));
  }
  if (!self) co_return;
  m_creating = false;
  Q_EMIT changed();
  // Still empty only when the request threw; the name and picks are kept, so create() can be
  // called again.
  if (!group) {
    if (m_show) m_show(AppLocalizationScope::instance().current().text(tx::msgCreateGroupFailed));
    co_return;
  }
  // Its members under the names the page listed them by.
  QHash<QString, QString> names;
  for (const ConnectionListItem& c : std::as_const(m_connections)) names.insert(c.user.userId, label(c.user));
  group->keepKnownNames(GroupChat(), names);
  Q_EMIT created(*group);
}
