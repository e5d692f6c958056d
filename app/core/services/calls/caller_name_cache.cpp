#include "core/services/calls/caller_name_cache.h"

CallerNameCache& CallerNameCache::instance() { return AccountSession::current().get<CallerNameCache>(); }

CallerNameCache::CallerNameCache(AccountSession::Key) {}

void CallerNameCache::forget() {
  m_names.clear();
  m_warm = false;
}

QCoro::Task<> CallerNameCache::warmUp() { co_return; }
