/*
 * Builds a message's menu by appending actions in display order as the context's flags allow, and
 * works out the menu's corner from sizes alone.
 */
#include "features/messages/data/message_menu_rules.h"

#include <algorithm>

namespace {

// Only a text is changed in place; a note or a file is sent anew.
bool isEditable(MessageKind kind) {
  switch (kind) {
    case MessageKind::text:
      return true;
    case MessageKind::voice:
    case MessageKind::attachment:
    case MessageKind::other:
      return false;
  }
  return false;
}

}  // namespace

QList<MessageMenuAction> buildMessageMenuActions(const MessageMenuContext& c) {
  using A = MessageMenuAction;
  if (c.isDeleted) return {};
  QList<A> actions{A::reply, A::forward};
  if (c.hasText) actions << A::copy << A::copyMessage;
  actions << (c.isStarred ? A::unstar : A::star);
  if (c.hasServerId) actions << (c.isPinned ? A::unpin : A::pin);
  if (c.isMine && isEditable(c.kind) && c.hasServerId) actions << A::edit;
  if (c.hasAttachment) actions << (c.hasLocalCopy ? A::deleteLocalCopy : A::save);
  if (c.isMine) actions << A::info;
  actions << A::select << A::deleteMessage;
  return actions;
}

QPointF clampMenuPosition(QSizeF menu, QSizeF screen, QPointF anchor) {
  double x = anchor.x(), y = anchor.y();
  // With a 400 wide screen, a 200 wide menu and a press at 250, 458 exceeds 400, so x becomes 192.
  if (x + menu.width() + messageMenuMargin > screen.width()) x = screen.width() - menu.width() - messageMenuMargin;
  if (y + menu.height() + messageMenuMargin > screen.height()) y = anchor.y() - menu.height();
  // The margin is applied last and so wins over both shifts: a 300 high menu flipped above a press
  // at 100 gives -200, which becomes 8.
  return {std::max(x, messageMenuMargin), std::max(y, messageMenuMargin)};
}
