#pragma once

// The signed-in account's calls as the layers below the calls feature see
// them: starting them for the account that is now signed in, whether a call
// needs the screen (over the lock, in place of the cover), and the call an
// invitation brought in before the sign-in. The calls feature answers;
// without it there are no calls.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class AccountSession;
class QObject;

enum class CallPhase { idle, ringing, calling, connecting, inCall };

class AccountCalls {
public:
  virtual ~AccountCalls() = default;

  // Starts the live account's calls (its call hub); safe to repeat.
  virtual void start() {}
  // A live call, a ringing offer or a group invite: the call has to show
  // over the lock.
  virtual bool needsSurface() const { return false; }
  // A call or an invitation that the call console has to stay reachable
  // for, so the app is neither locked nor covered.
  virtual bool wantsConsole() const { return false; }
  // Runs `changed` on every change of the session's calls while `context` lives.
  virtual void follow(AccountSession&, QObject* context, std::function<void()> changed) {}
  // Takes the call invitation that a notification stored for the account;
  // whether there was one.
  virtual QCoro::Task<bool> takeStoredInvite() { co_return false; }
  // Brings the call console up.
  virtual QCoro::Task<> showConsole() { co_return; }

  static AccountCalls& current();
};
