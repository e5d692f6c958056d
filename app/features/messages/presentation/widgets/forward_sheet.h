#pragma once

// Where the direct-message thread forwards one message, or the ones picked
// in selection mode: the user's groups, then the direct conversations. The
// sheet only collects the targets; the thread sends.
//
//   auto targets = co_await ForwardSheet::show(this, {chats, groups, rows.size(), avatarFor});
//   if (targets) … send every payload to every target …

#include "features/messages/data/forward_payload.h"

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct ForwardSheetOptions {
  // Records with "userId" (conversations) or "groupId" (groups), "displayName" and "email".
  QVariantList chats;
  QVariantList groups;
  qint64 messageCount = 1;  // for the title
  // A row's leading avatar of radius 18; the name's first letter when unset.
  std::function<QWidget*(const QVariantMap& record)> avatarFor;
};

class ForwardSheet {
public:
  // The ticked targets in the order they were ticked, or nothing when the
  // sheet was closed without sending.
  static QCoro::Task<std::optional<QList<ForwardTarget>>> show(QWidget* context, ForwardSheetOptions options);
  static QWidget* buildContent(QWidget* context, const ForwardSheetOptions& options,
                               const std::function<void(const QVariant&)>& close);
  // What the content's `close` got, as targets.
  static QList<ForwardTarget> targetsOf(const QVariant& result);
};
