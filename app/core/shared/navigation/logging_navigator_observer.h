#pragma once

// Keeps the name of the route the user is looking at, for the whole run,
// and writes a debug line for every change of the stack.

#include "core/shared/navigation/navigator_observer.h"

#include <QString>

class LoggingNavigatorObserver final : public NavigatorObserver {
public:
  void didPush(const Route& route, const Route* previous) override;
  void didPop(const Route& route, const Route* previous) override;
  void didReplace(const Route* newRoute, const Route* oldRoute) override;

  // Empty until the first push; empty again when nothing is on screen.
  static QString currentRouteName();

  // A route without a name is written as its type's name.
  static QString describe(const Route* route);
};

// Every pushed route closes the on-screen keyboard.
class KeyboardDismissOnNavigate final : public NavigatorObserver {
public:
  void didPush(const Route& route, const Route* previous) override;
};

// Navigation breadcrumbs for the crash-report client.
class CrashReportNavigatorObserver final : public NavigatorObserver {
public:
  void didPush(const Route& route, const Route* previous) override;
  void didPop(const Route& route, const Route* previous) override;
  void didReplace(const Route* newRoute, const Route* oldRoute) override;
};
