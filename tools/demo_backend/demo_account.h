#pragma once

#include "support/fake_backend.h"

#include <QJsonObject>

// The demo account's own page: its profile with a handle and a verified
// phone (editable), the picture upload and removal, the handle check, the
// password calls, two-step verification with an authenticator to set up,
// two passkeys, the deletion code and a data export.
void addDemoAccount(FakeBackend& backend, const QJsonObject& profile);
