/*
 * Runs the actions of one group's page as coroutines that share m_group, m_me and the busy flag.
 * Rename, add and role changes await the backend and, when it answers with a group, put that group
 * in place of m_group; a removal gets only a yes or no back, so it reloads the group afterwards.
 * setBusy() brackets these backend calls and emits changed(), which is the cue to redraw.
 * finished() ends the page, with the group after back or a started call, and with nothing after
 * leaving or deleting. Since the controller can die while a call is pending, a QPointer taken
 * beforehand is tested before members are touched again.
 */
#include "features/messages/presentation/screens/group_info_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/services/connections/connections_api.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "features/calls/services/call_manager.h"
#include "features/messages/data/group_chat_api.h"
#include "features/messages/presentation/screens/group_call_names.h"
#include "features/messages/presentation/widgets/group_chat_panels.h"
#include "l10n/keys/msg.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <utility>

GroupInfoController::GroupInfoController(GroupChat group, QObject* parent) : QObject(parent), m_group(std::move(group)) {
  m_ports.showMessage = [](const QString& text) { MessageService::show(text); };
  m_ports.startGroupCall = [](QStringList callees, QVariantMap info, bool video) {
    return CallManager::instance().groups().startGroupCall(std::move(callees), std::move(info), video);
  };
}

// Ports are replaced one by one: an empty function keeps the port already set, so a caller can
// swap only the message display and keep the real call start.
void GroupInfoController::setPorts(Ports ports) {
  if (ports.showMessage) m_ports.showMessage = std::move(ports.showMessage);
  if (ports.startGroupCall) m_ports.startGroupCall = std::move(ports.startGroupCall);
}

const AppLocalizations& GroupInfoController::texts() const { return AppLocalizationScope::instance().current(); }

void GroupInfoController::show(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

// Emits even if the flag keeps its value. Actions store their new m_group first and then call
// setBusy(false), so one changed() covers both the new group and the enabled buttons.
void GroupInfoController::setBusy(bool busy) {
  m_busy = busy;
  Q_EMIT changed();
}

// Until the session is read m_me is empty and isMine() is false for every member. The changed() at
// the end lets the reader's own row pick up its suffix; a session without a user id leaves m_me
// empty.
QCoro::Task<> GroupInfoController::start() {
  const QPointer<GroupInfoController> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  m_me = session.userId.value_or(QString());
  Q_EMIT changed();
}

QList<GroupInfoController::MemberAction> GroupInfoController::memberActions(const GroupChatMember& member) const {
  // The owner is recognised by role or by ownerUserId, so a match on either one hides the menu. An
  // empty ownerUserId is skipped, or it would match a member whose id is empty too.
  if (!canManage() || isMine(member) || member.role == GroupRole::owner ||
      (!m_group.ownerUserId.isEmpty() && member.userId == m_group.ownerUserId))
    return {};
  QList<MemberAction> out;
  // An admin gets demote and remove, a plain member promote and remove: exactly one role change is
  // on offer per row.
  out.append(member.role == GroupRole::admin ? MemberAction::demote : MemberAction::promote);
  out.append(MemberAction::remove);
  return out;
}

QString GroupInfoController::memberTitle(const GroupChatMember& member) const {
  return isMine(member) ? texts().text(tx::msgMemberYouSuffix, member.label()) : member.label();
}

QString GroupInfoController::roleLabel(const AppLocalizations& t, GroupRole role) {
  switch (role) {
    case GroupRole::owner: return t.text(tx::msgRoleOwner);
    case GroupRole::admin: return t.text(tx::msgRoleAdmin);
    case GroupRole::member: break;
  }
  // Reached for member and for a value outside the enum, so the label is never empty for want of a
  // case.
  return t.text(tx::msgRoleMember);
}

QCoro::Task<> GroupInfoController::rename() {
  if (m_busy || !canManage()) co_return;
  const QPointer<GroupInfoController> self(this);
  const QString current = m_group.name;
  const std::optional<QString> name = co_await GroupPanels::askRename(m_context, current);
  // The dialog's answer is compared trimmed: with the group named "Team", an answer of " Team " or
  // of blanks only ends here without a backend call.
  if (!self || !name || name->trimmed().isEmpty() || name->trimmed() == m_group.name) co_return;
  setBusy(true);
  std::optional<GroupChat> updated;
  try {
    // The arguments are copied into the coroutine's frame, so they stay valid across the await
    // even if the controller is destroyed or m_group is replaced meanwhile.
    const QString groupId = m_group.id;
    const QString wanted = name->trimmed();
    updated = co_await GroupChatApi::rename(groupId, wanted);
  } catch (const std::exception&) {
    // After a throw updated stays empty, just as when the backend answers without a group; both
    // end in the same failure message below.
    AppErrors::reportCaught(QStringLiteral("group_info.rename"));
  }
  if (!self) co_return;
  if (updated) {
    // Has to run before the assignment, while m_group still holds the old group whose names are
    // handed over.
    updated->keepKnownNames(m_group);
    m_group = *updated;
  }
  setBusy(false);
  if (!updated) show(texts().text(tx::msgGroupRenameFailed));
}

QCoro::Task<> GroupInfoController::addMembers() {
  if (m_busy || !canManage()) co_return;
  const QPointer<GroupInfoController> self(this);
  const QStringList memberIds = m_group.memberUserIds();
  // A set, so the loop over the connections can test membership without scanning the member list
  // each time.
  const QSet<QString> members(memberIds.begin(), memberIds.end());
  QList<ConnectionListItem> connections;
  try {
    const QString kind = QStringLiteral("connected");
    connections = co_await ConnectionsApi::list(kind);
  } catch (const std::exception&) {
    // Busy is not set yet during this load, so there is nothing to undo before returning.
    if (self) show(texts().text(tx::msgGroupLoadConnectionsFailed));
    co_return;
  }
  if (!self) co_return;
  QList<GroupPanels::MemberChoice> choices;
  for (const ConnectionListItem& c : std::as_const(connections)) {
    if (c.user.userId.isEmpty() || members.contains(c.user.userId)) continue;
    // A missing part leaves a stray space that trimmed() removes: "Ana" without a last name gives
    // "Ana", and no name at all gives an empty text, which falls back to the email and then to the
    // user id.
    QString label = (c.user.firstName.value_or(QString()) + QLatin1Char(' ') + c.user.lastName.value_or(QString())).trimmed();
    if (label.isEmpty()) label = c.user.email && !c.user.email->isEmpty() ? *c.user.email : c.user.userId;
    choices.append(GroupPanels::MemberChoice{c.user.userId, label});
  }
  if (choices.isEmpty()) {
    show(texts().text(tx::msgGroupAllConnectionsIn));
    co_return;
  }
  const std::optional<QString> picked = co_await GroupPanels::pickMember(m_context, choices);
  if (!self || !picked) co_return;
  // The person joins under the name the sheet offered, whatever the server sends back.
  QHash<QString, QString> offered;
  // Holds the picked id alone, so no other member's name is affected when the answer is merged.
  for (const GroupPanels::MemberChoice& choice : std::as_const(choices))
    if (choice.userId == *picked) offered.insert(choice.userId, choice.label);
  setBusy(true);
  std::optional<GroupChat> updated;
  try {
    const QString groupId = m_group.id;
    const QString userId = *picked;
    updated = co_await GroupChatApi::addMember(groupId, userId);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_info.add"));
  }
  if (!self) co_return;
  if (updated) {
    updated->keepKnownNames(m_group, offered);
    m_group = *updated;
  }
  setBusy(false);
  if (!updated) show(texts().text(tx::msgGroupAddMemberFailed));
}

QCoro::Task<> GroupInfoController::runMemberAction(GroupChatMember member, MemberAction action) {
  if (action == MemberAction::remove) {
    co_await removeMember(member);
    co_return;
  }
  // The backend call takes the role as text: promote sends "admin", demote sends "member".
  const QString role = action == MemberAction::promote ? QStringLiteral("admin") : QStringLiteral("member");
  co_await setRole(member, role);
}

QCoro::Task<> GroupInfoController::setRole(GroupChatMember member, QString role) {
  const QPointer<GroupInfoController> self(this);
  setBusy(true);
  std::optional<GroupChat> updated;
  try {
    const QString groupId = m_group.id;
    const QString userId = member.userId;
    updated = co_await GroupChatApi::setRole(groupId, userId, role);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_info.role"));
  }
  if (!self) co_return;
  if (updated) {
    updated->keepKnownNames(m_group);
    m_group = *updated;
  }
  setBusy(false);
  if (!updated) show(texts().text(tx::msgGroupChangeRoleFailed));
}

QCoro::Task<> GroupInfoController::removeMember(GroupChatMember member) {
  const QPointer<GroupInfoController> self(this);
  setBusy(true);
  bool ok = false;
  try {
    const QString groupId = m_group.id;
    const QString userId = member.userId;
    ok = co_await GroupChatApi::removeMember(groupId, userId);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_info.remove"));
  }
  if (!self) co_return;
  setBusy(false);
  if (!ok) {
    show(texts().text(tx::msgGroupRemoveMemberFailed));
    co_return;
  }
  // Busy is already cleared here, so the removed member's row stays on the page until the reload
  // brings the new list.
  co_await refresh();
}

QCoro::Task<> GroupInfoController::refresh() {
  const QPointer<GroupInfoController> self(this);
  try {
    const QString groupId = m_group.id;
    const std::optional<GroupChat> loaded = co_await GroupChatApi::get(groupId);
    // An empty answer is treated like a failed load: m_group stays as it is and nothing is
    // emitted.
    if (!self || !loaded) co_return;
    GroupChat fresh = *loaded;
    fresh.keepKnownNames(m_group);
    m_group = std::move(fresh);
    Q_EMIT changed();
  } catch (const std::exception&) {
    // The removal went through; a refresh that fails keeps the group shown until the next change.
  }
}

QCoro::Task<> GroupInfoController::leaveOrDelete() {
  if (m_busy) co_return;
  const QPointer<GroupInfoController> self(this);
  // Read once before the dialog, so the question asked, the backend call and the failure text
  // agree even if m_group changes while the dialog is open.
  const bool owner = isOwner();
  const bool confirmed = co_await GroupPanels::confirmLeaveOrDelete(m_context, owner);
  if (!self || !confirmed) co_return;
  setBusy(true);
  bool ok = false;
  try {
    const QString groupId = m_group.id;
    if (owner) {
      const bool answered = co_await GroupChatApi::deleteGroup(groupId);
      ok = answered;
    } else {
      const QString me = m_me;
      // Leaving is the removal of oneself: the same call that removes another member, given the
      // reader's own id.
      const bool answered = co_await GroupChatApi::removeMember(groupId, me);
      ok = answered;
    }
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("group_info.leave"));
  }
  if (!self) co_return;
  setBusy(false);
  if (!ok) {
    show(owner ? texts().text(tx::msgGroupDeleteFailed) : texts().text(tx::msgGroupLeaveFailed));
    co_return;
  }
  Q_EMIT finished(std::nullopt);
}

QCoro::Task<> GroupInfoController::startGroupCall(bool video) {
  QStringList callees = m_group.memberUserIds();
  // The reader is not called: members a, me and b leave a and b. A group with nobody else in it
  // stops at the message below.
  callees.removeAll(m_me);
  if (callees.isEmpty()) {
    show(texts().text(tx::msgGroupNoOtherMembersToCall));
    co_return;
  }
  if (!m_ports.startGroupCall) co_return;
  rememberGroupMemberNames(m_group);
  const QPointer<GroupInfoController> self(this);
  const QVariantMap info{{QStringLiteral("roomName"), m_group.name}};
  const std::optional<QString> room = co_await m_ports.startGroupCall(callees, info, video);
  // Without a room the page stays open; with one it ends with the group, as back does.
  if (self && room) Q_EMIT finished(m_group);
}

void GroupInfoController::back() { Q_EMIT finished(m_group); }
