/*
 * Signs u1 in on top of TestWorld with connectivity set to online, and lets tests seed a LAN
 * credential and check a signed header in plain blocking calls.
 */
#pragma once

// A fresh world with a signed-in user and an empty replay cache.

#include "support/test_world.h"

#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_credentials.h"
#include "core/shared/services/auth/user_scope.h"

#include <QString>

// A 32-byte key (200..231) whose Base64 has padding and both "+" and "/".
inline const QString lanTestKey = QStringLiteral("yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5uc=");
inline const QString lanTestKeyId = QStringLiteral("kid-1");

class LanWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    ConnectivityController::instance().setValue(ConnMode::online);
    signIn(QStringLiteral("u1"));
  }

  void storeCredential(const QString& userId, const QString& id, const QString& psk) {
    store->seed(lanPskIdKey(userId), id);
    store->seed(lanPskKey(userId), psk);
  }
  std::optional<LanCredential> credential() {
    // No result from the task and no stored credential both come out as nullopt.
    return runTask(LanCredentials::instance().get()).value_or(std::nullopt);
  }
  bool verify(const QString& body, const std::optional<QString>& signature, const QString& method = "POST",
              const QString& path = "/status") {
    // A check that yields no result counts as false, like a wrong signature.
    return runTask(LanCallAuth::verifyHeader(body, signature, method, path)).value_or(false);
  }
};
