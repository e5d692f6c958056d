#pragma once

// The user's cameras as the backend lists them, in the short form the home
// screen needs (id, name, alive).

#include "core/services/cameras/camera_item.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class CamerasService {
public:
  // GET "/cameras" with the user id; failures reach the caller.
  static QCoro::Task<QList<CameraItem>> list(QString userId);
  // The id from "cameraId", "CameraId", "Id" or "id"; null when there is none.
  static std::optional<CameraItem> itemFromListEntry(const QJsonObject& entry);
};
