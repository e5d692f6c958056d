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
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<Preferences>& prefsInstance() {
  // Process-wide: the preferences file of this computer.
  return AppRoot::current().value<struct PreferencesSlotTag, std::unique_ptr<Preferences>>();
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

Preferences::~Preferences() = default;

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

void Preferences::reload() { open(); }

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
  const QStringList old = m_values.keys();
  m_values.clear();
  reportDamageOnce();
  const bool ok = persist(QStringLiteral("clearing"), [](Store& s) { s.db.exec(QStringLiteral("DELETE FROM prefs")); });
  for (const auto& k : old) Q_EMIT changed(k);
  return ok;
}
