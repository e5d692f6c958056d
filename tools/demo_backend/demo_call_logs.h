#pragma once

// Each demo account's call history on "/Call/logs". The first account's
// holds thirteen calls with demo-friend (missed, declined, cancelled,
// outgoing video, answered with lengths, one never ended, and two records of
// one call three seconds apart that show as one row), newest first; the
// second account's starts empty. A call the app logs is added to its
// account's list, and a deleted one goes. As the server does, the outcome of
// a logged call is completed from what the call hub carries: connected once
// answered (with its length when it ends), declined, "busy" when the callee
// was on another call, cancelled when the caller gave up, missed when the
// ringing timed out.

#include "demo_users.h"

class FakeBackend;
class FakeCallHub;

void addCallLogsDemo(FakeBackend& backend, DemoUsers::UserOf userOf, FakeCallHub& calls);
