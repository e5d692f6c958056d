#pragma once

// The unread direct messages the badge shows, known from the sign-in on and
// counted one way wherever they are shown: each conversation's count from
// the local store (there at once, and after a restart), replaced by the
// server's for every conversation its pages list (all of its pages, not only
// those the inbox has scrolled to), muted chats left out.

#include "features/messages/domain/inbox_list.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class InboxUnreadTotal {
public:
  using Counts = QHash<QString, int>;
  // Conversation → unread count as the local store last kept it.
  static QCoro::Task<Counts> stored(QString userId);
  // Every page of the server's inbox read into one list, its unread counts
  // per conversation; none when a page could not be read.
  static QCoro::Task<std::optional<InboxList::Inbox>> server(QString userId);
  // `counts` with `over` laid on top.
  static Counts overlay(Counts counts, const Counts& over);
  // The badge's total of stored and server counts for `userId`; none when
  // the server could not be read.
  static QCoro::Task<std::optional<int>> fetch(QString userId);
  // For the signed-in account, into the badge's counter: the stored total
  // at once, the server's when it answers. A failed read leaves it as it
  // was, and an answer that comes after the messages page counted is not
  // laid over that page's count.
  static QCoro::Task<> publish();
};
