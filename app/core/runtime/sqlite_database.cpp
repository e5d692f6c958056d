#include "core/runtime/sqlite_database.h"

#include <sqlite3.h>

#include <QMetaType>

#include <limits>
#include <utility>

namespace {

// With context "step", codes 5 and 517 and SQLite's message, this gives "sqlite step failed
// (5/517): database is locked".
QString describe(int code, int extendedCode, const QString& message, const QString& context) {
  return QStringLiteral("sqlite %1 failed (%2/%3): %4")
      .arg(context)
      .arg(code)
      .arg(extendedCode)
      .arg(message);
}

const char* synchronousName(SqliteDatabase::Synchronous mode) {
  switch (mode) {
    case SqliteDatabase::Synchronous::off: return "OFF";
    case SqliteDatabase::Synchronous::normal: return "NORMAL";
    case SqliteDatabase::Synchronous::full: return "FULL";
  }
  // A value outside the named enumerators lands here and gets the most durable setting.
  return "FULL";
}

// A connection takes cache pages one by one as it reads them. By default
// each sets aside twenty at its first read, about 85 KB, which a small store
// such as the preferences never fills. The setting counts only before SQLite
// starts, so it is made before the first connection opens; should SQLite
// already run, it is refused and nothing changes.
void takeCachePagesAsRead() {
  // A function-local static runs the lambda once per process, on the first call; later connections
  // skip it.
  static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK; }();
  (void)configured;
}

}  // namespace

SqliteError::SqliteError(int code, int extendedCode, const QString& message, const QString& context)
    : std::runtime_error(describe(code, extendedCode, message, context).toStdString()),
      m_code(code),
      m_extendedCode(extendedCode),
      m_message(message),
      m_context(context) {}

// Compares primary codes only. The throw sites mask with 0xff, so an extended code such as
// SQLITE_CORRUPT_INDEX (779) arrives as 11, SQLITE_CORRUPT, and still counts.
bool SqliteError::isDamagedFile() const {
  return m_code == SQLITE_NOTADB || m_code == SQLITE_CORRUPT;
}

bool SqliteError::isDiskFull() const { return m_code == SQLITE_FULL; }

// --- SqliteDatabase ---------------------------------------------------------

SqliteDatabase::SqliteDatabase(const QString& path) : SqliteDatabase(path, Options{}) {}

SqliteDatabase::SqliteDatabase(const QString& path, const Options& options) : m_path(path) {
  takeCachePagesAsRead();
  // With this flag SQLite calls return extended codes, which is why results are masked with 0xff
  // wherever a primary code is wanted.
  int flags = SQLITE_OPEN_EXRESCODE;
  if (options.readOnly) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
    // Without this flag a missing file makes the open fail instead of creating an empty store.
    if (options.create) flags |= SQLITE_OPEN_CREATE;
  }
  const QByteArray file = path.toUtf8();
  const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 may hand back a handle even on failure; it carries the message.
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                 : QString::fromUtf8(sqlite3_errstr(rc));
    // Message and code are copied out before the close below, which frees the handle they are read
    // from.
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    throw SqliteError(rc & 0xff, extended, message, QStringLiteral("open ") + path);
  }
  try {
    check(sqlite3_busy_timeout(m_db, options.busyTimeoutMs), QStringLiteral("busy_timeout"));
    // The first statement reads the header: a file that is not a database fails here.
    // A store with no page yet is being made (the path may be a URI, so
    // the file's own presence says nothing). Its header reaches the disk
    // before anything goes to its log: on a power loss, a log beside an
    // empty file would be thrown away with every commit in it.
    bool creating = false;
    if (!options.readOnly) {
      // The inner block matters: it finalises this statement before the switch to WAL, which
      // SQLite refuses while another statement is still reading on the connection.
      SqliteStatement pages(*this, QStringLiteral("PRAGMA page_count"));
      creating = pages.step() && pages.columnInt64(0) == 0;
    }
    // Set before the journal mode, so the switch to WAL already writes at the chosen sync level.
    exec(QStringLiteral("PRAGMA synchronous=") + QLatin1String(synchronousName(options.synchronous)));
    if (options.wal && !options.readOnly) {
      SqliteStatement mode(*this, QStringLiteral("PRAGMA journal_mode=WAL"));
      // SQLite answers with the mode now in effect rather than with an error. An in-memory
      // database, for example, answers "memory", so opening one with `wal` left on throws here.
      if (!mode.step() || mode.columnText(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        throw SqliteError(SQLITE_ERROR, SQLITE_ERROR, QStringLiteral("WAL journal refused"),
                          QStringLiteral("open ") + path);
      }
    } else {
      // Counting the schema table has to read the file, so a read-only or non-WAL open reports a
      // file that is not a database here at the latest, not at the caller's first query.
      exec(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    }
    // A change and its undoing in one transaction: one entry that starts the log.
    if (creating && options.wal) exec(QStringLiteral("BEGIN; PRAGMA user_version=1; PRAGMA user_version=0; COMMIT"));
    // The setting belongs to the connection, not the file, so every open repeats it. SQLite
    // ignores it inside a transaction, hence its place after the COMMIT above.
    exec(QStringLiteral("PRAGMA foreign_keys=") + (options.foreignKeys ? QStringLiteral("ON") : QStringLiteral("OFF")));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the handle must be
    // closed here.
    close();
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() { close(); }

// The source is left with a null handle: it reads as closed and its destructor does nothing.
SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
  // Without this test a self-move would close the very handle it is meant to keep.
  if (this != &other) {
    close();
    m_db = std::exchange(other.m_db, nullptr);
    m_path = std::move(other.m_path);
  }
  return *this;
}

void SqliteDatabase::close() {
  if (!m_db) return;
  // close_v2 defers the close until every statement is finalised, so a
  // forgotten statement leaks rather than crashes.
  sqlite3_close_v2(m_db);
  // Clearing the handle makes a second close, such as the destructor's after an explicit one, a
  // no-op.
  m_db = nullptr;
}

// Turns a result code into an exception. The low byte is the primary code: 1555 (a primary key
// conflict) & 0xff is 19, SQLITE_CONSTRAINT. With no handle the text is SQLite's generic one for
// the code.
void SqliteDatabase::check(int rc, const QString& context) const {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
  const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
  throw SqliteError(rc & 0xff, extended, message, context);
}

void SqliteDatabase::exec(const QString& sql) {
  if (!m_db) throw SqliteError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("database is closed"), QStringLiteral("exec"));
  char* error = nullptr;
  const QByteArray text = sql.toUtf8();
  // Statements run in order and stop at the first failure; those before it keep their effect
  // unless the text or the caller opened a transaction. Rows are discarded, as no callback is
  // passed.
  const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // SQLite allocates the error text and the caller owns it, so it is copied before sqlite3_free.
    const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(error);
    throw SqliteError(rc & 0xff, sqlite3_extended_errcode(m_db), message, QStringLiteral("exec"));
  }
}

// A newly made file answers 0, so 0 also means that no version was ever set.
int SqliteDatabase::userVersion() {
  SqliteStatement query(*this, QStringLiteral("PRAGMA user_version"));
  return query.step() ? static_cast<int>(query.columnInt64(0)) : 0;
}

void SqliteDatabase::setUserVersion(int version) {
  // PRAGMA takes no bound parameters; the value is an int, never outside text.
  exec(QStringLiteral("PRAGMA user_version=%1").arg(version));
}

qint64 SqliteDatabase::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

int SqliteDatabase::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

// SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, and also when it
// rolls back by itself after an error such as a full disk.
bool SqliteDatabase::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

QString SqliteDatabase::quickCheck() {
  SqliteStatement query(*this, QStringLiteral("PRAGMA quick_check(1)"));
  return query.step() ? query.columnText(0) : QStringLiteral("no answer");
}

// --- SqliteStatement --------------------------------------------------------

SqliteStatement::SqliteStatement(SqliteDatabase& db, const QString& sql) : m_db(&db) {
  if (!db.handle()) {
    throw SqliteError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("database is closed"), QStringLiteral("prepare"));
  }
  const QByteArray text = sql.toUtf8();
  const char* tail = nullptr;
  // On failure SQLite leaves m_stmt null, so throwing from this constructor leaks nothing.
  db.check(sqlite3_prepare_v3(db.handle(), text.constData(), static_cast<int>(text.size()), 0, &m_stmt, &tail),
           QStringLiteral("prepare"));
  // Empty or comment-only SQL prepares without an error but yields no statement.
  if (!m_stmt) {
    throw SqliteError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("no statement in the SQL text"),
                      QStringLiteral("prepare"));
  }
}

// Finalising null is a no-op, so a moved-from statement can be destroyed.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(m_stmt);
    m_db = std::exchange(other.m_db, nullptr);
    m_stmt = std::exchange(other.m_stmt, nullptr);
  }
  return *this;
}

// Returns the statement itself so that binds can be chained. Binding after a step without a
// reset() in between is refused by SQLite and throws here.
SqliteStatement& SqliteStatement::checkBind(int rc, int index) {
  // The context text only when it is needed: binding is on the hot path of batches.
  if (rc != SQLITE_OK) m_db->check(rc, QStringLiteral("bind %1").arg(index));
  return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) { return checkBind(sqlite3_bind_null(m_stmt, index), index); }

// An int argument would otherwise be ambiguous between the qint64 and double overloads.
SqliteStatement& SqliteStatement::bind(int index, int value) {
  return checkBind(sqlite3_bind_int64(m_stmt, index, value), index);
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
  return checkBind(sqlite3_bind_int64(m_stmt, index, value), index);
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
  return checkBind(sqlite3_bind_double(m_stmt, index, value), index);
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) {
  if (value.isNull()) return bindNull(index);
  const QByteArray text = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite take its own copy; `text` is gone when this returns, long before
  // the statement steps.
  return checkBind(sqlite3_bind_text64(m_stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8),
                   index);
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& value) {
  if (value.isNull()) return bindNull(index);
  // An empty QByteArray's data may be a shared static; SQLITE_TRANSIENT copies.
  return checkBind(sqlite3_bind_blob64(m_stmt, index, value.constData(), static_cast<sqlite3_uint64>(value.size()),
                                       SQLITE_TRANSIENT),
                   index);
}

SqliteStatement& SqliteStatement::bind(int index, const QVariant& value) {
  // Catches only variants that are null themselves. In Qt 6 a variant holding a null QString is
  // not, and becomes SQL NULL later, in the QString overload.
  if (value.isNull()) return bindNull(index);
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return bind(index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong v = value.toULongLong();
      // SQLite integers are signed 64-bit. 9223372036854775807 still fits; one more would turn
      // negative in the cast, so it throws instead.
      if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
        throw SqliteError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("integer out of range"),
                          QStringLiteral("bind %1").arg(index));
      }
      return bind(index, static_cast<qint64>(v));
    }
    case QMetaType::Float:
    case QMetaType::Double:
      return bind(index, value.toDouble());
    case QMetaType::QString:
      return bind(index, value.toString());
    case QMetaType::QByteArray:
      return bind(index, value.toByteArray());
    default:
      throw SqliteError(SQLITE_MISMATCH, SQLITE_MISMATCH,
                        QStringLiteral("cannot bind a value of type %1").arg(QLatin1String(value.typeName())),
                        QStringLiteral("bind %1").arg(index));
  }
}

SqliteStatement& SqliteStatement::bindNull(const QString& name) { return bindNull(parameterIndex(name)); }

int SqliteStatement::parameterIndex(const QString& name) const {
  const QByteArray text = name.toUtf8();
  const int index = sqlite3_bind_parameter_index(m_stmt, text.constData());
  // SQLite numbers parameters from 1 and answers 0 for a name it does not know.
  if (index == 0) {
    throw SqliteError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no parameter named %1").arg(name),
                      QStringLiteral("bind"));
  }
  return index;
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reached for real failures, such as a lock still held when the busy timeout runs out.
  m_db->check(rc, QStringLiteral("step"));
  return false;
}

void SqliteStatement::run() {
  // Going on to the end matters: outside a transaction a write commits only when its statement
  // finishes. Rows met on the way are dropped.
  while (step()) {
  }
}

// To reuse a statement in a loop, call reset(), bind the new values, then run().
void SqliteStatement::reset() {
  // reset() repeats the last step's error; that error was thrown already.
  sqlite3_reset(m_stmt);
}

void SqliteStatement::clearBindings() { sqlite3_clear_bindings(m_stmt); }

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString SqliteStatement::columnName(int column) const {
  return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

// Column indexes count from 0, unlike parameters, and are meaningful only while step() last
// returned true.
bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

qint64 SqliteStatement::columnInt64(int column) const { return sqlite3_column_int64(m_stmt, column); }

double SqliteStatement::columnDouble(int column) const { return sqlite3_column_double(m_stmt, column); }

QString SqliteStatement::columnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  if (!text) return {};
  // The length is asked for after the text, so it counts the UTF-8 form just produced; passing it
  // keeps embedded NUL characters.
  return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

QByteArray SqliteStatement::columnBlob(int column) const {
  const void* data = sqlite3_column_blob(m_stmt, column);
  const int size = sqlite3_column_bytes(m_stmt, column);
  // SQLite gives a null pointer for both NULL and a zero-length blob. The type tells them apart,
  // so a caller can still distinguish a null array from an empty one.
  if (!data) return sqlite3_column_type(m_stmt, column) == SQLITE_NULL ? QByteArray() : QByteArray("");
  return QByteArray(static_cast<const char*>(data), size);
}

QVariant SqliteStatement::columnValue(int column) const {
  // Goes by the type of the value in this row, not the column's declared type, so one column may
  // give different types from row to row.
  switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return QVariant::fromValue<qint64>(columnInt64(column));
    case SQLITE_FLOAT: return columnDouble(column);
    case SQLITE_TEXT: return columnText(column);
    case SQLITE_BLOB: return columnBlob(column);
    // NULL becomes an invalid QVariant, which the QVariant bind overload writes back as NULL.
    default: return {};
  }
}

// --- SqliteTransaction ------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDatabase& db, Mode mode) : m_db(db) {
  switch (mode) {
    case Mode::deferred: m_db.exec(QStringLiteral("BEGIN DEFERRED")); break;
    // Takes the write lock at once, so a busy database fails here and not at a write halfway
    // through. Deferred waits for the first read or write before it locks.
    case Mode::immediate: m_db.exec(QStringLiteral("BEGIN IMMEDIATE")); break;
    case Mode::exclusive: m_db.exec(QStringLiteral("BEGIN EXCLUSIVE")); break;
  }
  // Set only after BEGIN succeeded; a BEGIN inside an open transaction throws above and leaves the
  // outer one as it was.
  m_active = true;
}

// Calls sqlite3_exec directly because exec() throws, which would end the program from a
// destructor.
SqliteTransaction::~SqliteTransaction() {
  if (!m_active) return;
  // Never throws: a failed rollback leaves SQLite to roll back on the next open.
  if (m_db.inTransaction()) sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
  if (!m_active) return;
  m_db.exec(QStringLiteral("COMMIT"));
  // Cleared only after COMMIT succeeded. If it throws, for example on a busy database, the object
  // stays active: the caller may try again, or the destructor rolls back.
  m_active = false;
}

void SqliteTransaction::rollback() {
  if (!m_active) return;
  // Cleared first, the reverse of commit(), so the destructor does not repeat a ROLLBACK that
  // threw.
  m_active = false;
  if (m_db.inTransaction()) m_db.exec(QStringLiteral("ROLLBACK"));
}
