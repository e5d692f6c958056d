#include "core/services/calls/caller_name_cache.h"

CallerNameCache& CallerNameCache::instance() {
  static CallerNameCache cache;
  return cache;
}

CallerNameCache::CallerNameCache()
    : m_scope(AccountScope::add(QStringLiteral("CallerNameCache"), [this] { forget(); })) {}

void CallerNameCache::forget() {
  m_names.clear();
  m_warm = false;
}

QCoro::Task<> CallerNameCache::warmUp() { co_return; }
