#pragma once

#include "support/fake_backend.h"

#include <QString>

// The demo account's AI hosts with their engines and models, the voice
// profile, products with plans and entitlements, an MCP server with the MCP
// access lists, the payment currencies and a few wallet transactions.
void addDemoAiClients(FakeBackend& backend, const QString& userId);
