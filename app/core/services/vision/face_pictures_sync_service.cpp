#include "core/services/vision/face_pictures_sync_service.h"

#include "core/config/app_paths.h"
#include "core/services/vision/pictures_service.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/utils/ordered_json.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

constexpr qint64 kMaxPictureBytes = 32LL * 1024 * 1024;

void log(const QString& line) { qDebug().noquote() << QStringLiteral("[FacePicturesSync] ") + line; }

QString errorText(const std::exception& e) {
  if (const auto* t = dynamic_cast<const HttpTransportError*>(&e)) return t->text();
  return QString::fromUtf8(e.what());
}

bool needsEscape(QChar c, bool first) {
  static const QString reserved = QStringLiteral("/\\%<>:\"|?*");
  if (c.category() == QChar::Other_Control) return true;
  if (reserved.contains(c)) return true;
  return first && (c == u'.' || c == u'_');
}

// Whether `path` is a direct child of `root` (both made absolute and clean).
bool isDirectChild(const QString& root, const QString& path) {
  const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
  const QFileInfo info(QDir::cleanPath(path));
  return info.fileName() != u"." && info.fileName() != u".." && !info.fileName().isEmpty() &&
         QDir::cleanPath(info.absolutePath()) == cleanRoot;
}

// Deletes a folder inside the pictures root; a link is removed, never followed.
bool removeEntry(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || info.isFile()) return QFile::remove(path);
  if (!info.exists()) return true;
  return QDir(path).removeRecursively();
}

class SyncError : public std::runtime_error {
public:
  explicit SyncError(const QString& m) : std::runtime_error(m.toStdString()) {}
};

// The folder of `label` inside `root`: an existing one whose label matches
// without regard to case (the exact spelling first), else the escaped name.
QString folderFor(const QString& root, const QString& label) {
  const QString exact = QDir(root).filePath(FacePicturesSyncService::folderNameForLabel(label));
  if (!isDirectChild(root, exact)) throw SyncError(QStringLiteral("label folder outside the pictures folder: ") + label);
  if (QFileInfo(exact).isDir()) return exact;
  const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries)
    if (FacePicturesSyncService::labelForFolderName(entry.fileName()).compare(label, Qt::CaseInsensitive) == 0)
      return entry.absoluteFilePath();
  return exact;
}

QString pictureFileName(const PictureItem& picture, const QString& label, int index) {
  QString name = picture.id.trimmed();
  if (name.isEmpty()) name = label + u'_' + QString::number(index);
  static const QString replaced = QStringLiteral("<>:\"/\\|?*");
  for (QChar& c : name)
    if (replaced.contains(c) || c.category() == QChar::Other_Control) c = u'_';
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("image");
  return name + QStringLiteral(".jpg");
}

OrderedJson numberJson(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return OrderedJson(static_cast<qint64>(v));
  return OrderedJson(v);
}

QCoro::Task<std::optional<QByteArray>> fetchPicture(QString url, QString requested) {
  std::optional<QByteArray> bytes = co_await PicturesService::download(QUrl(url), Millis(30000), kMaxPictureBytes);
  if (!bytes) log(QStringLiteral("Failed to download image for ") + requested);
  co_return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw SyncError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
}

}  // namespace

QString FacePicturesSyncService::folderNameForLabel(const QString& label) {
  QString out;
  for (qsizetype i = 0; i < label.size(); ++i) {
    const QChar c = label.at(i);
    if (!needsEscape(c, i == 0)) {
      out.append(c);
      continue;
    }
    for (const char byte : QString(c).toUtf8())
      out += u'%' + QString::number(static_cast<uchar>(byte), 16).toUpper().rightJustified(2, u'0');
  }
  return out;
}

QString FacePicturesSyncService::labelForFolderName(const QString& name) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(name.toUtf8()));
}

QString FacePicturesSyncService::picturesDirectory() {
  const QString root = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("pictures"));
  if (!QDir().mkpath(root)) throw SyncError(QStringLiteral("cannot create the pictures folder ") + root);
  return root;
}

QString FacePicturesSyncService::getPicturesDirectoryPath() { return picturesDirectory(); }

void FacePicturesSyncService::pruneStaleLabelFolders(const QString& root, const QStringList& keep) {
  QDir dir(root);
  if (!dir.exists()) return;
  QSet<QString> kept;
  for (const QString& label : keep) kept.insert(label.toLower());
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  if (!dir.isReadable()) throw SyncError(QStringLiteral("cannot list the pictures folder ") + root);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isDir()) continue;
    const QString name = entry.fileName();
    if (name.startsWith(u'_')) continue;
    if (kept.contains(labelForFolderName(name).toLower())) continue;
    if (!isDirectChild(root, entry.absoluteFilePath()) || !removeEntry(entry.absoluteFilePath())) {
      log(QStringLiteral("Warning: Failed to remove stale label folder ") + name + QStringLiteral(": not removable"));
      continue;
    }
    log(QStringLiteral("Removed stale label folder: ") + name);
  }
}

QCoro::Task<> FacePicturesSyncService::syncAllFacePictures(QString userId, QStringList labels) {
  log(QStringLiteral("Starting sync for ") + QString::number(labels.size()) + QStringLiteral(" labels"));
  const QString root = picturesDirectory();
  QStringList keep;
  for (const QString& label : labels)
    if (!label.trimmed().isEmpty()) keep.append(label.trimmed());
  pruneStaleLabelFolders(root, keep);
  for (const QString& label : labels) {
    try {
      co_await syncFacePicturesForLabel(userId, label);
    } catch (const std::exception& e) {
      log(QStringLiteral("Error syncing pictures for ") + label + QStringLiteral(": ") + errorText(e));
    }
  }
  log(QStringLiteral("Sync complete"));
}

QCoro::Task<> FacePicturesSyncService::syncFacePicturesForLabel(QString userId, QString label) {
  log(QStringLiteral("Syncing pictures for label: ") + label);
  const QString faceType = QStringLiteral("face");
  const QList<PictureItem> pictures = co_await PicturesService::getByLabelAndType(userId, label, faceType);
  if (pictures.isEmpty()) {
    log(QStringLiteral("No pictures found for ") + label);
    co_return;
  }
  const QString root = picturesDirectory();
  QSet<QString> prepared;
  struct Folder {
    QString path;
    QString label;
    OrderedJson items = OrderedJson::array();
  };
  std::vector<Folder> folders;
  for (int i = 0; i < pictures.size(); ++i) {
    const PictureItem& picture = pictures.at(i);
    if (picture.type.toLower() != faceType) {
      log(QStringLiteral("Skipping non-face picture ") + picture.id + QStringLiteral(" type=") + picture.type);
      continue;
    }
    const QString own = (picture.label.isEmpty() ? label : picture.label).trimmed();
    if (own.isEmpty()) {
      log(QStringLiteral("Skipping picture ") + picture.id + QStringLiteral(" with empty label"));
      continue;
    }
    if (own.toLower() != label.toLower()) {
      log(QStringLiteral("Skipping label mismatch requested=") + label + QStringLiteral(" actual=") + own +
          QStringLiteral(" id=") + picture.id);
      continue;
    }
    const QString folder = folderFor(root, own);
    if (!prepared.contains(folder)) {
      if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
        if (removeEntry(folder))
          log(QStringLiteral("Cleared existing label folder for ") + own);
        else
          log(QStringLiteral("Warning: Failed to clear folder for ") + own + QStringLiteral(": not removable"));
      }
      prepared.insert(folder);
      folders.push_back(Folder{folder, own});
    }
    if (!QDir().mkpath(folder)) throw SyncError(QStringLiteral("cannot create the label folder for ") + own);
    Folder* entry = nullptr;
    for (Folder& f : folders)
      if (f.path == folder) entry = &f;
    try {
      QByteArray bytes;
      const QString url = picture.imageUrl.trimmed();
      if (!url.isEmpty()) {
        const std::optional<QByteArray> fetched = co_await fetchPicture(url, label);
        if (!fetched) continue;
        bytes = *fetched;
      } else {
        if (picture.imageBase64.isEmpty()) {
          log(QStringLiteral("No image data for ") + label + QStringLiteral(" (id=") + picture.id + u')');
          continue;
        }
        QString text = picture.imageBase64.trimmed();
        const qsizetype comma = text.indexOf(u',');
        if (comma >= 0) text = text.mid(comma + 1);
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw SyncError(QStringLiteral("the picture's Base64 does not decode"));
        bytes = *decoded;
      }
      const QString path = QDir(folder).filePath(pictureFileName(picture, own, i));
      writeFile(path, bytes);
      log(QStringLiteral("Saved image ") + QString::number(i) + QStringLiteral(" for ") + own + QStringLiteral(" (id=") +
          picture.id + QStringLiteral(") -> ") + path);
      std::optional<double> width = picture.imageWidth;
      std::optional<double> height = picture.imageHeight;
      const QImage image = QImage::fromData(bytes);
      if (!image.isNull()) {
        width = image.width();
        height = image.height();
      }
      OrderedJson points = OrderedJson::array();
      if (!picture.points.isEmpty()) {
        for (const Point& p : picture.points) {
          OrderedJson point = OrderedJson::object();
          point["x"] = numberJson(p.x);
          point["y"] = numberJson(p.y);
          points.push_back(point);
        }
      } else if (width && height && *width > 0 && *height > 0) {
        for (const auto& [x, y] : {std::pair<double, double>{0, 0}, {*width, 0}, {*width, *height}, {0, *height}}) {
          OrderedJson point = OrderedJson::object();
          point["x"] = numberJson(x);
          point["y"] = numberJson(y);
          points.push_back(point);
        }
      }
      if (points.empty()) {
        log(QStringLiteral("Warning: No usable points for ") + picture.id + QStringLiteral("; metadata not written"));
        continue;
      }
      OrderedJson item = OrderedJson::object();
      item["file"] = QDir::toNativeSeparators(path).toStdString();
      item["points"] = points;
      item["label"] = own.toStdString();
      item["sourceLabel"] = label.toStdString();
      item["pictureId"] = picture.id.toStdString();
      if (width && *width > 0) item["imageWidth"] = numberJson(*width);
      if (height && *height > 0) item["imageHeight"] = numberJson(*height);
      entry->items.push_back(item);
    } catch (const std::exception& e) {
      log(QStringLiteral("Error processing image ") + QString::number(i) + QStringLiteral(" for ") + label +
          QStringLiteral(": ") + errorText(e));
    }
  }
  for (const Folder& f : folders) {
    if (f.items.empty()) continue;
    OrderedJson metadata = OrderedJson::object();
    metadata["items"] = f.items;
    const QString path = QDir(f.path).filePath(QStringLiteral("metadata.json"));
    writeFile(path, OrderedJsonIo::toBytes(metadata));
    log(QStringLiteral("Saved metadata for ") + f.label + QStringLiteral(" with ") + QString::number(f.items.size()) +
        QStringLiteral(" items at ") + path);
  }
}

bool FacePicturesSyncService::hasMetadataForLabels(const QStringList& labels) {
  const QString root = picturesDirectory();
  for (const QString& raw : labels) {
    const QString label = raw.trimmed();
    if (label.isEmpty()) continue;
    QString folder;
    try {
      folder = folderFor(root, label);
    } catch (const SyncError&) {
      return false;
    }
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("metadata.json"))).isFile()) return false;
  }
  return true;
}

bool FacePicturesSyncService::clearAllPictures() {
  const QString root = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("pictures"));
  const QFileInfo info(root);
  if (!info.exists()) return true;
  const QString documents = QFileInfo(AppPaths::documentsDir()).canonicalFilePath();
  if (info.isSymLink() || !info.isDir() || documents.isEmpty() ||
      info.canonicalFilePath() != QDir(documents).filePath(QStringLiteral("pictures"))) {
    log(QStringLiteral("Warning: Refused to clear a pictures folder outside the app's documents"));
    return false;
  }
  if (!QDir(root).removeRecursively()) {
    log(QStringLiteral("Warning: Failed to clear the local pictures"));
    return false;
  }
  log(QStringLiteral("Cleared all local pictures"));
  return true;
}
