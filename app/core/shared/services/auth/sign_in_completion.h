#pragma once

// What every completed sign-in runs, whichever way the user signed in
// (password, biometrics, second factor, browser): the steps after the session
// is stored, then the entry into the dashboard. The login screen and the
// browser sign-in return both finish here.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace SignInCompletion {

// Forgets the cached profile, copies the session into the saved accounts,
// starts the call manager and the background face detection. Each step's
// failure is swallowed: a completed sign-in never fails here.
QCoro::Task<> runPostLoginSteps();

struct EnterOptions {
  // Whether the caller is still there to enter; nothing happens after it went.
  std::function<bool()> stillShown;
  // Puts "/dashboard" in place.
  std::function<void(const QString& route)> replaceRoute;
  // A pause between taking the stored call invitation and the route change.
  int settleMs = 0;
};

// Takes a stored call invitation, warms the realtime hubs, replaces the route
// with "/dashboard", re-checks what waited for a signed-in user and brings
// the call console up when an invitation was taken.
QCoro::Task<> enterDashboard(EnterOptions options);

// The end of a browser sign-in: the steps, then the dashboard, once per
// stored session (the return link and the sign-in screen's poll can both
// get here for the same sign-in).
QCoro::Task<> enterAfterBrowserSignIn();

}  // namespace SignInCompletion
