#include "core/services/cameras/camera_frame_service.h"

CameraFrameService::CameraFrameService(AccountSession::Key) {}

CameraFrameService& CameraFrameService::instance() { return AccountSession::current().get<CameraFrameService>(); }

FrameNotifier* CameraFrameService::notifierFor(const QString& cameraId) {
  auto*& n = m_notifiers[cameraId];
  if (!n) n = new FrameNotifier({}, this);
  return n;
}
