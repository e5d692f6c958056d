#pragma once

// The offline copies of backend answers, in a SQLite file of their own beside
// the preferences ("offline_copies.db"). A copy is read by its key when a
// request needs it; nothing is read at open, so a full store costs a
// long-time user's start nothing. Each row keeps its size and when it was
// last read, so the cap is kept in SQL without loading values.
//
// Process-wide (AppRoot); the file is opened when a copy is first read or
// written. Copies that older builds kept in the preferences are moved here
// once, when the preferences open.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SqliteDatabase;

class OfflineCopyStore {
public:
  // `path` names the file, opened on first use; never throws: a store that
  // cannot be opened keeps nothing and every write answers false.
  explicit OfflineCopyStore(QString path);
  ~OfflineCopyStore();
  OfflineCopyStore(const OfflineCopyStore&) = delete;
  OfflineCopyStore& operator=(const OfflineCopyStore&) = delete;

  // The store beside the current preferences; follows them when they are
  // replaced.
  static OfflineCopyStore& instance();
  static QString pathBeside(const QString& preferencesPath);

  // Whether a full app data cache key names an offline copy.
  static bool isCopyKey(const QString& fullKey);
  // Moves the copies out of an open preferences database (table "prefs",
  // columns key and value) into the store at `path`, once: rows already in
  // the store are newer and stay. Throws SqliteError.
  static void carryOverFromPreferences(SqliteDatabase& preferences, const QString& path);

  QString path() const { return m_path; }

  std::optional<QString> read(const QString& key);
  bool write(const QString& key, const QString& value, qint64 usedAt);
  bool contains(const QString& key);
  QStringList keysWithPrefix(const QString& prefix);
  bool removeWithPrefix(const QString& prefix);

  // Sum of key and value lengths over every copy, as counted for the cap.
  qint64 totalBytes();
  // Removes the copies read longest ago until the rest fits `limit`.
  void evictDownTo(qint64 limit);

private:
  struct Statements;
  // Opens the file the first time; false when it cannot be used.
  bool ensureOpen();
  void open();

  QString m_path;
  std::unique_ptr<SqliteDatabase> m_db;
  std::unique_ptr<Statements> m_st;
  std::optional<qint64> m_total;
  bool m_opened = false;
};
