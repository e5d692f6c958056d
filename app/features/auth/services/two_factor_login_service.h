#pragma once

// The second step of a sign-in that asked for a second factor: challenge and
// code are exchanged for the session's tokens.

#include "core/shared/services/auth/session_tokens.h"

#include <QString>

#include <qcoro/qcorotask.h>

class TwoFactorLoginService {
public:
  // Throws the REST client's failures; a rejected code is an ApiException,
  // never the session-expired handling.
  static QCoro::Task<SessionTokens> completeTwoFactor(QString challengeId, QString code, QString method);
};
