/*
 * Lets the user choose a picture in a file dialog and turns it into a JPEG of limited width in the
 * cache folder. The dialog only supplies a path; the static prepare() does the rest and needs no
 * picker.
 */
#include "platform/gallery_picker.h"

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <stdexcept>

namespace {

class FileDialogGalleryPicker final : public GalleryPicker {
public:
  QCoro::Task<std::optional<QString>> pickImage(int maxWidth, int quality) override {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), {}, pictures,
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return prepare(path, maxWidth, quality, cacheFolder());
  }
};

}  // namespace

GalleryPicker& GalleryPicker::instance() { return AppRoot::current().port<GalleryPicker, FileDialogGalleryPicker>(); }

void GalleryPicker::setInstance(std::unique_ptr<GalleryPicker> picker) { AppRoot::current().setPort(std::move(picker)); }

QString GalleryPicker::cacheFolder() {
  return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("picked"));
}

QString GalleryPicker::prepare(const QString& source, int maxWidth, int quality, const QString& folder) {
  QImageReader reader(source);
  // Applies the orientation stored in the picture, so the width below is the width as seen.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error("the picture could not be read");
  // The height follows: 4000 × 3000 with a maxWidth of 1000 becomes 1000 × 750. Zero or less means
  // no limit.
  if (maxWidth > 0 && image.width() > maxWidth) image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
  if (!QDir().mkpath(folder)) throw std::runtime_error("the picture could not be kept");
  const QString target = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
  QSaveFile file(target);
  // JPEG has no alpha channel, hence the conversion. QSaveFile puts the target in place only on
  // commit, so a failed write leaves no partial picture.
  if (!file.open(QIODevice::WriteOnly) || !image.convertToFormat(QImage::Format_RGB32).save(&file, "JPEG", quality) ||
      !file.commit())
    throw std::runtime_error("the picture could not be kept");
  return target;
}
