/*
 * Gives the current account session's cache; warmUp completes at once without loading names.
 */
#include "core/services/calls/caller_name_cache.h"

CallerNameCache& CallerNameCache::instance() { return AccountSession::current().get<CallerNameCache>(); }

CallerNameCache::CallerNameCache(AccountSession::Key) {}

QCoro::Task<> CallerNameCache::warmUp() { co_return; }
