#pragma once

// The sign-in screens' requests: a password sign-in, which stores the
// session it opens, and the code that verifies a new account. Failures
// (a second-factor challenge among them) reach the caller.

#include <QString>

#include <qcoro/qcorotask.h>

namespace SignInApi {
QCoro::Task<> withPassword(QString identifier, QString password);
// Sent without a session: the account is not yet signed in.
QCoro::Task<> verifyAccount(QString userId, QString code);
}  // namespace SignInApi
