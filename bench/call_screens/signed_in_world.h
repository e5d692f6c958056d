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

// The world the call layers' benchmarks share, kept between them; it ends
// here, while the app root it signed in under still stands.
void endCallLayersWorld();
