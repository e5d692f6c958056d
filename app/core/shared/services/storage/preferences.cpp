#include "core/shared/services/storage/preferences.h"

#include "core/observability/app_errors.h"
#include "core/runtime/atomic_files.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/sqlite_database.h"
#include "core/shared/services/storage/offline_copy_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaType>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<Preferences>& prefsInstance() {
  return AppRoot::current().slot<Preferences>();
}

constexpr int kPrefsSchemaVersion = 1;
// The write-ahead log is copied back once it holds this many pages and is
// cut down to this size after.
constexpr int kPrefsLogPages = 32;
constexpr int kPrefsLogBytes = 128 * 1024;

// Whether the folder takes a file of a few pages; SQLite needs that much
// beside a store to open it.
bool prefsFolderTakesData(const QString& folder) {
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".room-XXXXXX")));
  if (!probe.open()) return false;
  const QByteArray block(64 * 1024, '\0');
  return probe.write(block) == block.size() && probe.flush();
}

// How a value is kept in the table's "kind" column.
enum PrefsKind { prefsText = 0, prefsBool = 1, prefsInt = 2, prefsDouble = 3, prefsList = 4 };

// The stored form of a value; nothing for values a preference cannot hold.
std::optional<PrefsKind> prefsKindOf(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString: return prefsText;
    case QMetaType::Bool: return prefsBool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return prefsInt;
    case QMetaType::Double: return prefsDouble;
    case QMetaType::QStringList: return prefsList;
    case QMetaType::QVariantList:
      for (const auto& e : v.toList())
        if (e.typeId() != QMetaType::QString) return std::nullopt;
      return prefsList;
    default: return std::nullopt;
  }
}

QVariant prefsFromRow(int kind, const SqliteStatement& row, int column) {
  switch (kind) {
    case prefsText: return row.columnText(column);
    case prefsBool: return row.columnInt64(column) != 0;
    case prefsInt: return QVariant::fromValue<qint64>(row.columnInt64(column));
    case prefsDouble: return row.columnDouble(column);
    case prefsList: {
      QVariantList out;
      for (const auto& e : QJsonDocument::fromJson(row.columnText(column).toUtf8()).array()) out << e.toString();
      return out;
    }
    default: return {};
  }
}

void prefsBindValue(SqliteStatement& put, PrefsKind kind, const QVariant& v) {
  put.bind(2, static_cast<int>(kind));
  switch (kind) {
    case prefsText: put.bind(3, v.toString().isNull() ? QString("") : v.toString()); break;
    case prefsBool: put.bind(3, v.toBool() ? 1 : 0); break;
    case prefsInt: put.bind(3, v.toLongLong()); break;
    case prefsDouble: put.bind(3, v.toDouble()); break;
    case prefsList:
      put.bind(3, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(v.toStringList())).toJson(QJsonDocument::Compact)));
      break;
  }
}

QString prefsStamp() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

}  // namespace

struct Preferences::Store {
  explicit Store(const QString& path) : db(path) {
    // Settings change one entry at a time: a short log, copied back often and
    // cut down after, never grows into the room the disk has left.
    db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=%1; PRAGMA journal_size_limit=%2")
                .arg(kPrefsLogPages)
                .arg(kPrefsLogBytes));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, "
                           "kind INTEGER NOT NULL, value) WITHOUT ROWID"));
    put = std::make_unique<SqliteStatement>(db, QStringLiteral("INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)"));
    drop = std::make_unique<SqliteStatement>(db, QStringLiteral("DELETE FROM prefs WHERE key = ?1"));
  }
  ~Store() {
    // Statements go before the connection.
    put.reset();
    drop.reset();
  }

  void write(const QString& key, PrefsKind kind, const QVariant& value) {
    put->reset();
    put->bind(1, key);
    prefsBindValue(*put, kind, value);
    put->run();
    put->reset();
  }
  void remove(const QString& key) {
    drop->reset();
    drop->bind(1, key);
    drop->run();
    drop->reset();
  }
  QVariantMap readAll() {
    QVariantMap out;
    SqliteStatement all(db, QStringLiteral("SELECT key, kind, value FROM prefs"));
    while (all.step()) out.insert(all.columnText(0), prefsFromRow(static_cast<int>(all.columnInt64(1)), all, 2));
    return out;
  }
  // Copies the log into the store and empties it; what it frees may be the
  // room a write needs.
  void checkpoint() noexcept {
    put->reset();
    drop->reset();
    try {
      db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const SqliteError& e) {
      qWarning().noquote() << "[Preferences] checkpoint failed:" << e.what();
    }
  }

  SqliteDatabase db;
  std::unique_ptr<SqliteStatement> put;
  std::unique_ptr<SqliteStatement> drop;
};

// The writer thread of the large values: a connection of its own to the
// store, taking one value after the other in the order they were given.
class Preferences::Writer {
public:
  Writer(QString path, Preferences* owner) : m_path(std::move(path)), m_owner(owner) {
    m_thread.setObjectName(QStringLiteral("preferences-writer"));
    m_context.moveToThread(&m_thread);
    m_thread.start();
  }
  ~Writer() {
    flush();
    // The connection is closed on the writer's thread, which opened it.
    QMetaObject::invokeMethod(&m_context, [this] { m_store.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
  }

  // `old` is the value this one replaces: let go of here, where freeing it keeps nobody waiting.
  void post(const QString& key, const QString& value, const QByteArray& utf8, quint64 job, QVariant old) {
    // A value of the key still waiting is not written any more.
    if (const auto old = m_waiting.value(key)) old->store(true);
    auto stale = std::make_shared<std::atomic<bool>>(false);
    m_waiting.insert(key, stale);
    QMetaObject::invokeMethod(
        &m_context,
        [this, key, value, utf8, job, stale, old = std::move(old)]() mutable {
          run(key, value, std::move(utf8), job, *stale, std::move(old));
        },
        Qt::QueuedConnection);
  }
  // Drops the waiting values of these keys (all: empty list) and waits for the one being written.
  void settle(const QStringList& keys) {
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
      if (keys.isEmpty() || keys.contains(it.key())) {
        it.value()->store(true);
        it = m_waiting.erase(it);
      } else {
        ++it;
      }
    }
    flush();
  }
  void flush() {
    if (m_thread.isRunning()) QMetaObject::invokeMethod(&m_context, [] {}, Qt::BlockingQueuedConnection);
  }

private:
  // On the writer's thread.
  void run(const QString& key, const QString& value, QByteArray utf8, quint64 job, const std::atomic<bool>& stale,
           QVariant old) {
    if (stale.load()) return;
    bool ok = true;
    try {
      if (!m_store) m_store = std::make_unique<Store>(m_path);
      const QByteArray text = utf8.isNull() ? value.toUtf8() : std::exchange(utf8, QByteArray());
      SqliteStatement& put = *m_store->put;
      put.reset();
      put.bind(1, key);
      put.bind(2, static_cast<int>(prefsText));
      // The text is used where it lies; the binding goes before it does.
      m_store->db.check(sqlite3_bind_text64(put.handle(), 3, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                            SQLITE_STATIC, SQLITE_UTF8),
                        QStringLiteral("bind"));
      try {
        put.run();
      } catch (...) {
        put.reset();
        put.clearBindings();
        throw;
      }
      put.reset();
      put.clearBindings();
    } catch (const SqliteError& e) {
      qWarning().noquote() << "[Preferences] background write failed:" << e.what();
      m_store.reset();
      ok = false;
    }
    // Large blocks are given back before the UI thread hears of it, which
    // then does not wait on the memory being returned.
    utf8 = QByteArray();
    old = QVariant();
    QMetaObject::invokeMethod(m_owner, [owner = m_owner, key, job, ok] { owner->backgroundDone(key, job, ok); },
                              Qt::QueuedConnection);
  }

  const QString m_path;
  Preferences* const m_owner;
  QThread m_thread;
  QObject m_context;
  std::unique_ptr<Store> m_store;  // the writer thread's
  QHash<QString, std::shared_ptr<std::atomic<bool>>> m_waiting;  // the UI thread's
};

Preferences::Preferences(QString filePath, QObject* parent) : QObject(parent) {
  const QFileInfo info(filePath);
  const QDir dir = info.dir();
  if (info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0) {
    m_legacyPath = info.filePath();
    m_path = dir.filePath(info.completeBaseName() + QStringLiteral(".db"));
  } else {
    m_path = info.filePath();
    m_legacyPath = dir.filePath(info.completeBaseName() + QStringLiteral(".json"));
  }
  open();
  if (!m_damage.isEmpty() || m_noRoom) {
    for (const auto& line : m_damage) qWarning().noquote() << "[Preferences] set aside:" << line;
    // Reported once the caller has the object; a write before that reports first.
    if (QCoreApplication::instance()) QTimer::singleShot(0, this, [this] { reportDamageOnce(); });
  }
}

Preferences::~Preferences() { m_writer.reset(); }

bool Preferences::setStringInBackground(const QString& key, const QString& value, const QByteArray& utf8) {
  reportDamageOnce();
  QVariant old = m_values.value(key);
  m_values.insert(key, value);
  const bool open = m_store != nullptr;
  if (open) {
    if (!m_writer) {
      m_writer = std::make_unique<Writer>(m_path, this);
      // What is on its way lands before the application ends.
      if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Preferences::flushWrites, Qt::UniqueConnection);
    }
    const quint64 job = ++m_lastJob;
    m_background.insert(key, job);
    m_writer->post(key, value, utf8, job, std::move(old));
  }
  Q_EMIT changed(key);
  return open;
}

bool Preferences::writingInBackground(const QString& key) const { return m_background.contains(key); }

void Preferences::flushWrites() {
  if (m_writer) m_writer->flush();
}

void Preferences::settle(const QStringList& keys) {
  if (!m_writer || m_background.isEmpty()) return;
  QStringList touched;
  for (auto it = m_background.cbegin(); it != m_background.cend(); ++it)
    if (keys.isEmpty() || keys.contains(it.key())) touched << it.key();
  if (touched.isEmpty()) return;
  m_writer->settle(keys);
  // The change that follows is the newest value of these keys.
  for (const auto& k : touched) m_background.remove(k);
  for (const auto& k : touched) Q_EMIT writtenInBackground(k);
}

void Preferences::backgroundDone(const QString& key, quint64 job, bool ok) {
  if (m_background.value(key) != job) return;  // a newer value is on its way, or was written here
  m_background.remove(key);
  if (!ok) {
    // Written here instead, where a store that refuses it is dealt with.
    const QVariant value = m_values.value(key);
    if (const auto kind = prefsKindOf(value))
      (void)persist(QStringLiteral("write"), [&](Store& s) { s.write(key, *kind, value); });
  }
  Q_EMIT writtenInBackground(key);
}

QString Preferences::defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("preferences.db");
}

Preferences& Preferences::instance() {
  auto& p = prefsInstance();
  if (!p) p = std::make_unique<Preferences>(defaultPath());
  return *p;
}

void Preferences::setInstance(std::unique_ptr<Preferences> prefs) { prefsInstance() = std::move(prefs); }

bool Preferences::isStoreOpen() const { return m_store != nullptr; }

void Preferences::setAside(const QString& path, const QString& reason) {
  const QString stamp = prefsStamp();
  QString moved = path + QStringLiteral(".bad-") + stamp;
  for (int n = 2; QFileInfo::exists(moved); ++n) moved = path + QStringLiteral(".bad-%1-%2").arg(stamp).arg(n);
  if (!QFile::rename(path, moved)) {
    m_damage << QStringLiteral("%1 (could not be moved aside): %2").arg(path, reason);
    return;
  }
  m_damage << QStringLiteral("%1 -> %2: %3").arg(path, moved, reason);
  // The journal files belong to the database they were written for.
  for (const char* side : {"-wal", "-shm"}) {
    const QString file = path + QLatin1String(side);
    if (QFileInfo::exists(file)) QFile::rename(file, file + QStringLiteral(".bad-") + stamp);
  }
}

void Preferences::reportDamageOnce() {
  if (m_noRoom && !m_noRoomReported) reportNoRoomOnce(QStringLiteral("open"));
  if (m_damageReported >= m_damage.size()) return;
  const QStringList lines = m_damage.mid(m_damageReported);
  m_damageReported = m_damage.size();
  AppErrors::message(QStringLiteral("Preferences store could not be used and was moved aside"),
                     QStringLiteral("preferences.damaged"), QStringLiteral("error"), {{QStringLiteral("files"), lines}});
}

void Preferences::reportNoRoomOnce(const QString& what) {
  m_noRoom = true;
  if (m_noRoomReported) return;
  m_noRoomReported = true;
  AppErrors::message(QStringLiteral("Preferences store has no room on its disk; changes are kept for this run only"),
                     QStringLiteral("preferences.no_room"), QStringLiteral("warning"),
                     {{QStringLiteral("file"), m_path}, {QStringLiteral("step"), what}});
}

Preferences::Failure Preferences::classify(const SqliteError& e) const {
  if (e.isDamagedFile()) return Failure::damage;
  if (e.isDiskFull()) return Failure::noRoom;
  // Another connection holds the store: it is in use, not damaged.
  if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) return Failure::passing;
  // SQLite reports a disk without room for its index as an I/O error; the
  // folder that cannot take a small file says it was the disk, not the store.
  return prefsFolderTakesData(QFileInfo(m_path).absolutePath()) ? Failure::damage : Failure::noRoom;
}

void Preferences::removeStaleTemporaries() const {
  // An atomic write of the old file that was interrupted left "<name>.XXXXXX".
  AtomicFiles::removeStaleTemporaries(m_legacyPath);
}

void Preferences::open() {
  m_store.reset();
  m_values.clear();
  m_sound = false;
  m_noRoom = false;
  m_valuesWhole = false;
  QDir().mkpath(QFileInfo(m_path).absolutePath());
  removeStaleTemporaries();
  Failure failure = Failure::passing;
  QString reason;
  // A failure that is gone when tried again was a passing one.
  for (int attempt = 0; attempt < 2 && !m_store; ++attempt) {
    try {
      auto store = std::make_unique<Store>(m_path);
      moveOfflineCopiesOut(store->db);
      m_values = store->readAll();
      m_store = std::move(store);
    } catch (const SqliteError& e) {
      m_values.clear();
      qWarning().noquote() << "[Preferences] store unavailable:" << e.what();
      failure = classify(e);
      reason = e.message();
    }
  }
  if (m_store) {
    m_sound = true;
    m_valuesWhole = true;
  } else if (failure == Failure::damage) {
    setAside(m_path, reason);
    startAnew();
  } else if (failure == Failure::noRoom) {
    m_noRoom = true;
    readWithoutWriting();
  }
  carryOverLegacy();
}

bool Preferences::startAnew() {
  if (QFileInfo::exists(m_path)) return false;  // it could not be moved aside
  try {
    auto store = std::make_unique<Store>(m_path);
    rewriteFromMemory(*store);
    m_store = std::move(store);
    m_valuesWhole = true;
    return true;
  } catch (const SqliteError& e) {
    m_damage << QStringLiteral("%1 (no new store could be started): %2").arg(m_path, e.message());
    return false;
  }
}

void Preferences::rewriteFromMemory(Store& store) {
  SqliteTransaction tx(store.db);
  store.db.exec(QStringLiteral("DELETE FROM prefs"));
  for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
    if (const auto kind = prefsKindOf(it.value())) store.write(it.key(), *kind, it.value());
  tx.commit();
}

void Preferences::readWithoutWriting() {
#ifdef Q_OS_UNIX
  if (!QFileInfo(m_path).isFile()) return;
  // The store's index lives in memory for this connection alone, so a disk
  // that cannot take the index file still gives up what the store holds.
  const QString uri = QStringLiteral("file:") +
                      QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(m_path).absoluteFilePath(), "/")) +
                      QStringLiteral("?vfs=unix-excl");
  try {
    Store reader(uri);
    m_values = reader.readAll();
    m_valuesWhole = true;
  } catch (const SqliteError& e) {
    m_values.clear();
    qWarning().noquote() << "[Preferences] reading without writing failed:" << e.what();
  }
#endif
}

void Preferences::moveOfflineCopiesOut(SqliteDatabase& db) {
  // Older builds kept the REST client's offline copies here, which made every
  // start read all of them.
  try {
    OfflineCopyStore::carryOverFromPreferences(db, OfflineCopyStore::pathBeside(m_path));
  } catch (const SqliteError& e) {
    // They stay for the next start; this run reads them with the settings.
    qWarning().noquote() << "[Preferences] moving the offline copies out failed:" << e.what();
  }
}

void Preferences::carryOverLegacy() {
  if (!m_store || !QFileInfo::exists(m_legacyPath)) return;
  try {
    if (m_store->db.userVersion() >= kPrefsSchemaVersion) {
      // Carried over before; the removal did not happen then.
      QFile::remove(m_legacyPath);
      return;
    }
    QFile f(m_legacyPath);
    if (!f.open(QIODevice::ReadOnly)) {
      m_sound = false;  // what it holds is not in memory
      return;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
      const QString reason = error.error != QJsonParseError::NoError
                                 ? error.errorString()
                                 : (doc.isArray() ? QStringLiteral("not an object") : QStringLiteral("empty"));
      setAside(m_legacyPath, reason);
      m_store->db.setUserVersion(kPrefsSchemaVersion);
      return;
    }
    const QVariantMap old = doc.object().toVariantMap();
    SqliteTransaction tx(m_store->db);
    for (auto it = old.begin(); it != old.end(); ++it) {
      if (m_values.contains(it.key())) continue;  // the store's own entry is newer
      if (OfflineCopyStore::isCopyKey(it.key())) continue;  // a cached answer, not a setting
      const auto kind = prefsKindOf(it.value());
      if (!kind) continue;
      const QVariant value = *kind == prefsList ? QVariant(QVariantList(it.value().toList())) : it.value();
      m_store->write(it.key(), *kind, value);
      m_values.insert(it.key(), *kind == prefsInt ? QVariant::fromValue<qint64>(value.toLongLong()) : value);
    }
    m_store->db.setUserVersion(kPrefsSchemaVersion);
    tx.commit();
    QFile::remove(m_legacyPath);
  } catch (const SqliteError& e) {
    // The old file stays for the next start.
    qWarning().noquote() << "[Preferences] carrying over the old file failed:" << e.what();
    m_sound = false;
    m_values.clear();
    try {
      m_values = m_store->readAll();
    } catch (const SqliteError&) {
      // Unreadable as well: the run starts from empty values, already reported above.
    }
  }
}

void Preferences::reload() {
  settle({});
  open();
}

bool Preferences::contains(const QString& key) const { return m_values.contains(key); }

QStringList Preferences::keys() const { return m_values.keys(); }

QStringList Preferences::keysWithPrefix(const QString& prefix) const {
  QStringList out;
  for (auto it = m_values.lowerBound(prefix); it != m_values.constEnd() && it.key().startsWith(prefix); ++it)
    out << it.key();
  return out;
}

QVariant Preferences::value(const QString& key) const { return m_values.value(key); }

std::optional<QString> Preferences::getString(const QString& key) const {
  const auto v = m_values.value(key);
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
  const auto v = m_values.value(key);
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
  const auto v = m_values.value(key);
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return v.toLongLong();
    default:
      return std::nullopt;
  }
}

std::optional<double> Preferences::getDouble(const QString& key) const {
  const auto v = m_values.value(key);
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return v.toDouble();
    default:
      return std::nullopt;
  }
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  const auto v = m_values.value(key);
  if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList) return std::nullopt;
  QStringList out;
  for (const auto& e : v.toList()) {
    if (e.typeId() != QMetaType::QString) return std::nullopt;
    out << e.toString();
  }
  return out;
}

bool Preferences::setString(const QString& key, const QString& value) { return set(key, value); }
bool Preferences::setBool(const QString& key, bool value) { return set(key, value); }
bool Preferences::setInt(const QString& key, qint64 value) { return set(key, QVariant::fromValue<qint64>(value)); }
bool Preferences::setDouble(const QString& key, double value) { return set(key, value); }
bool Preferences::setStringList(const QString& key, const QStringList& value) {
  return set(key, QVariant(QVariantList(value.begin(), value.end())));
}

bool Preferences::set(const QString& key, const QVariant& value) {
  settle({key});
  reportDamageOnce();
  m_values.insert(key, value);
  const PrefsKind kind = *prefsKindOf(value);
  const bool ok = persist(QStringLiteral("write"), [&](Store& s) { s.write(key, kind, value); });
  Q_EMIT changed(key);
  return ok;
}

bool Preferences::persist(const QString& what, const std::function<void(Store&)>& change) {
  if (!m_store) {
    // A disk that had no room may have some now; a store that could not be
    // read whole is left as it is.
    if (!m_noRoom || !m_valuesWhole) return false;
    try {
      auto store = std::make_unique<Store>(m_path);
      rewriteFromMemory(*store);
      m_store = std::move(store);
      m_noRoom = false;
      return true;
    } catch (const SqliteError&) {
      return false;
    }
  }
  Failure failure = Failure::passing;
  QString reason;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      change(*m_store);
      if (m_noRoom) catchUp();
      return true;
    } catch (const SqliteError& e) {
      qWarning().noquote() << "[Preferences]" << what << "failed:" << e.what();
      failure = classify(e);
      reason = e.message();
      // The log of earlier writes may be what fills the disk.
      if (failure == Failure::noRoom) m_store->checkpoint();
    }
  }
  m_sound = false;
  if (failure == Failure::noRoom) reportNoRoomOnce(what);
  if (failure != Failure::damage) return false;
  // A store that refuses a change twice refuses them all: the values in
  // memory go to a new one.
  settle({});
  m_writer.reset();
  m_store.reset();
  setAside(m_path, reason);
  const bool kept = startAnew();
  for (qsizetype i = m_damageReported; i < m_damage.size(); ++i)
    qWarning().noquote() << "[Preferences] set aside:" << m_damage[i];
  reportDamageOnce();
  return kept;
}

void Preferences::catchUp() {
  // Changes refused while the disk was full are in memory only; the store
  // takes them all now that it takes one.
  try {
    rewriteFromMemory(*m_store);
    m_noRoom = false;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[Preferences] catching up failed:" << e.what();
  }
}

bool Preferences::remove(const QString& key) { return removeAll({key}); }

bool Preferences::removeAll(const QStringList& keys) {
  settle(keys);
  QStringList removed;
  for (const auto& k : keys)
    if (m_values.remove(k)) removed << k;
  if (removed.isEmpty()) return true;
  reportDamageOnce();
  const bool ok = persist(QStringLiteral("removal"), [&](Store& s) {
    SqliteTransaction tx(s.db);
    for (const auto& k : removed) s.remove(k);
    tx.commit();
  });
  for (const auto& k : removed) Q_EMIT changed(k);
  return ok;
}

bool Preferences::clear() {
  settle({});
  const QStringList old = m_values.keys();
  m_values.clear();
  reportDamageOnce();
  const bool ok = persist(QStringLiteral("clearing"), [](Store& s) { s.db.exec(QStringLiteral("DELETE FROM prefs")); });
  for (const auto& k : old) Q_EMIT changed(k);
  return ok;
}
