#include "core/services/cameras/background_face_detection_service.h"

BackgroundFaceDetectionService& BackgroundFaceDetectionService::instance() {
  static BackgroundFaceDetectionService service;
  return service;
}

QCoro::Task<> BackgroundFaceDetectionService::startIfConfigured() { co_return; }
