#pragma once

// Face detection on the user's cameras while the app runs in the
// background. The vision services come with their own subsystem; until
// then nothing is configured, so nothing starts.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "core/services/vision/vision_results.h"

#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

class BackgroundFaceDetectionService {
public:
  explicit BackgroundFaceDetectionService(AccountSession::Key);
  static BackgroundFaceDetectionService& instance();
  // Starts detection when the user configured it; nothing otherwise.
  QCoro::Task<> startIfConfigured();
  bool isRunning() const { return false; }
  // The faces found last, by camera key; empty while nothing runs.
  using Detections = QMap<QString, QList<FaceDetectionResult>>;
  ValueNotifier<Detections>& detections() { return m_detections; }

private:
  ValueNotifier<Detections> m_detections;
};
