#include "features/messages/data/message_menu_rules.h"

#include <algorithm>

QList<MessageMenuAction> buildMessageMenuActions(const MessageMenuContext& c) {
  using A = MessageMenuAction;
  if (c.isDeleted) return {};
  QList<A> actions{A::reply, A::forward};
  if (c.hasText) actions << A::copy << A::copyMessage;
  actions << (c.isStarred ? A::unstar : A::star);
  if (c.hasServerId) actions << (c.isPinned ? A::unpin : A::pin);
  if (c.isMine && c.type == QLatin1String("text") && c.hasServerId) actions << A::edit;
  if (c.hasAttachment) actions << (c.hasLocalCopy ? A::deleteLocalCopy : A::save);
  if (c.isMine) actions << A::info;
  actions << A::select << A::deleteMessage;
  return actions;
}

QPointF clampMenuPosition(QSizeF menu, QSizeF screen, QPointF anchor) {
  double x = anchor.x(), y = anchor.y();
  if (x + menu.width() + messageMenuMargin > screen.width()) x = screen.width() - menu.width() - messageMenuMargin;
  if (y + menu.height() + messageMenuMargin > screen.height()) y = anchor.y() - menu.height();
  return {std::max(x, messageMenuMargin), std::max(y, messageMenuMargin)};
}
