/*
 * Answers the platform's biometric questions from plain fields that a test may change at any time.
 * install() hands the object to BiometricAuthenticator and returns a reference for steering it.
 */
#pragma once

// Biometrics the test decides, with a device question that can stall.

#include "platform/biometric_authenticator.h"

#include "core/runtime/async.h"

class ScriptedBiometrics final : public BiometricAuthenticator {
public:
  bool available = true;
  bool verifies = true;
  bool stallDeviceQuestion = false;
  int prompts = 0;
  Completer<bool> stalled;

  QCoro::Task<bool> isDeviceSupported() override {
    // Held only if the flag is set before the question comes; the value given to stalled then
    // replaces available.
    if (stallDeviceQuestion) co_return co_await stalled.future();
    co_return available;
  }
  QCoro::Task<bool> canCheckBiometrics() override { co_return available; }
  QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override {
    co_return available ? QList<BiometricKind>{BiometricKind::fingerprint} : QList<BiometricKind>{};
  }
  QCoro::Task<bool> authenticate(BiometricPrompt) override {
    ++prompts;
    co_return verifies;
  }

  static ScriptedBiometrics& install() {
    auto fake = std::make_unique<ScriptedBiometrics>();
    // Taken before the move, which leaves fake empty.
    auto* raw = fake.get();
    BiometricAuthenticator::setInstance(std::move(fake));
    return *raw;
  }
};
