#pragma once

// The signed-in user's own account on the backend: the profile, the public
// handle, the name and phone, and the password. Failures reach the caller;
// a refused handle or password request is not retried with a renewed token.

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace AccountApi {

// The profile ("/user/get"), or its failure, within `limit`; a late answer
// is dropped and a timeout thrown.
QCoro::Task<ApiResponse> profileWithin(QString userId, Millis limit);
// The profile's data, without a limit of its own.
QCoro::Task<QJsonObject> profile(QString userId);
// Whether `candidate` is free ("available", "reason"); never from an offline copy.
QCoro::Task<QJsonObject> checkHandle(QString candidate);
// The answer's data ("accountName" as the server kept it).
QCoro::Task<QJsonObject> saveHandle(QString candidate);
QCoro::Task<> updateProfile(QString userId, QString firstName, QString lastName, QString phone);
QCoro::Task<> changePassword(QString userId, QString current, QString next, QString confirm);
// Mails a link that sets a new password.
QCoro::Task<> sendPasswordMail(QString email);

}  // namespace AccountApi
