#pragma once

// What waits in the layers above for a signed-in user: content shared into
// the app, a QR approval put aside for the sign-in. Every completed sign-in
// re-checks it; the shell's link service answers, and without it nothing
// waits.

class SignInWaiters {
public:
  virtual ~SignInWaiters() = default;
  virtual void recheck() {}

  static SignInWaiters& current();
};
