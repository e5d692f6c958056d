#pragma once

// The providers' logos on the sign-in buttons, kept in the app's cache under
// their address: a logo once loaded is read from there on later starts. A
// fetch that failed (offline, or the address serves no picture) is written
// down beside them, and the next one waits: 15 minutes after the first
// failure, twice as long after each further one, at most a day. An offline
// machine thus does not reach for the network each time it starts.

#include "core/runtime/clock.h"

#include <QImage>
#include <QUrl>

#include <qcoro/qcorotask.h>

class SocialLogoStore {
public:
  // The kept logo; null when none is kept.
  static QImage cached(const QUrl& url);
  // Whether a fetch may run now: none failed, or the wait after the last
  // failure has passed.
  static bool mayFetch(const QUrl& url);
  // Fetches the logo and keeps it; a failure is written down and gives a
  // null image. Never throws.
  static QCoro::Task<QImage> fetch(QUrl url);
  // The wait after `failures` failures in a row.
  static Millis retryWait(int failures);
};
