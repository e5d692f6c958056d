#pragma once

// Where the group chat forwards one group message: the user's other groups
// and connected people, each under its heading. The sheet only collects the
// targets; the group chat sends.
//
//   auto targets = co_await GroupForwardSheet::show(this, otherGroups, people);

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct GroupForwardTarget {
  bool isGroup = false;
  QString id;
  QString name;

  // "g:" or "u:" and the id: a group and a person with one id are two targets.
  QString key() const { return (isGroup ? QStringLiteral("g:") : QStringLiteral("u:")) + id; }
  bool operator==(const GroupForwardTarget&) const = default;
};

class GroupForwardSheet {
public:
  // The ticked targets in the order they were ticked, or nothing.
  static QCoro::Task<std::optional<QList<GroupForwardTarget>>> show(QWidget* context, QList<GroupForwardTarget> groups,
                                                                    QList<GroupForwardTarget> people);
  static QWidget* buildContent(QWidget* context, const QList<GroupForwardTarget>& groups,
                               const QList<GroupForwardTarget>& people,
                               const std::function<void(const QVariant&)>& close);
  static QList<GroupForwardTarget> targetsOf(const QVariant& result, const QList<GroupForwardTarget>& groups,
                                             const QList<GroupForwardTarget>& people);
};
