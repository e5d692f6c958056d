#pragma once

// The cameras this user shares with others ("/Sharing"). Failures reach the
// caller.

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace CameraSharesApi {
// Every share of this user, one entry per person ("sharedUserId", "deviceIds").
QCoro::Task<QJsonArray> myShares();
// Gives `sharedUserId` exactly `deviceIds`; none takes every share away.
QCoro::Task<> setShare(QString sharedUserId, QStringList deviceIds);
}  // namespace CameraSharesApi
