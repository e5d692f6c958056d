#pragma once

// What the sign-up, verification and password screens' controllers need of
// their screen and the navigator.

#include <QString>
#include <QVariant>

#include <functional>

struct AuthScreenPorts {
  // Whether the screen is still shown; nothing changes after it went.
  std::function<bool()> isShown;
  // Replaces the screen's route with `route` and its arguments.
  std::function<void(const QString& route, const QVariant& arguments)> replaceRoute;
  // Pushes `route` over the screen.
  std::function<void(const QString& route)> pushRoute;
  // Pops until the first route or "/login" is on top.
  std::function<void()> popToSignIn;
};
