#pragma once

// Saving chat media where the user keeps pictures and videos, stickers made
// from a photo, and the short notice that tells how it went.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// A path that names an existing file of at least one byte.
bool isUsableLocalFile(const std::optional<QString>& path);

// Every operation answers whether it saved; none of them throws. A file is
// kept under the name the user saw (`shownName`, the attachment's), without
// folders or leading dots and with the extension of what the file holds;
// the copy's own name when none is given.
class GallerySaverPlatform {
public:
  static bool saveVideoFile(const QString& path, const QString& shownName = {});
  static bool saveImageFile(const QString& path, const QString& shownName = {});
  // The name a saved copy of `path` gets.
  static QString galleryName(const QString& path, const QString& shownName);
  // Under the name "halvix-sticker".
  static bool saveImageBytes(const QByteArray& bytes);
};

class MediaGallerySaver {
public:
  static constexpr int stickerSide = 512;
  // "Saved to " + label, or "Couldn't save — check permissions", for 2 s.
  static void showSavedToast(QWidget* context, bool saved, const QString& label = QStringLiteral("Photos"));
  // The centre square of the picture at `path` as a 512 × 512 PNG; nothing
  // when it cannot be read or decoded.
  static std::optional<QByteArray> makeStickerBytes(const QString& path);
  // Makes the sticker, keeps it under <documents>/stickers (a failure there
  // is ignored), saves it to the gallery and shows the notice. Whether the
  // gallery took it.
  static QCoro::Task<bool> createSticker(QWidget* context, QString localPath);
};
