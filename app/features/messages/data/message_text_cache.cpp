/*
 * Looks a body up by its prefixed text through a hash of list positions; a hit moves to the front,
 * a miss parses and evicts from the back.
 */
#include "features/messages/data/message_text_cache.h"

#include <utility>

MessageTextCache::MessageTextCache(AccountSession::Key) {}

MessageTextCache& MessageTextCache::instance() { return AccountSession::current().get<MessageTextCache>(); }

std::shared_ptr<const ParsedMessageText> MessageTextCache::parsed(const QString& text) {
  // The leading version lets a later parse rule live beside this one's entries.
  QString key;
  key.reserve(text.size() + 2);
  key.append(u'1').append(QChar(u'\0')).append(text);
  if (const auto found = m_index.constFind(key); found != m_index.cend()) {
    const auto it = found.value();
    // Splicing relinks the node without invalidating its iterator, so the index entry stays right.
    if (it != m_order.begin()) m_order.splice(m_order.begin(), m_order, it);
    return it->parsed;
  }
  auto parse = std::make_shared<const ParsedMessageText>(parseMessageText(text, true));
  while (m_order.size() >= std::size_t(kCapacity)) {
    // The index entry goes first, since its key is read from the node about to be destroyed.
    m_index.remove(m_order.back().key);
    m_order.pop_back();
  }
  m_order.push_front(Entry{key, parse});
  m_index.insert(std::move(key), m_order.begin());
  return parse;
}
