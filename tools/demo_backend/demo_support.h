#pragma once

// The support assistant's own service for the demo, on a listener of its
// own (the setting "supportAiBaseUrl" names it): every text turn runs two
// polls before its answer, "dark" or "light" in a message switches the
// app's theme through the reply's actions, and a voice turn answers with
// what it heard, a reply and a short spoken clip.

#include "support/fake_backend.h"

#include <QJsonObject>

#include <memory>

// Adds the service's address to `settings`; the listener lives as long as
// the returned backend.
std::unique_ptr<FakeBackend> addDemoSupportAi(QJsonObject& settings);
