/*
 * Walks the installed modules' sign-out steps in order, skipping callbacks that are not set. The
 * live sign-out runs the two passes around its wipe; the purge collects the keys.
 */
#include "core/services/session/sign_out_steps.h"

#include "core/di/app_modules.h"

void SignOutSteps::beforeWipe() {
  for (const SignOutStep& step : AppModules::signOutSteps())
    if (step.beforeWipe) step.beforeWipe();
}

void SignOutSteps::afterWipe() {
  for (const SignOutStep& step : AppModules::signOutSteps())
    if (step.afterWipe) step.afterWipe();
}

QStringList SignOutSteps::secureKeys() {
  QStringList keys;
  for (const SignOutStep& step : AppModules::signOutSteps())
    if (step.secureKeys) keys << step.secureKeys();
  return keys;
}
