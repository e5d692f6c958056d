#include "core/services/cameras/camera_frame_service.h"

CameraFrameService& CameraFrameService::instance() {
  static CameraFrameService service;
  return service;
}

FrameNotifier* CameraFrameService::notifierFor(const QString& cameraId) {
  auto*& n = m_notifiers[cameraId];
  if (!n) n = new FrameNotifier({}, this);
  return n;
}
