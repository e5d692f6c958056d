/*
 * Measures and clears the app's local caches, one CacheKind at a time. sizeOf() and clear() use
 * the injected port if there is one and otherwise measureOwn() and clearOwn(), which choose the
 * store or folder for the kind; sizes() and clearMany() go through all of kinds(). Folder walks
 * and bulk deletion by emptyOnWorker() run on the background pool, and that deletion first has to
 * pass isOwnFolder(). Failures are reported and turned into values: an empty optional means the
 * size is unknown, which differs from 0, and false means not cleared.
 */
#include "features/settings/data/cache_maintenance_service.h"

#include "core/app_root/account_session.h"
#include "core/config/app_paths.h"
#include "core/observability/app_errors.h"
#include "core/runtime/background_pool.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/network_image.h"
#include "core/shared/services/picture_caches.h"
#include "core/shared/services/storage/offline_copy_store.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "l10n/keys/settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPixmapCache>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <vector>

namespace {

std::optional<qint64> cacheFileBytes(const QString& path) {
  qint64 total = 0;
  // SQLite's write-ahead log can hold data not yet moved into the main file, so both count: 4,096
  // and 1,024 bytes give 5,120. A missing file adds nothing.
  for (const QString& file : {path, path + QStringLiteral("-wal")}) {
    const QFileInfo info(file);
    if (info.exists() && !info.isSymLink()) total += info.size();
  }
  return total;
}

}  // namespace

CacheMaintenanceService::CacheMaintenanceService(CacheMaintenancePorts ports) : m_ports(std::move(ports)) {
  // measure and clear may stay empty, since their callers test them; folderSize is called without
  // a test and needs a default.
  if (!m_ports.folderSize) m_ports.folderSize = [](const QString& folder) { return dirSize(folder); };
}

const QList<CacheKind>& CacheMaintenanceService::kinds() {
  // sizes() and clearMany() work from this list in this order. A new kind has to be added here as
  // well as in categories(), kindName(), measureOwn() and clearOwn().
  static const QList<CacheKind> all = {CacheKind::appData, CacheKind::chat,         CacheKind::images,
                                       CacheKind::temp,    CacheKind::facePictures, CacheKind::aiUsage};
  return all;
}

QList<CacheCategory> CacheMaintenanceService::categories(const AppLocalizations& t) {
  return {
      {CacheKind::appData, t.text(tx::settingsClearCacheAppDataTitle), t.text(tx::settingsClearCacheAppDataDescription),
       QStringLiteral("grid")},
      {CacheKind::chat, t.text(tx::settingsClearCacheChatTitle), t.text(tx::settingsClearCacheChatDescription),
       QStringLiteral("chat-bubble")},
      {CacheKind::images, t.text(tx::settingsClearCacheImagesTitle), t.text(tx::settingsClearCacheImagesDescription),
       QStringLiteral("camera")},
      {CacheKind::temp, t.text(tx::settingsClearCacheTempTitle), t.text(tx::settingsClearCacheTempDescription), QStringLiteral("folder")},
      {CacheKind::facePictures, t.text(tx::settingsClearCacheFacePicturesTitle), t.text(tx::settingsClearCacheFacePicturesDescription),
       QStringLiteral("person")},
      {CacheKind::aiUsage, t.text(tx::settingsClearCacheAiUsageTitle), t.text(tx::settingsClearCacheAiUsageDescription),
       QStringLiteral("equalizer")},
  };
}

CacheCategory CacheMaintenanceService::categoryOf(CacheKind kind, const AppLocalizations& t) {
  const QList<CacheCategory> all = categories(t);
  for (const CacheCategory& c : all)
    if (c.kind == kind) return c;
  // A kind missing from the list gets the first category, appData, rather than an invalid one.
  return all.first();
}

QString CacheMaintenanceService::kindName(CacheKind kind) {
  switch (kind) {
    case CacheKind::appData: return QStringLiteral("CacheKind.appData");
    case CacheKind::chat: return QStringLiteral("CacheKind.chat");
    case CacheKind::images: return QStringLiteral("CacheKind.images");
    case CacheKind::temp: return QStringLiteral("CacheKind.temp");
    case CacheKind::facePictures: return QStringLiteral("CacheKind.facePictures");
    case CacheKind::aiUsage: return QStringLiteral("CacheKind.aiUsage");
  }
  return {};
}

QString CacheMaintenanceService::humanSize(std::optional<qint64> bytes, const QString& emptyText) {
  // Unknown shows a dash, while zero or less shows the caller's text for empty.
  if (!bytes) return QStringLiteral("\u2014");
  if (*bytes <= 0) return emptyText;
  static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = double(*bytes);
  int unit = 0;
  // Divides by 1,024 until the value drops below it or the last unit is reached: 1,536 becomes
  // "1.5 KB", and 157,286,400 becomes "150 MB", without a decimal because it is at least 100.
  // Bytes never get one.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  const int decimals = (unit == 0 || value >= 100) ? 0 : 1;
  return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

qint64 CacheMaintenanceService::dirSize(const QString& folder) {
  qint64 total = 0;
  try {
    const QFileInfo root(folder);
    if (!root.exists() || !root.isDir()) return 0;
    // Hidden and system entries are included so the sum covers what emptyDir() would remove.
    // Without FollowSymlinks the walk does not enter linked folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      const QFileInfo info = it.fileInfo();
      if (info.isSymLink() || !info.isFile()) continue;
      const qint64 size = info.size();
      if (size > 0) total += size;
    }
  } catch (...) {
    // The sum so far: a walk that fails midway still says what it saw.
    AppErrors::reportCaught(QStringLiteral("cache.dir_size"));
  }
  return total;
}

bool CacheMaintenanceService::emptyDir(const QString& folder) {
  const QFileInfo root(folder);
  // A folder that does not exist is already empty, so this is a success. A link or a plain file in
  // its place is refused untouched.
  if (!root.exists()) return true;
  if (root.isSymLink() || !root.isDir()) return false;
  const QDir dir(folder);
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  bool all = true;
  // One entry that cannot be removed does not stop the rest; it just makes the result false. The
  // folder itself stays.
  for (const QFileInfo& entry : entries) {
    const QString path = entry.absoluteFilePath();
    // A link is removed as a file: what it points at stays.
    const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!gone) all = false;
  }
  // Listed again because something may have been written while the loop ran; true means the folder
  // was seen empty at the end.
  return all && dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

bool CacheMaintenanceService::isOwnFolder(const QString& folder, const QString& ownFolder) {
  const QString own = QDir::cleanPath(QFileInfo(ownFolder).absoluteFilePath());
  const QFileInfo info(folder);
  // Compares cleaned absolute paths, so "/a/b/../c" matches "/a/c". A matching path that does not
  // exist yet is accepted.
  if (QDir::cleanPath(info.absoluteFilePath()) != own) return false;
  if (!info.exists()) return true;
  if (info.isSymLink()) return false;
  // The folder itself where its parent really is: no link on the last step.
  const QString parent = QFileInfo(QFileInfo(own).absolutePath()).canonicalFilePath();
  // Links higher up are allowed. If /home/app leads to /data/app, the own folder /home/app/cache
  // must resolve to /data/app/cache; if its last step leads elsewhere, the paths differ and the
  // answer is false.
  return !parent.isEmpty() && info.canonicalFilePath() == QDir(parent).filePath(info.fileName());
}

bool CacheMaintenanceService::isKeptAppDataKey(const QString& fullKey) { return !AppDataCache::isCacheEntry(fullKey); }

std::optional<qint64> CacheMaintenanceService::appDataBytes() {
  try {
    Preferences& prefs = Preferences::instance();
    qint64 total = 0;
    for (const QString& key : prefs.keysWithPrefix(QString::fromLatin1(AppDataCache::prefix))) {
      if (isKeptAppDataKey(key)) continue;
      const QVariant value = prefs.value(key);
      if (!value.isValid() || value.isNull()) continue;
      // An entry of another type makes the whole size unknown instead of leaving it out of the sum
      // unnoticed.
      if (value.typeId() != QMetaType::QString) return std::nullopt;
      // Counts UTF-8 bytes, not characters: "é" adds 2.
      total += value.toString().toUtf8().size();
    }
    return total + OfflineCopyStore::instance().totalBytes();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.app_data_size"));
    return std::nullopt;
  }
}

QString CacheMaintenanceService::tempFolder() { return AppPaths::cacheDir(); }

QString CacheMaintenanceService::facePicturesFolder() {
  return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("pictures"));
}

QCoro::Task<std::optional<qint64>> CacheMaintenanceService::folderSizeOnWorker(QString folder) {
  // Copied so the worker does not reach into this object, which may be gone before the walk ends.
  const auto walk = m_ports.folderSize;
  QFuture<qint64> future = QtConcurrent::run(&backgroundPool(), [walk, folder] { return walk(folder); });
  try {
    const qint64 size = co_await future;
    co_return size;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.folder_size"));
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<qint64>> CacheMaintenanceService::chatDatabaseBytes() {
  // The path is looked up here, on the calling thread; the worker gets a finished string.
  const QString path = ChatLocalDb::databasePath();
  QFuture<std::optional<qint64>> future = QtConcurrent::run(&backgroundPool(), [path] { return cacheFileBytes(path); });
  const std::optional<qint64> size = co_await future;
  co_return size;
}

QCoro::Task<bool> CacheMaintenanceService::emptyOnWorker(QString folder, QString ownFolder) {
  // Checked before deletion is queued, as removal cannot be undone. A refusal is reported with the
  // folder's path and returns false.
  if (!isOwnFolder(folder, ownFolder)) {
    AppErrors::message(QStringLiteral("Refused to empty a folder that is not the app's own"),
                       QStringLiteral("cache.empty_refused"), QStringLiteral("warning"), {{QStringLiteral("folder"), folder}});
    co_return false;
  }
  QFuture<bool> future = QtConcurrent::run(&backgroundPool(), [folder] { return emptyDir(folder); });
  const bool emptied = co_await future;
  co_return emptied;
}

QCoro::Task<CacheMaintenanceService::Sizes> CacheMaintenanceService::sizes() {
  // Every measure starts before the first is awaited, so they run together.
  std::vector<QCoro::Task<std::optional<qint64>>> running;
  for (CacheKind kind : kinds()) running.push_back(sizeOf(kind));
  Sizes out;
  for (std::size_t i = 0; i < running.size(); ++i) {
    const std::optional<qint64> size = co_await running[i];
    // Task i was started for kinds()[i], so the index pairs each size with its kind, whichever
    // task finishes first.
    out.insert(kinds()[qsizetype(i)], size);
  }
  co_return out;
}

QCoro::Task<std::optional<qint64>> CacheMaintenanceService::sizeOf(CacheKind kind) {
  // measureOwn() catches its own exceptions, so the try block is needed just for the port.
  if (!m_ports.measure) {
    const std::optional<qint64> size = co_await measureOwn(kind);
    co_return size;
  }
  try {
    const std::optional<qint64> size = co_await m_ports.measure(kind);
    co_return size;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.size"));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> CacheMaintenanceService::clear(CacheKind kind) {
  // Same split as in sizeOf(): clearOwn() handles its own failures, and a port that throws counts
  // as not cleared.
  if (!m_ports.clear) {
    const bool cleared = co_await clearOwn(kind);
    co_return cleared;
  }
  try {
    const bool cleared = co_await m_ports.clear(kind);
    co_return cleared;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.clear"));
  }
  co_return false;
}

QCoro::Task<std::optional<qint64>> CacheMaintenanceService::measureOwn(CacheKind kind) {
  try {
    switch (kind) {
      case CacheKind::appData: co_return appDataBytes();
      case CacheKind::chat: {
        const std::optional<qint64> size = co_await chatDatabaseBytes();
        co_return size;
      }
      case CacheKind::images: co_return NetworkImage::memoryBytes() + PictureCaches::bytes();
      case CacheKind::temp: {
        const QString folder = tempFolder();
        const std::optional<qint64> size = co_await folderSizeOnWorker(folder);
        co_return size;
      }
      case CacheKind::facePictures: {
        // Made when missing, as the sync makes it.
        const QString folder = FacePicturesSyncService::getPicturesDirectoryPath();
        // The path comes from the sync service, so it is compared with the folder expected under
        // the documents directory before it is walked; a mismatch gives an unknown size.
        if (!isOwnFolder(folder, facePicturesFolder())) co_return std::nullopt;
        const std::optional<qint64> size = co_await folderSizeOnWorker(folder);
        co_return size;
      }
      case CacheKind::aiUsage: {
        // The usage store is not asked without an account session; the size is then unknown, not
        // 0.
        if (!AccountSession::currentIfAny()) co_return std::nullopt;
        co_return AiUsageStore::instance().approxSizeBytes();
      }
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.size"));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> CacheMaintenanceService::clearOwn(CacheKind kind) {
  try {
    switch (kind) {
      case CacheKind::appData: {
        const bool cleared = co_await AppDataCache::instance().clearAll();
        co_return cleared;
      }
      case CacheKind::chat: co_await ChatLocalDb::clearCache(); co_return true;
      case CacheKind::images:
        NetworkImage::clearMemory();
        // QPixmapCache is shared by the whole application, so pixmaps that other widgets put there
        // go too and are made again on demand.
        QPixmapCache::clear();
        PictureCaches::clear();
        co_return true;
      case CacheKind::temp: {
        const QString folder = tempFolder();
        // The folder serves as its own reference, so of the isOwnFolder() tests those about links
        // are the ones that decide.
        const bool emptied = co_await emptyOnWorker(folder, folder);
        co_return emptied;
      }
      case CacheKind::facePictures: {
        const bool cleared = FacePicturesSyncService::clearAllPictures();
        co_return cleared;
      }
      case CacheKind::aiUsage: {
        if (!AccountSession::currentIfAny()) co_return false;
        // Remembers whose usage is being cleared. The account can change during the await, and the
        // size read afterwards would then belong to someone else; in that case the result is
        // false.
        const QPointer<AccountSession> session(AccountSession::currentIfAny());
        co_await AiUsageAccountant::instance().clearLocalUsage();
        if (!session || AccountSession::currentIfAny() != session) co_return false;
        // Success is judged by the store being empty afterwards. An unknown size is read as 1, so
        // it counts as not cleared.
        co_return AiUsageStore::instance().approxSizeBytes().value_or(1) == 0;
      }
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.clear"));
  }
  co_return false;
}

QCoro::Task<QList<CacheKind>> CacheMaintenanceService::clearMany() {
  QList<CacheKind> failed;
  for (CacheKind kind : kinds()) {
    // One kind after another, unlike sizes(). A failure is noted and the rest still run, so an
    // empty result means all were cleared.
    const bool cleared = co_await clear(kind);
    if (!cleared) failed.append(kind);
  }
  co_return failed;
}
