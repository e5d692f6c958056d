/*
 * Saves pictures and videos to the platform's gallery and makes square stickers from photos. Each
 * save goes through one guard that asks for access and turns exceptions into false, so callers get
 * a plain yes or no. Files are given a cleaned name first, while stickers go as PNG bytes under a
 * fixed name. Making a sticker chains the steps: check the file, crop and scale it, keep a copy in
 * the documents folder, save to the gallery and show the notice.
 */
#include "features/messages/presentation/widgets/media_gallery_saver.h"

#include "core/config/app_paths.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/clock.h"
#include "platform/gallery_saver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

// Access is requested only when it isn't there yet, and a refusal returns false without calling
// save. True means that save returned without throwing. Getting the instance is inside the try as
// well, so a failure there also counts as not saved.
bool guarded(GallerySaver::Kind kind, const std::function<void(GallerySaver&)>& save) {
  try {
    GallerySaver& saver = GallerySaver::instance();
    if (!saver.hasAccess(kind) && !saver.requestAccess(kind)) return false;
    save(saver);
    return true;
  } catch (const std::exception&) {
    return false;
  } catch (...) {
    // A saver of the platform may throw anything: it only means "not saved".
    return false;
  }
}

}  // namespace

bool isUsableLocalFile(const std::optional<QString>& path) {
  // Trimming serves only the blank test; the file is looked up by the path as given.
  if (!path || path->trimmed().isEmpty()) return false;
  const QFileInfo info(*path);
  return info.isFile() && info.size() > 0;
}

// Backslashes become slashes first, so folders are split off on every platform. For example,
// "album\..my:cat.final.jpg" gives the base "..my:cat.final", then "my_cat.final", and with PNG
// content the result is "my_cat.final.png".
QString GallerySaverPlatform::galleryName(const QString& path, const QString& shownName) {
  // Only the last part of a name a sender chose, its unsafe characters
  // replaced, no leading dots (a hidden file) and not too long.
  QString base = QFileInfo(QString(shownName).replace(u'\\', u'/')).completeBaseName();
  for (QChar& c : base) {
    if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = u'_';
  }
  while (base.startsWith(u'.')) base.remove(0, 1);
  // The limit of 120 counts the base only, as the extension is added later. A name with nothing
  // left, such as one of dots and spaces, falls back to the source file's own base name.
  base = base.trimmed().left(120);
  if (base.isEmpty()) base = QFileInfo(path).completeBaseName();
  // The type of what the file holds, never a sender's extension.
  QString ext = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).preferredSuffix();
  // Content whose type has no preferred suffix keeps the suffix of the path; with neither, the
  // name gets no trailing dot.
  if (ext.isEmpty()) ext = QFileInfo(path).suffix();
  return ext.isEmpty() ? base : base + u'.' + ext;
}

bool GallerySaverPlatform::saveVideoFile(const QString& path, const QString& shownName) {
  // Capturing by reference works because guarded calls the lambda before it returns. The name is
  // worked out inside it, so an exception there also ends as false.
  return guarded(GallerySaver::Kind::video, [&](GallerySaver& s) {
    s.saveFileAs(path, galleryName(path, shownName), GallerySaver::Kind::video);
  });
}

bool GallerySaverPlatform::saveImageFile(const QString& path, const QString& shownName) {
  return guarded(GallerySaver::Kind::image, [&](GallerySaver& s) {
    s.saveFileAs(path, galleryName(path, shownName), GallerySaver::Kind::image);
  });
}

// The fixed name ends in .png, so the bytes have to be PNG, as makeStickerBytes produces them.
bool GallerySaverPlatform::saveImageBytes(const QByteArray& bytes) {
  return guarded(GallerySaver::Kind::image, [&](GallerySaver& s) {
    s.saveBytes(bytes, QStringLiteral("halvix-sticker.png"), GallerySaver::Kind::image);
  });
}

void MediaGallerySaver::showSavedToast(QWidget* context, bool saved, const QString& label) {
  // A null or hidden context gets no notice. The label matters only on success.
  if (!context || !context->isVisible()) return;
  const QString text = saved ? QStringLiteral("Saved to ") + label : QStringLiteral("Couldn't save — check permissions");
  const QIcon icon = HalvixGlyphs::icon(saved ? HalvixGlyph::check : HalvixGlyph::error);
  HalvixSnackbar::show(context, text, saved ? HalvixTone::success : HalvixTone::warning, icon, Millis(2000));
}

std::optional<QByteArray> MediaGallerySaver::makeStickerBytes(const QString& path) {
  QImageReader reader(path);
  // Photos may carry their rotation as metadata; applying it on reading makes the crop work on the
  // picture as it is seen.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // A 1600 × 900 picture gives side 900, left 350 and top 0. An odd difference rounds up and still
  // fits: 101 × 100 gives left 1, and 1 + 100 is the full width. Smaller pictures are enlarged.
  const int side = std::min(image.width(), image.height());
  const int left = int(std::lround((image.width() - side) / 2.0));
  const int top = int(std::lround((image.height() - side) / 2.0));
  const QImage square = image.copy(left, top, side, side)
                            .scaled(stickerSide, stickerSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  if (!buffer.open(QIODevice::WriteOnly) || !square.save(&buffer, "PNG")) return std::nullopt;
  return out;
}

QCoro::Task<bool> MediaGallerySaver::createSticker(QWidget* context, QString localPath) {
  QPointer<QWidget> guard(context);
  // An unusable path ends without a notice, unlike a file that exists but can't be decoded.
  if (!isUsableLocalFile(localPath)) co_return false;
  const std::optional<QByteArray> bytes = makeStickerBytes(localPath);
  if (!bytes) {
    if (guard) showSavedToast(guard, false);
    co_return false;
  }
  const QDir folder(QDir(AppPaths::documentsDir()).filePath(QStringLiteral("stickers")));
  if (QDir().mkpath(folder.path())) {
    // UTC milliseconds keep the name independent of the time zone.
    QFile file(folder.filePath(QStringLiteral("sticker-%1.png").arg(Clock::instance().nowUtc().toMSecsSinceEpoch())));
    if (file.open(QIODevice::WriteOnly)) file.write(*bytes);
  }
  const bool saved = GallerySaverPlatform::saveImageBytes(*bytes);
  if (guard) showSavedToast(guard, saved, saved ? QStringLiteral("Photos as a sticker") : QStringLiteral("Photos"));
  co_return saved;
}
