#pragma once

// Which actions a message's context menu offers, in which order, and where
// the menu opens on the screen. Pure functions.

#include "features/messages/data/message_kind.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

enum class MessageMenuAction {
  reply,
  forward,
  copy,         // the text
  copyMessage,  // the whole message with its header
  star,
  unstar,
  pin,
  unpin,
  edit,
  deleteMessage,
  save,             // the attachment
  deleteLocalCopy,  // the downloaded copy of the attachment
  info,
  select,  // multi-selection
};

// The facts about one message that decide its menu.
struct MessageMenuContext {
  bool isMine = false;
  MessageKind kind = MessageKind::text;
  bool hasText = false;  // the trimmed body is not empty
  bool hasAttachment = false;
  bool hasLocalCopy = false;
  bool isPinned = false;
  bool isStarred = false;
  bool hasServerId = false;  // server-side actions need it
  bool isDeleted = false;
};

inline constexpr double messageMenuMargin = 8;

// Nothing for a deleted message.
QList<MessageMenuAction> buildMessageMenuActions(const MessageMenuContext& context);
// The menu's top-left corner for a press at `anchor`: beside it where it
// fits, pulled inside the right edge, above the press near the bottom, and
// never closer than the margin to the top or left.
QPointF clampMenuPosition(QSizeF menu, QSizeF screen, QPointF anchor);
