#pragma once

// Ends another saved account's session on the server before it is removed
// from this computer: its refresh token goes to "/token/logout" over the
// plain (validating, pinned, time-limited) client.

#include <QString>

#include <qcoro/qcorotask.h>

// An empty refresh token does nothing; provider and provider token are sent
// only when not empty. Never throws; the answer is not read.
QCoro::Task<> revokeAccountRefreshToken(QString refreshToken, QString provider = QString(),
                                        QString providerToken = QString());
