#pragma once

// The backend's side of the device kinds: each kind's list for a user and the
// cover commands. The kinds only name and read their records, so a model asks
// no server and the screens reach the backend through here.

#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

struct DetectorTypeMeta;

namespace DeviceKindRepository {

// The user's devices of the kind; an empty user id answers an empty list
// without a request. Failures reach the caller.
QCoro::Task<QList<QJsonObject>> byUser(SensorKind kind, QString userId);
QCoro::Task<QList<QJsonObject>> byUser(DetectorKind kind, QString userId);
QCoro::Task<QList<QJsonObject>> byUser(CoverKind kind, QString userId);
QCoro::Task<QList<QJsonObject>> byUser(const DetectorTypeMeta& type, QString userId);

QCoro::Task<> openCover(CoverKind kind, QString userId, QString deviceId);
QCoro::Task<> closeCover(CoverKind kind, QString userId, QString deviceId);
QCoro::Task<> stopCover(CoverKind kind, QString userId, QString deviceId);
// The position is clamped to 0..100.
QCoro::Task<> setCoverPosition(CoverKind kind, QString userId, QString deviceId, int position);

}  // namespace DeviceKindRepository
