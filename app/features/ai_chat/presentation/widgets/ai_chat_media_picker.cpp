#include "features/ai_chat/presentation/widgets/ai_chat_media_picker.h"

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "l10n/app_localizations.h"

#include <QCamera>
#include <QDir>
#include <QFileDialog>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace {

QString picturesFolder() {
  QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  return start;
}

class DesktopMediaPicker final : public MediaPicker {
public:
  QCoro::Task<std::optional<QString>> pickImage(QWidget* from, ImageSource source) override {
    if (source == ImageSource::camera) co_return co_await capture();
    const QString path = QFileDialog::getOpenFileName(
        from, AppLocalizations::of(from).settingsAiChatAttachPhotoLibrary(), picturesFolder(),
        QStringLiteral("(*.png *.jpg *.jpeg *.jpe *.gif *.webp *.heic *.heif *.bmp)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
  }

  QCoro::Task<std::optional<QString>> pickFile(QWidget* from) override {
    const QString path =
        QFileDialog::getOpenFileName(from, AppLocalizations::of(from).settingsAiChatAttachFile(), QDir::homePath());
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
  }

private:
  // One still from the system's default camera, kept in the app's cache folder.
  static QCoro::Task<std::optional<QString>> capture() {
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) co_return std::nullopt;
    QCamera camera(device);
    QImageCapture still;
    QMediaCaptureSession session;
    session.setCamera(&camera);
    session.setImageCapture(&still);
    camera.start();
    using namespace std::chrono_literals;
    if (!still.isReadyForCapture() && !co_await qCoro(&still, &QImageCapture::readyForCaptureChanged, 10s))
      throw std::runtime_error("the camera did not get ready");
    const QString folder = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("captured"));
    if (!QDir().mkpath(folder)) throw std::runtime_error("no folder for the camera's picture");
    const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    still.captureToFile(path);
    const auto saved = co_await qCoro(&still, &QImageCapture::imageSaved, 10s);
    camera.stop();
    if (!saved) throw std::runtime_error("the camera took no picture");
    co_return std::get<1>(*saved);
  }
};

}  // namespace

MediaPicker& MediaPicker::instance() { return AppRoot::current().port<MediaPicker, DesktopMediaPicker>(); }

void MediaPicker::setInstance(std::unique_ptr<MediaPicker> picker) { AppRoot::current().setPort(std::move(picker)); }
