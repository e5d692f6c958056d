#pragma once

// The demo's two people. Both sign in with the password printed at start;
// every request carries a bearer the backend issued to one of them, and the
// backend answers each with that person's home.

#include "support/fake_backend.h"

#include <QString>

#include <functional>

namespace DemoUsers {

inline const QString firstLogin = QStringLiteral("demo@halvix.test");
inline const QString firstId = QStringLiteral("demo-user");
inline const QString secondLogin = QStringLiteral("riley@halvix.test");
inline const QString secondId = QStringLiteral("demo-user-2");
// The names each shows the other under: they are each other's connections.
inline const QString firstName = QStringLiteral("Demo User");
inline const QString secondName = QStringLiteral("Riley Park");

inline bool isDemoAccount(const QString& userId) { return userId == firstId || userId == secondId; }
inline QString nameOf(const QString& userId) { return userId == secondId ? secondName : firstName; }

// The user whose bearer the request carries (header, or the hubs'
// access_token); empty when it carries none or one the backend never issued.
using UserOf = std::function<QString(const RecordedRequest&)>;

}  // namespace DemoUsers

// The second person's own view of the routes the first one's home answers:
// profile, devices, sensors, rooms and contacts. Everything not listed is
// answered as for the first.
void addSecondUserDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
