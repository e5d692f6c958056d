/*
 * Keeps the reader's group list current and counts mentions of the reader in incoming messages.
 * start() registers hub handlers and launches the loads; membership events reload the whole list,
 * while a message only raises a badge if it mentions the reader. m_live turns false in close() and
 * makes handlers and pending coroutines drop their results. Opening a group clears its badge and
 * passes the group on by signal.
 */
#include "features/messages/presentation/screens/groups_list_controller.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/chat_view_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/group_chat_api.h"
#include "features/messages/data/group_mention_badges.h"
#include "features/messages/data/group_mentions.h"
#include "features/messages/presentation/widgets/group_mention_suggestions.h"
#include "l10n/app_localizations.h"

#include <QPointer>

#include <exception>

namespace {
const char* const kGroupsListMembershipEvents[] = {"GroupCreated", "GroupDeleted", "GroupUpdated", "GroupMemberAdded",
                                                   "GroupMemberRemoved"};
}

GroupsListController::GroupsListController(QObject* parent) : QObject(parent) {}

GroupsListController::~GroupsListController() { close(); }

void GroupsListController::start() {
  DMSSignalRService& hub = DMSSignalRService::instance();
  const QPointer<GroupsListController> self(this);
  // These events are only a cue: the payload is ignored and the list is fetched anew, so no
  // partial update has to be merged.
  for (const char* event : kGroupsListMembershipEvents)
    hub.addGroupHandler(QString::fromLatin1(event), this, [self](const QJsonObject&) {
      if (self && self->m_live) self->onChanged();
    });
  hub.addGroupHandler(QStringLiteral("GroupMessageReceived"), this, [self](const QJsonObject& payload) {
    if (self && self->m_live) self->onGroupMessage(payload);
  });
  m_handlersOn = true;
  // Connecting comes after the handlers are registered, so events that arrive as soon as the hub
  // is up find them in place.
  fireAndForget(hub.connect(), QStringLiteral("groups_list.connect"));
  GroupMentionBadges::instance().load();
  fireAndForget(loadMe(), QStringLiteral("groups_list.me"));
  fireAndForget(load(), QStringLiteral("groups_list.load"));
}

void GroupsListController::close() {
  // Makes a second call harmless, such as the destructor's after an explicit close().
  if (!m_live) return;
  m_live = false;
  // Without a current account session the hub is left alone and the handlers are not removed one
  // by one; m_live being false already silences them.
  if (!m_handlersOn || !AccountSession::currentIfAny()) return;
  m_handlersOn = false;
  DMSSignalRService& hub = DMSSignalRService::instance();
  for (const char* event : kGroupsListMembershipEvents) hub.removeGroupHandler(QString::fromLatin1(event), this);
  hub.removeGroupHandler(QStringLiteral("GroupMessageReceived"), this);
}

QCoro::Task<> GroupsListController::loadMe() {
  const QPointer<GroupsListController> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self || !m_live) co_return;
  m_me = session.userId.value_or(QString());
  Q_EMIT changed();
}

QCoro::Task<> GroupsListController::load() {
  const QPointer<GroupsListController> self(this);
  try {
    QList<GroupChat> groups = co_await GroupChatApi::listMine();
    if (!self || !m_live) co_return;
    m_groups = std::move(groups);
  } catch (const std::exception&) {
    // A failed load keeps the list it had (empty at first) without a message.
    if (!self || !m_live) co_return;
  }
  // Reached after success and failure alike, so a failed first load also ends the loading state.
  m_loading = false;
  Q_EMIT changed();
}

void GroupsListController::onChanged() { fireAndForget(load(), QStringLiteral("groups_list.reload")); }

void GroupsListController::onGroupMessage(const QJsonObject& payload) {
  // Without the reader's id neither own messages nor mentions can be recognised, so messages that
  // arrive before loadMe() is done raise no badge.
  if (m_me.isEmpty()) return;
  const GroupMessage m = GroupMessage::fromMap(payload);
  if (m.groupId.isEmpty() || m.from == m_me) return;
  // The group being read raises nothing: its messages are seen.
  if (ChatViewService::instance().isViewingThread(m.groupId)) return;
  const GroupChat* group = nullptr;
  for (const GroupChat& g : std::as_const(m_groups))
    if (g.id == m.groupId) group = &g;
  // The mention candidates come from the group's members, so a message for a group not in the
  // loaded list is passed over.
  if (!group) return;
  const QList<GroupMentionCandidate> candidates =
      groupMentionCandidates(AppLocalizationScope::instance().current(), group->members);
  if (groupTextMentionsMe(m.text, candidates, m_me)) GroupMentionBadges::instance().bump(m.groupId);
}

int GroupsListController::mentionCount(const QString& groupId) {
  // A group without an entry yields 0, the default of value().
  return GroupMentionBadges::instance().counts().value().value(groupId);
}

void GroupsListController::open(const GroupChat& group) {
  GroupMentionBadges::instance().clear(group.id);
  Q_EMIT openRequested(group);
}

QCoro::Task<> GroupsListController::create() {
  if (!m_ports.createGroup) co_return;
  const QPointer<GroupsListController> self(this);
  const std::optional<GroupChat> group = co_await m_ports.createGroup();
  if (!self || !m_live || !group) co_return;
  // The reload is not awaited: the new group opens at once from the value the port returned, and
  // the list catches up later.
  fireAndForget(load(), QStringLiteral("groups_list.reload"));
  open(*group);
}
