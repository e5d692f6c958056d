#pragma once

// The arguments with which a camera opens the device configuration screen.

#include "core/services/cameras/camera_item.h"

#include <QVariantMap>

namespace CameraConfigNav {
inline constexpr const char* route = "/dashboard/device-config";
// "deviceId" (the camera id), "deviceType" "Camera", "deviceName", "isOwner" true.
QVariantMap cameraDeviceConfigArgs(const CameraItem& camera);
}  // namespace CameraConfigNav
