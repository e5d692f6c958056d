#pragma once

// A real hub pings each of its clients every 15 s; a client that hears
// nothing for 30 s takes the connection for lost and connects again.

#include "support/fake_hub.h"

#include <QTimer>

namespace DemoHubPings {

inline void keepAlive(FakeHub& hub) {
  auto* timer = new QTimer(&hub);
  QObject::connect(timer, &QTimer::timeout, &hub, [&hub] { hub.ping(); });
  timer->start(15000);
}

}  // namespace DemoHubPings
