/*
 * Fetches the host cache that belongs to the current account session.
 */
#include "core/services/ai_platform/ai_host_cache.h"

AiHostCache& AiHostCache::instance() { return AccountSession::current().get<AiHostCache>(); }
