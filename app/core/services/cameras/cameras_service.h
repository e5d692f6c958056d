#pragma once

// The backend's camera registry: the account's cameras, the webcams this
// computer publishes, and a camera's playable stream address. No state;
// every failure of the REST client reaches the caller unchanged.

#include "core/services/cameras/camera_item.h"
#include "core/shared/utils/ordered_json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CamerasService {
public:
  // GET "/cameras": the records under the data's "cameras" (else "Cameras");
  // none when both are absent. A list that is not one, or an entry that is
  // not an object, fails the call.
  static QCoro::Task<QList<CameraItem>> list(QString userId);
  static QCoro::Task<CameraItem> create(QString userId, QString name, QString address,
                                        std::optional<QString> username = std::nullopt,
                                        std::optional<QString> password = std::nullopt,
                                        std::optional<QString> streamType = std::nullopt);
  // Only the name is always sent; each other field only when given.
  static QCoro::Task<CameraItem> update(QString userId, QString cameraId, QString name,
                                        std::optional<QString> address = std::nullopt,
                                        std::optional<QString> username = std::nullopt,
                                        std::optional<QString> password = std::nullopt,
                                        std::optional<QString> streamType = std::nullopt);
  static QCoro::Task<> deleteCamera(QString userId, QString cameraId);
  // Publishes `cameras` as hosted by this computer; an empty list sends nothing.
  static QCoro::Task<> syncLocal(QString userId, QList<CameraItem> cameras, QString hostDeviceId,
                                 QString hostDeviceName);
  // The camera's cloud stream address; empty when the backend has none.
  static QCoro::Task<QString> streamUrl(QString userId, QString cameraId);

  // The JSON of the publish list for one webcam, in the registry's order.
  static OrderedJson localEntry(const CameraItem& camera, const QString& hostDeviceId, const QString& hostDeviceName);
};
