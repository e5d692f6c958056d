#pragma once

#include "support/fake_access_backend.h"

// The sharing sheets' data on the access fake: Sam's two shared devices (the
// strip's share ending in a week) that the demo user may change, and a
// second home with a guest whose access has a window.
void addSharingSheetsDemo(FakeAccessBackend& access);
