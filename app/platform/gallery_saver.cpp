/*
 * Copies a file or writes bytes into the user's movies or pictures folder and returns the full
 * path it chose. Both ways of saving take a free name first, write under it, then pass the result
 * to PrivateFiles::shareLikeTheUser; a failed copy or write throws. Neither save creates the
 * folder: hasAccess does, so ask for access before saving.
 */
#include "platform/gallery_saver.h"

#include "core/runtime/private_files.h"
#include "core/runtime/service_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace {

QString folderFor(GallerySaver::Kind kind) {
  return QStandardPaths::writableLocation(kind == GallerySaver::Kind::video ? QStandardPaths::MoviesLocation
                                                                            : QStandardPaths::PicturesLocation);
}

// "name.ext", else "name (2).ext", "name (3).ext"...
QString freeName(const QDir& dir, const QString& fileName) {
  // The split is at the last dot: "trip.day1.jpg" gives "trip.day1" and ".jpg", so its second copy
  // is "trip.day1 (2).jpg". A name like ".png" has an empty base and becomes "halvix.png".
  const QFileInfo info(fileName);
  const QString base = info.completeBaseName().isEmpty() ? QStringLiteral("halvix") : info.completeBaseName();
  const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  QString candidate = base + ext;
  for (int n = 2; QFileInfo::exists(dir.filePath(candidate)); ++n) candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
  return dir.filePath(candidate);
}

class DesktopGallerySaver final : public GallerySaver {
public:
  bool hasAccess(Kind kind) override {
    const QString folder = folderFor(kind);
    // mkpath also succeeds when the folder exists, and must run first because a folder that is not
    // there is not writable.
    return !folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isWritable();
  }
  bool requestAccess(Kind kind) override { return hasAccess(kind); }
  QString saveFile(const QString& path, Kind kind) override { return saveFileAs(path, QFileInfo(path).fileName(), kind); }
  QString saveFileAs(const QString& path, const QString& fileName, Kind kind) override {
    const QDir dir(folderFor(kind));
    const QString target = freeName(dir, QFileInfo(fileName).fileName());
    // QFile::copy does not overwrite, so a file that took the name after freeName looked makes
    // this throw.
    if (!QFile::copy(path, target)) throw std::runtime_error("the file could not be copied");
    PrivateFiles::shareLikeTheUser(target);
    return target;
  }
  QString saveBytes(const QByteArray& bytes, const QString& fileName, Kind kind) override {
    const QString target = freeName(QDir(folderFor(kind)), fileName);
    QSaveFile f(target);
    // QSaveFile writes to a temporary file until commit, so a short write or a failed commit
    // leaves no partial picture under the target name.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
      throw std::runtime_error("the picture could not be written");
    PrivateFiles::shareLikeTheUser(target);
    return target;
  }
};

}  // namespace

GallerySaver& GallerySaver::instance() { return AppRoot::current().port<GallerySaver, DesktopGallerySaver>(); }

void GallerySaver::setInstance(std::unique_ptr<GallerySaver> saver) { AppRoot::current().setPort(std::move(saver)); }
