#pragma once

// What the features add to a sign-out: their steps around the wipe of the
// account's data and the secure-storage keys they keep for the account.
// Each feature's module adds its own (core/di/app_modules.h); without any, a
// sign-out does core's part alone.

#include <QStringList>

#include <functional>

struct SignOutStep {
  // Before the account's credentials and data are wiped.
  std::function<void()> beforeWipe;
  // Once they are, and the cached profile is forgotten.
  std::function<void()> afterWipe;
  // The keys of the secure store that go with the account.
  std::function<QStringList()> secureKeys;
};

class SignOutSteps {
public:
  // Every module's step, in the order the modules were installed.
  static void beforeWipe();
  static void afterWipe();
  static QStringList secureKeys();
};
