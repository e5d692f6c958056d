#pragma once

// Which saved webcam records are this computer's, matched against the
// webcams really present, and the forms of a camera id the detector
// endpoints use. No state: the screen and the detector pages share them.

#include "core/services/cameras/camera_item.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QList>
#include <QString>

namespace LocalCameras {

// The webcams of `devices`, in their order: id "local_" + the device id,
// name and label the device's label ("Camera n" for an empty one).
QList<CameraItem> detectedFrom(const QList<CaptureDevice>& devices);
// The saved label of a record: its device label, else its name; trimmed and lower case.
QString labelKey(const CameraItem& camera);
bool matchesDetectedLocal(const CameraItem& saved, const QList<CameraItem>& detected);
// The saved records to show, each tied to the detected webcam it matches.
QList<CameraItem> filterSavedLocalCameras(const QList<CameraItem>& saved, const QList<CameraItem>& detected);
// Whether a saved record belongs to another computer: its host is set and
// is not this one. Only records without a host are matched by label.
bool isRemote(const CameraItem& saved, const QString& currentDeviceId);
// The MD5 of the id's UTF-8 bytes in the 8-4-4-4-12 grouping; "" stays "".
QString hashCameraId(const QString& id);
// The id the detector endpoints know: hashed for a webcam, else as it is.
QString normalizeCameraId(const CameraItem& camera);

}  // namespace LocalCameras
