#pragma once

#include <QtGlobal>

// A loopback port free on IPv4 and IPv6 now, below the kernel's ephemeral
// range where it can be (and never `other`). A port probed free inside that
// range may be handed to some other test's outgoing connection before the
// server meant for it binds it; below the range ports are only ever taken
// on purpose, so one picked there also stays closed for a test that needs
// nothing to listen.
quint16 freeLoopbackPort(quint16 other = 0);
