#pragma once

// A placeholder recognition model in the face models cache, for tests whose
// scripted helper answers in the real one's place: the face service only
// offers recognition on a computer that has a recognition model.

#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/python_face_recognition_bridge.h"

#include <QDir>
#include <QFile>

inline bool placeStandInRecognizer() {
  const QString folder = FaceModelsDownloader::cacheDir();
  if (!QDir().mkpath(folder)) return false;
  QFile model(QDir(folder).filePath(QString::fromLatin1(PythonFaceRecognitionBridge::kRecognizerFile)));
  return model.exists() || (model.open(QIODevice::WriteOnly) && model.write("stand-in") > 0);
}
