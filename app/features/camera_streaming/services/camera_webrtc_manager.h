#pragma once

// The two viewer classes: the single-camera viewer screen's, which arms its
// connection time-out once the offer is out, and the cameras screen's
// tiles', which arms it as a start begins and can let go of its shared hub
// on an account switch. Each class shares its hub and ICE servers among its
// own managers only.

#include "features/camera_streaming/services/camera_viewer_connection.h"

namespace CameraViewerScreen {
class CameraWebRTCManager final : public CameraViewerConnection {
public:
  CameraWebRTCManager() : CameraViewerConnection(Flavour::viewerScreen) {}
};
}  // namespace CameraViewerScreen

namespace CameraTiles {
class CameraWebRTCManager final : public CameraViewerConnection {
public:
  CameraWebRTCManager() : CameraViewerConnection(Flavour::camerasScreen) {}
  // Closes the class's shared hub (failures dropped), clears its flag and
  // empties its ICE servers; the next need connects again.
  static QCoro::Task<> disposeSharedHubForAccountSwitch();
};
}  // namespace CameraTiles
