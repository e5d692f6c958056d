#pragma once

// The account part of per-account keys of preferences and secure storage, so
// that another account never reads them.

#include <QString>

#include <qcoro/qcorotask.h>

// The signed-in user id, or "anon". Never fails: "anon" when signed out or
// the session cannot be read.
QCoro::Task<QString> activeUserScope();
QString userScopeFor(const QString& userId);

// The user's LAN credential lives in secure storage under these keys, so one
// account's key never signs for another; the sign-out clean-up removes them.
QString lanPskKey(const QString& userId);
QString lanPskIdKey(const QString& userId);
