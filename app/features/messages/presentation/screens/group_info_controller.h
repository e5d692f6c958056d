#pragma once

// The state and actions of a group's info page: the group as the backend
// last answered it, the reader's role in it (what the page offers follows
// it; the backend decides), renaming, adding, promoting, demoting and
// removing members, leaving or deleting the group, and the group call.
// The page ends with the current group, or with nothing once the reader
// left or deleted it. No widgets: the screen renders it.

#include "features/messages/data/group_message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class QWidget;

class GroupInfoController : public QObject {
  Q_OBJECT
public:
  enum class MemberAction { promote, demote, remove };

  struct Ports {
    std::function<void(const QString& text)> showMessage;
    std::function<QCoro::Task<std::optional<QString>>(QStringList callees, QVariantMap roomInfo, bool video)>
        startGroupCall;
  };

  explicit GroupInfoController(GroupChat group, QObject* parent = nullptr);
  void setPorts(Ports ports);
  void setContext(QWidget* context) { m_context = context; }

  QCoro::Task<> start();

  const GroupChat& group() const { return m_group; }
  const QString& myUserId() const { return m_me; }
  bool isBusy() const { return m_busy; }
  bool isOwner() const { return m_group.myRole == GroupRole::owner; }
  bool canManage() const { return m_group.canManage(); }
  bool isMine(const GroupChatMember& member) const { return !m_me.isEmpty() && member.userId == m_me; }
  // The member row's menu; empty where the page shows none.
  QList<MemberAction> memberActions(const GroupChatMember& member) const;
  QString memberTitle(const GroupChatMember& member) const;
  static QString roleLabel(const AppLocalizations& t, GroupRole role);

  QCoro::Task<> rename();
  QCoro::Task<> addMembers();
  QCoro::Task<> runMemberAction(GroupChatMember member, MemberAction action);
  QCoro::Task<> setRole(GroupChatMember member, QString role);
  QCoro::Task<> removeMember(GroupChatMember member);
  QCoro::Task<> leaveOrDelete();
  QCoro::Task<> startGroupCall(bool video);
  // Back: the page ends with the current group.
  void back();

Q_SIGNALS:
  void changed();
  // The page ends: with the group, or with nothing after leaving or deleting.
  void finished(std::optional<GroupChat> group);

private:
  QCoro::Task<> refresh();
  void show(const QString& text);
  void setBusy(bool busy);
  const AppLocalizations& texts() const;

  GroupChat m_group;
  QString m_me;
  bool m_busy = false;
  Ports m_ports;
  QPointer<QWidget> m_context;
};
