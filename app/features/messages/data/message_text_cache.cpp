#include "features/messages/data/message_text_cache.h"

#include "core/runtime/service_owner.h"

#include <QHash>

#include <list>
#include <utility>

namespace {

struct Entry {
  QString key;
  std::shared_ptr<const ParsedMessageText> parsed;
};

struct Cache {
  std::list<Entry> order;  // most recent first
  QHash<QString, std::list<Entry>::iterator> index;
};

Cache& cache() { return AppRoot::current().value<struct MessageTextCacheTag, Cache>(); }

}  // namespace

std::shared_ptr<const ParsedMessageText> MessageTextCache::parsed(const QString& text) {
  Cache& c = cache();
  // The leading version lets a later parse rule live beside this one's entries.
  QString key;
  key.reserve(text.size() + 2);
  key.append(u'1').append(QChar(u'\0')).append(text);
  if (const auto found = c.index.constFind(key); found != c.index.cend()) {
    const auto it = found.value();
    if (it != c.order.begin()) c.order.splice(c.order.begin(), c.order, it);
    return it->parsed;
  }
  auto parse = std::make_shared<const ParsedMessageText>(parseMessageText(text, true));
  while (c.order.size() >= std::size_t(kCapacity)) {
    c.index.remove(c.order.back().key);
    c.order.pop_back();
  }
  c.order.push_front(Entry{key, parse});
  c.index.insert(std::move(key), c.order.begin());
  return parse;
}

int MessageTextCache::size() { return int(cache().order.size()); }
