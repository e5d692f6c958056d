#pragma once

#include "support/fake_backend.h"

// The demo account's notification inbox: 150 notifications over the eight
// categories and 80 days, read and unread, served in pages of 100 with the
// "before" cursor; read marks, read-all, the unread count and the receive
// settings change the one store, so the bell and the inbox agree.
void addDemoNotificationInbox(FakeBackend& backend);
