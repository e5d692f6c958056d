#pragma once

#include "support/fake_backend.h"

// The demo account's people: two connections, a request each way, a search
// that finds one more person, own and Google-imported contacts, and the
// device shares the camera-sharing dialog reads and writes.
void addDemoConnections(FakeBackend& backend, const QString& userId);
