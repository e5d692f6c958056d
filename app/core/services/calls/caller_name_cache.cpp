#include "core/services/calls/caller_name_cache.h"

CallerNameCache& CallerNameCache::instance() {
  static CallerNameCache cache;
  return cache;
}

QCoro::Task<> CallerNameCache::warmUp() {
  m_warm = true;
  co_return;
}
