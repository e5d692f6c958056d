#pragma once

// Measures and empties the kinds of locally cached data that the app can
// fetch again or rebuild: cached screens, the local message database,
// decoded pictures in memory, the app's own cache folder, synced face
// pictures and the local AI usage ledger. Sign-in, the account, downloaded
// models, the chat outbox and starred messages, queued device commands and
// the shortcut list are never touched.
//
// Folder walks and the database stat run on a worker thread and come back
// as plain numbers. Walks never follow links and deletions remove a link,
// never its target; a folder is emptied only when it resolves to one of the
// app's own fixed folders.
//
// Stateless apart from its ports; the clear-cache page makes its own.

#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

enum class CacheKind { appData, chat, images, temp, facePictures, aiUsage };

// One kind as the clear-cache page shows it, in the page's language.
struct CacheCategory {
  CacheKind kind;
  QString title;
  QString description;
  QString icon;  // the icon asset's name ("folder": assets/icons/folder.svg)
};

// What the service measures and clears with; empty members take the real one.
struct CacheMaintenancePorts {
  // Runs on the worker thread.
  std::function<qint64(const QString& folder)> folderSize;
  // In place of a kind's own measure and clear.
  std::function<QCoro::Task<std::optional<qint64>>(CacheKind kind)> measure;
  std::function<QCoro::Task<bool>(CacheKind kind)> clear;
};

class CacheMaintenanceService {
public:
  using Sizes = QMap<CacheKind, std::optional<qint64>>;

  explicit CacheMaintenanceService(CacheMaintenancePorts ports = {});

  static const QList<CacheKind>& kinds();
  static QList<CacheCategory> categories(const AppLocalizations& t);
  static CacheCategory categoryOf(CacheKind kind, const AppLocalizations& t);
  static QString kindName(CacheKind kind);

  // All six measured together; none for a kind whose measure failed.
  QCoro::Task<Sizes> sizes();
  QCoro::Task<std::optional<qint64>> sizeOf(CacheKind kind);
  // Whether the kind cleared: false when the clear raised, something of it
  // was left or its folder is not the app's own.
  QCoro::Task<bool> clear(CacheKind kind);
  // Every kind in order, one after the other; the kinds that did not clear.
  QCoro::Task<QList<CacheKind>> clearMany();

  // "—" for none, `emptyText` for zero or less, else 1023 B, 1.5 KB, 100 KB…
  static QString humanSize(std::optional<qint64> bytes, const QString& emptyText = QStringLiteral("Empty"));
  // Bytes of the files under `folder` (0 when it is missing); links are not
  // followed and unreadable entries are skipped.
  static qint64 dirSize(const QString& folder);
  // Deletes what is inside `folder`, keeping it; links go, never their
  // targets. False when something was left.
  static bool emptyDir(const QString& folder);
  // Whether `folder` resolves to `ownFolder` itself (not through a link
  // somewhere else).
  static bool isOwnFolder(const QString& folder, const QString& ownFolder);

  // The bytes of the cached screens (kept entries left out); none when an
  // entry is not text.
  static std::optional<qint64> appDataBytes();
  // Whether a full app cache key holds something the cloud cannot give back.
  static bool isKeptAppDataKey(const QString& fullKey);
  // The app's own cache folder and the face pictures folder.
  static QString tempFolder();
  static QString facePicturesFolder();

private:
  QCoro::Task<std::optional<qint64>> measureOwn(CacheKind kind);
  QCoro::Task<bool> clearOwn(CacheKind kind);
  QCoro::Task<std::optional<qint64>> folderSizeOnWorker(QString folder);
  QCoro::Task<std::optional<qint64>> chatDatabaseBytes();
  QCoro::Task<bool> emptyOnWorker(QString folder, QString ownFolder);

  CacheMaintenancePorts m_ports;
};
