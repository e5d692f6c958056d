#pragma once

// What the sharing page asks of the backend ("/Sharing" and the device
// families it lists). Failures reach the caller.

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace SharingApi {

// The answer's data of one of the page's sources; empty when it has none.
QCoro::Task<QJsonObject> source(QString path, ApiQuery query);
QCoro::Task<QJsonObject> usageStats();
// Asks the backend to mail `email` a code for the devices; the answer's data
// ("confirmationId" among it).
QCoro::Task<QJsonObject> requestCode(QString email, QStringList deviceIds, QString deviceSummary, QString groupName);
QCoro::Task<> confirmCode(QString confirmationId, QString code);
// Gives the person exactly `deviceIds`.
QCoro::Task<> setDevices(QString sharedUserId, QStringList deviceIds);
QCoro::Task<> revokeAll(QString sharedUserId);

}  // namespace SharingApi
