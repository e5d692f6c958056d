// One still from the default camera, with Qt Multimedia's capture session.

#include "modules/qt_multimedia/qt_multimedia_parts.h"

#include <QCamera>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace QtMultimediaModule {

// A null result means there is no camera at all, while every later failure throws. The camera, the
// capture object and the session are locals of the coroutine, so they stay alive across both
// waits.
QCoro::Task<std::optional<QString>> captureCameraStill(QString folder) {
  const QCameraDevice device = QMediaDevices::defaultVideoInput();
  if (device.isNull()) co_return std::nullopt;
  QCamera camera(device);
  QImageCapture still;
  QMediaCaptureSession session;
  session.setCamera(&camera);
  session.setImageCapture(&still);
  camera.start();
  using namespace std::chrono_literals;
  // Readiness is read first because a change that has already been signalled would not come again,
  // and the wait would run out its 10 seconds.
  if (!still.isReadyForCapture() && !co_await qCoro(&still, &QImageCapture::readyForCaptureChanged, 10s))
    throw std::runtime_error("the camera did not get ready");
  if (!QDir().mkpath(folder)) throw std::runtime_error("no folder for the camera's picture");
  const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
  still.captureToFile(path);
  const auto saved = co_await qCoro(&still, &QImageCapture::imageSaved, 10s);
  camera.stop();
  if (!saved) throw std::runtime_error("the camera took no picture");
  // The signal carries the capture's id and then the file name, so index 1 is the path Qt reports.
  co_return std::get<1>(*saved);
}

}  // namespace QtMultimediaModule
