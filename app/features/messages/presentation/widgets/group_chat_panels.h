#pragma once

// The dialogs and sheets of the group screens, each a request to the
// overlay presenter under its own name, so that tests answer them:
//   "group-delete-dialog"        → "me", "all" or nothing
//   "group-message-info"         → nothing (a sheet to read)
//   "group-rename-dialog"        → the trimmed name, or nothing
//   "group-add-member-sheet"     → a user id, or nothing
//   "group-leave-delete-dialog"  → true, or nothing

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace GroupPanels {

inline constexpr const char* deleteDialog = "group-delete-dialog";
inline constexpr const char* messageInfo = "group-message-info";
inline constexpr const char* renameDialog = "group-rename-dialog";
inline constexpr const char* addMemberSheet = "group-add-member-sheet";
inline constexpr const char* leaveDeleteDialog = "group-leave-delete-dialog";

// A person offered by the add-member sheet.
struct MemberChoice {
  QString userId;
  QString label;
};

QCoro::Task<std::optional<QString>> askDeleteScope(QWidget* context, bool canDeleteForEveryone);
QCoro::Task<> showMessageInfo(QWidget* context, QList<std::pair<QString, QString>> rows);
QCoro::Task<std::optional<QString>> askRename(QWidget* context, QString currentName);
QCoro::Task<std::optional<QString>> pickMember(QWidget* context, QList<MemberChoice> choices);
// The owner is asked about deleting the group, anybody else about leaving it.
QCoro::Task<bool> confirmLeaveOrDelete(QWidget* context, bool owner);

// The panels themselves, for the presenter and for tests.
QWidget* buildDeleteScope(bool canDeleteForEveryone, const std::function<void(const QVariant&)>& close);
QWidget* buildMessageInfo(const QList<std::pair<QString, QString>>& rows);
QWidget* buildRename(const QString& currentName, const std::function<void(const QVariant&)>& close);
QWidget* buildMemberPicker(const QList<MemberChoice>& choices, const std::function<void(const QVariant&)>& close);
QWidget* buildLeaveOrDelete(bool owner, const std::function<void(const QVariant&)>& close);

}  // namespace GroupPanels
