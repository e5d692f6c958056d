#pragma once

#include "support/fake_backend.h"

// The demo account's connectors (a catalogue and two links, a key link
// that answers linked), the outside apps it authorised, two of its own MCP
// servers and a second person it shares a device with.
void addDemoConnectors(FakeBackend& backend);
