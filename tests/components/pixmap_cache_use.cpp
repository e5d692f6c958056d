// Qt declares the cache's running total only for its own tests; the library
// exports it in every build.
#define Q_TEST_QPIXMAPCACHE
#include <QPixmapCache>

#include "pixmap_cache_use.h"

int pixmapCacheMiB() { return QPixmapCache::totalUsed(); }
