#pragma once

// The unread direct messages the badge shows, known from the sign-in on:
// the inbox's first page, as the messages page reads it, counted as its
// badge counts (muted chats left out). Until the messages page is opened
// nothing else tells the badge what waited while the user was away.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class InboxUnreadTotal {
public:
  // The count for `userId`; none when the inbox could not be read.
  static QCoro::Task<std::optional<int>> fetch(QString userId);
  // For the signed-in account, into the badge's counter; a failed read
  // leaves it as it was.
  static QCoro::Task<> publish();
};
