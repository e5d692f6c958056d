#pragma once

// What the call screens' benches stand on: a signed-in user ("me") with a
// folder, preferences and secure store of its own, on a fake backend that
// answers nothing; and the tidal design without animations.

#include "support/fake_backend.h"

#include "core/design_system/halvix_theme.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class SignedInWorld {
public:
  // `token`: the user's access token; `extra`: settings beside the backend's.
  explicit SignedInWorld(const QString& token = QStringLiteral("access-1"), const QJsonObject& extra = {});
  SignedInWorld(const SignedInWorld&) = delete;
  SignedInWorld& operator=(const SignedInWorld&) = delete;

  QTemporaryDir dir;
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
};

void useTidalTheme(HalvixThemeMode mode);

// The answers every page frame asks for as a real server gives them: the
// signed-in profile and the assistant's plan, which the program then keeps
// for the session (and for 20 s), and the unread count it asks on each open.
// Unanswered, each open asks again and logs the failures.
void serveFrameAnswers(FakeBackend& backend);

// The world the call layers' benchmarks share, kept between them; it ends
// here, while the app root it signed in under still stands.
void endCallLayersWorld();
