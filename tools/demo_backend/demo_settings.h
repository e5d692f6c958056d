#pragma once

#include "support/fake_backend.h"

// The demo account's server-side settings, which its switches change, and
// the company it belongs to.
void addDemoSettings(FakeBackend& backend, const QString& userId);
