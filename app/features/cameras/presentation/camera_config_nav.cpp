/*
 * Packs a camera's id and name into the argument map that the device configuration screen opens
 * with.
 */
#include "features/cameras/presentation/camera_config_nav.h"

QVariantMap CameraConfigNav::cameraDeviceConfigArgs(const CameraItem& camera) {
  return {{QStringLiteral("deviceId"), camera.id},
          {QStringLiteral("deviceType"), QStringLiteral("Camera")},
          {QStringLiteral("deviceName"), camera.name},
          {QStringLiteral("isOwner"), true}};
}
