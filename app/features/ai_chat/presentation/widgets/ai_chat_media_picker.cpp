/*
 * Lets the user choose a picture or file in a file dialog, or take a still with the camera, and
 * hands back only its path. A pick ends in one of three ways: a path, no value when the dialog is
 * cancelled, or an exception that comes out of the awaited task. The two accessors at the end read
 * and replace the picker held by the current AppRoot.
 */
#include "features/ai_chat/presentation/widgets/ai_chat_media_picker.h"

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "l10n/keys/settings.h"
#include "platform/qt_multimedia_module.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <stdexcept>

namespace {

QString picturesFolder() {
  QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // A platform can name a pictures folder that does not exist on disk, so that case falls back to
  // the home folder as an empty answer does.
  if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  return start;
}

class DesktopMediaPicker final : public MediaPicker {
public:
  QCoro::Task<std::optional<QString>> pickImage(QWidget* from, ImageSource source) override {
    if (source == ImageSource::camera) co_return co_await capture();
    const QString path = QFileDialog::getOpenFileName(
        from, AppLocalizations::of(from).text(tx::settingsAiChatAttachPhotoLibrary), picturesFolder(),
        QStringLiteral("(*.png *.jpg *.jpeg *.jpe *.gif *.webp *.heic *.heif *.bmp)"));
    // The dialog reports a cancel as an empty string, which has to become no value rather than an
    // empty path.
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
  }

  QCoro::Task<std::optional<QString>> pickFile(QWidget* from) override {
    const QString path =
        QFileDialog::getOpenFileName(from, AppLocalizations::of(from).text(tx::settingsAiChatAttachFile), QDir::homePath());
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
  }

private:
  // One still from the system's default camera, kept in the app's cache
  // folder; Qt Multimedia takes it, loaded now if it was not.
  static QCoro::Task<std::optional<QString>> capture() {
    QtMultimediaModule::Module* multimedia = QtMultimediaModule::instance();
    if (!multimedia) throw std::runtime_error("the camera is not available");
    const QString folder = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("captured"));
    co_return co_await multimedia->captureStill(folder);
  }
};

}  // namespace

MediaPicker& MediaPicker::instance() { return AppRoot::current().port<MediaPicker, DesktopMediaPicker>(); }

void MediaPicker::setInstance(std::unique_ptr<MediaPicker> picker) { AppRoot::current().setPort(std::move(picker)); }
