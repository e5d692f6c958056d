#pragma once

// Giving up a registration that was never provisioned: the backend deletes
// the device, and only then is the pending registration forgotten.

#include <QString>

#include <qcoro/qcorotask.h>

// True when the backend deleted it. An empty id, a kind without its own
// delete endpoint and every failure give false. Never throws.
QCoro::Task<bool> abandonDeviceRegistration(QString deviceId, QString deviceKind);
