#pragma once

// Parses of message bodies shared by every message view of the account:
// a body shown again (scrolling back, a second thread open) costs a lookup,
// not a parse. Kept in least-recently-used order with room for 240 bodies;
// a parse is immutable and shared by the views that show it. Belongs to
// the account's session: the bodies are the account's messages, and go
// with it.

#include "core/app_root/account_session.h"
#include "features/messages/data/message_text_markup.h"

#include <QHash>
#include <QString>

#include <list>
#include <memory>

class MessageTextCache {
public:
  static constexpr int kCapacity = 240;

  explicit MessageTextCache(AccountSession::Key key);
  // The live session's.
  static MessageTextCache& instance();

  // The parse of `text` with links detected.
  std::shared_ptr<const ParsedMessageText> parsed(const QString& text);
  int size() const { return int(m_order.size()); }

private:
  struct Entry {
    QString key;
    std::shared_ptr<const ParsedMessageText> parsed;
  };
  std::list<Entry> m_order;  // most recent first
  QHash<QString, std::list<Entry>::iterator> m_index;
};
HALVIX_ACCOUNT_SERVICE(MessageTextCache)
