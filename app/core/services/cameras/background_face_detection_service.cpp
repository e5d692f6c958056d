#include "core/services/cameras/background_face_detection_service.h"

BackgroundFaceDetectionService::BackgroundFaceDetectionService(AccountSession::Key) {}

BackgroundFaceDetectionService& BackgroundFaceDetectionService::instance() { return AccountSession::current().get<BackgroundFaceDetectionService>(); }

QCoro::Task<> BackgroundFaceDetectionService::startIfConfigured() { co_return; }
