#pragma once

// The demo user's call history on "/Call/logs": thirteen calls with
// demo-friend (missed, declined, cancelled, outgoing video, answered with
// lengths, one never ended, and two records of one call three seconds apart
// that show as one row), newest first; a call the app logs is added, and a
// deleted one goes.

class FakeBackend;

void addCallLogsDemo(FakeBackend& backend);
