/*
 * Keeps copies of answers in a SQLite table, each with its size and a last-use time, and evicts
 * the longest unused on request. The file is opened by the first operation that needs it, and a
 * SqliteError there or later becomes a missing, empty or false result. The running total in
 * m_total is filled by totalBytes(), kept in step by write() and evictDownTo(), and cleared when
 * it may no longer match the table. carryOverFromPreferences() stands apart: it uses its own
 * connection and lets SqliteError pass to the caller.
 */
#include "core/shared/services/storage/offline_copy_store.h"

#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/sqlite_database.h"
#include "core/shared/services/storage/preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr const char* kCopyPrefix = "halvix:app_cache:";
constexpr const char* kCopyMark = ":resp:";

std::unique_ptr<OfflineCopyStore>& copyStoreSlot() {
  return AppRoot::current().slot<OfflineCopyStore>();
}

// The first key after every key that starts with `prefix` (keys are URLs and
// ids; none holds U+10FFFF).
QString copyPrefixEnd(const QString& prefix) { return prefix + QString::fromUcs4(U"\U0010FFFF", 1); }

void copySchema(SqliteDatabase& db) {
  db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS copies(key TEXT PRIMARY KEY NOT NULL, bytes INTEGER NOT NULL, "
                         "used_at INTEGER NOT NULL, value TEXT NOT NULL)"));
  db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS copies_by_use ON copies(used_at, bytes)"));
}

qint64 copyUsedAt(const QString& value) {
  // A top-level member of the stored object; its compact JSON sorts it after
  // the answer's own data, so the last one is the copy's.
  const qsizetype at = value.lastIndexOf(QLatin1String("\"usedAt\":"));
  if (at < 0) return 0;
  qsizetype i = at + 9;
  qsizetype end = i;
  if (end < value.size() && value.at(end) == u'-') ++end;
  while (end < value.size() && value.at(end).isDigit()) ++end;
  // In {"a":1,"usedAt":17} the name starts at 7, so the digits run from 16 up to 18 and give 17.
  // Without digits the slice is empty and the result is 0, which puts the copy among the first to
  // be evicted.
  return value.mid(i, end - i).toLongLong();
}

}  // namespace

// Prepared once per connection. Each statement is reset before its parameters are bound again,
// because SQLite refuses to bind on one that is still stepping.
struct OfflineCopyStore::Statements {
  explicit Statements(SqliteDatabase& db)
      : get(db, QStringLiteral("SELECT value FROM copies WHERE key = ?1")),
        has(db, QStringLiteral("SELECT 1 FROM copies WHERE key = ?1")),
        put(db, QStringLiteral("INSERT OR REPLACE INTO copies(key, bytes, used_at, value) VALUES(?1, ?2, ?3, ?4)")),
        sizeOf(db, QStringLiteral("SELECT bytes FROM copies WHERE key = ?1")) {}
  SqliteStatement get;
  SqliteStatement has;
  SqliteStatement put;
  SqliteStatement sizeOf;
};

OfflineCopyStore::OfflineCopyStore(QString path) : m_path(std::move(path)) {}

bool OfflineCopyStore::ensureOpen() {
  if (!m_opened) {
    // Set before the attempt, so a store that could not be opened is tried only once; later calls
    // on this object then return at once with their empty results.
    m_opened = true;
    open();
  }
  return m_st != nullptr;
}

OfflineCopyStore::~OfflineCopyStore() {
  // Statements go before the connection.
  m_st.reset();
  m_db.reset();
}

QString OfflineCopyStore::pathBeside(const QString& preferencesPath) {
  return QFileInfo(preferencesPath).dir().filePath(QStringLiteral("offline_copies.db"));
}

OfflineCopyStore& OfflineCopyStore::instance() {
  auto& slot = copyStoreSlot();
  const QString path = pathBeside(Preferences::instance().filePath());
  // A changed preferences path replaces the store and destroys the old one, so the returned
  // reference must not be kept across such a change.
  if (!slot || slot->path() != path) slot = std::make_unique<OfflineCopyStore>(path);
  return *slot;
}

bool OfflineCopyStore::isCopyKey(const QString& fullKey) {
  // The search starts on the prefix's last character, since its closing colon may also be the
  // opening colon of the mark: a key that goes on with "resp:" right after the prefix still
  // counts.
  return fullKey.startsWith(QLatin1String(kCopyPrefix)) && fullKey.indexOf(QLatin1String(kCopyMark), qsizetype(qstrlen(kCopyPrefix)) - 1) >= 0;
}

namespace {
// Copies the cloud gives back: a power loss may take the last ones.
SqliteDatabase::Options copyOptions() {
  SqliteDatabase::Options options;
  options.synchronous = SqliteDatabase::Synchronous::normal;
  return options;
}
}  // namespace

void OfflineCopyStore::open() {
  try {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    auto db = std::make_unique<SqliteDatabase>(m_path, copyOptions());
    copySchema(*db);
    m_st = std::make_unique<Statements>(*db);
    // Only the pointer moves, not the database object, so the statements prepared on it stay
    // valid.
    m_db = std::move(db);
  } catch (const SqliteError& e) {
    m_st.reset();
    if (e.isDamagedFile()) {
      // Copies are only a fallback: a damaged file is dropped, reported and started anew.
      qWarning().noquote() << "[OfflineCopies] damaged store dropped:" << e.what();
      AppErrors::message(QStringLiteral("Offline copy store could not be read and was dropped"),
                         QStringLiteral("offline_copies.damaged"), QStringLiteral("warning"),
                         {{QStringLiteral("reason"), e.message()}});
      // The failed connection is already closed here, as its local owner went out of scope with
      // the try block. The side files must go too, or SQLite could take the old log for part of
      // the new database.
      for (const char* side : {"", "-wal", "-shm"}) QFile::remove(m_path + QLatin1String(side));
      try {
        auto db = std::make_unique<SqliteDatabase>(m_path, copyOptions());
        copySchema(*db);
        m_st = std::make_unique<Statements>(*db);
        m_db = std::move(db);
      } catch (const SqliteError& again) {
        m_st.reset();
        qWarning().noquote() << "[OfflineCopies] store unavailable:" << again.what();
      }
    } else {
      qWarning().noquote() << "[OfflineCopies] store unavailable:" << e.what();
    }
  }
}

void OfflineCopyStore::carryOverFromPreferences(SqliteDatabase& preferences, const QString& path) {
  const QString from = QString::fromLatin1(kCopyPrefix);
  const QString to = copyPrefixEnd(from);
  // A quick look first: when no copy is left in the preferences, the function ends without opening
  // or creating the other file.
  SqliteStatement any(preferences, QStringLiteral("SELECT 1 FROM prefs WHERE key >= ?1 AND key < ?2 AND instr(key, ?3) > 0 LIMIT 1"));
  any.bind(1, from).bind(2, to).bind(3, QString::fromLatin1(kCopyMark));
  if (!any.step()) return;
  any.reset();

  {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SqliteDatabase copies(path);
    copySchema(copies);
    SqliteStatement rows(preferences, QStringLiteral("SELECT key, value FROM prefs WHERE key >= ?1 AND key < ?2 AND "
                                                     "instr(key, ?3) > 0 AND typeof(value) = 'text'"));
    rows.bind(1, from).bind(2, to).bind(3, QString::fromLatin1(kCopyMark));
    // A key already in the store keeps its value there, so a run repeated after an interruption
    // does not overwrite a copy written since.
    SqliteStatement put(copies, QStringLiteral("INSERT OR IGNORE INTO copies(key, bytes, used_at, value) VALUES(?1, ?2, ?3, ?4)"));
    SqliteTransaction tx(copies);
    while (rows.step()) {
      const QString key = rows.columnText(0);
      const QString value = rows.columnText(1);
      if (value.isEmpty()) continue;
      put.reset();
      put.bind(1, key).bind(2, static_cast<qint64>(key.size() + value.size())).bind(3, copyUsedAt(value)).bind(4, value);
      put.run();
    }
    tx.commit();
  }
  // The deletion starts only after the copies are committed, so an interruption between the two
  // leaves rows in both places rather than in neither. It has no type or empty-value filter: rows
  // that were skipped above are deleted as well.
  SqliteTransaction tx(preferences);
  SqliteStatement drop(preferences, QStringLiteral("DELETE FROM prefs WHERE key >= ?1 AND key < ?2 AND instr(key, ?3) > 0"));
  drop.bind(1, from).bind(2, to).bind(3, QString::fromLatin1(kCopyMark));
  drop.run();
  tx.commit();
  qInfo().noquote() << "[OfflineCopies] moved out of the preferences:" << preferences.changes();
}

// nullopt stands for a missing key as well as for a failed read. Reading does not touch used_at,
// so a copy moves back in the eviction order only when it is written again with a later usedAt.
std::optional<QString> OfflineCopyStore::read(const QString& key) {
  if (!ensureOpen()) return std::nullopt;
  try {
    auto& get = m_st->get;
    get.reset();
    get.bind(1, key);
    std::optional<QString> out;
    if (get.step()) out = get.columnText(0);
    get.reset();
    return out;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[OfflineCopies] read failed:" << e.what();
    return std::nullopt;
  }
}

bool OfflineCopyStore::contains(const QString& key) {
  if (!ensureOpen()) return false;
  try {
    auto& has = m_st->has;
    has.reset();
    has.bind(1, key);
    const bool found = has.step();
    has.reset();
    return found;
  } catch (const SqliteError&) {
    return false;
  }
}

bool OfflineCopyStore::write(const QString& key, const QString& value, qint64 usedAt) {
  if (!ensureOpen()) return false;
  try {
    // Counted in UTF-16 code units of key plus value, not in encoded bytes. The carry-over uses
    // the same measure, and the eviction limit is compared with it.
    const qint64 bytes = key.size() + value.size();
    qint64 before = 0;
    // The old size matters only when there is a total to correct; otherwise the next totalBytes()
    // sums the table anyway.
    if (m_total) {
      auto& sizeOf = m_st->sizeOf;
      sizeOf.reset();
      sizeOf.bind(1, key);
      if (sizeOf.step()) before = sizeOf.columnInt64(0);
      sizeOf.reset();
    }
    auto& put = m_st->put;
    put.reset();
    put.bind(1, key).bind(2, bytes).bind(3, usedAt).bind(4, value);
    put.run();
    put.reset();
    // Replacing a copy of 90 by one of 120 adds 30; for a new key `before` is 0 and the full size
    // is added.
    if (m_total) *m_total += bytes - before;
    return true;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[OfflineCopies] write failed:" << e.what();
    m_total.reset();
    return false;
  }
}

QStringList OfflineCopyStore::keysWithPrefix(const QString& prefix) {
  QStringList out;
  if (!ensureOpen()) return out;
  try {
    SqliteStatement keys(*m_db, QStringLiteral("SELECT key FROM copies WHERE key >= ?1 AND key < ?2 ORDER BY key"));
    keys.bind(1, prefix).bind(2, copyPrefixEnd(prefix));
    while (keys.step()) out << keys.columnText(0);
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[OfflineCopies] listing failed:" << e.what();
  }
  return out;
}

bool OfflineCopyStore::removeWithPrefix(const QString& prefix) {
  if (!ensureOpen()) return false;
  try {
    SqliteStatement drop(*m_db, QStringLiteral("DELETE FROM copies WHERE key >= ?1 AND key < ?2"));
    drop.bind(1, prefix).bind(2, copyPrefixEnd(prefix));
    drop.run();
    // How much was removed is not known here, so the total is dropped and summed again when next
    // asked for.
    m_total.reset();
    return true;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[OfflineCopies] removal failed:" << e.what();
    m_total.reset();
    return false;
  }
}

qint64 OfflineCopyStore::totalBytes() {
  if (!ensureOpen()) return 0;
  if (m_total) return *m_total;
  try {
    SqliteStatement sum(*m_db, QStringLiteral("SELECT coalesce(sum(bytes), 0) FROM copies"));
    // The coalesce makes an empty table give 0 instead of NULL.
    m_total = sum.step() ? sum.columnInt64(0) : 0;
    return *m_total;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[OfflineCopies] size failed:" << e.what();
    return 0;
  }
}

void OfflineCopyStore::evictDownTo(qint64 limit) {
  if (!ensureOpen() || totalBytes() <= limit) return;
  try {
    SqliteTransaction tx(*m_db);
    // Relies on a limit of 0 or more: totalBytes() returns 0 when it could not fill m_total, so
    // only a filled one gets past the check above.
    qint64 total = *m_total;
    {
      SqliteStatement oldest(*m_db, QStringLiteral("SELECT key, bytes FROM copies ORDER BY used_at, key"));
      SqliteStatement drop(*m_db, QStringLiteral("DELETE FROM copies WHERE key = ?1"));
      // Keys are collected first and deleted after the query is reset, because SQLite does not
      // define what a running SELECT sees of rows deleted from its table meanwhile. With sizes 40,
      // 30 and 50, oldest first, and a limit of 60, the total goes 120, 80, 50, so two copies go
      // and the third stays.
      QStringList victims;
      while (total > limit && oldest.step()) {
        victims << oldest.columnText(0);
        total -= oldest.columnInt64(1);
      }
      oldest.reset();
      for (const QString& key : victims) {
        drop.reset();
        drop.bind(1, key);
        drop.run();
      }
    }
    tx.commit();
    // Taken over only after the commit; on a failure the total is cleared instead, and the next
    // call sums what is really stored.
    m_total = total;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[OfflineCopies] eviction failed:" << e.what();
    m_total.reset();
  }
}
