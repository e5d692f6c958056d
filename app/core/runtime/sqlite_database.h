#pragma once

// A small RAII layer over SQLite 3 for the app's local stores.
//
//   SqliteDatabase db(path);                       // WAL, busy timeout, foreign keys
//   db.exec("CREATE TABLE IF NOT EXISTS t(k TEXT PRIMARY KEY, v BLOB)");
//   {
//     SqliteTransaction tx(db);                     // BEGIN IMMEDIATE
//     SqliteStatement put(db, "INSERT OR REPLACE INTO t(k, v) VALUES(:k, :v)");
//     put.bind(":k", key);
//     put.bind(":v", bytes);
//     put.run();
//     tx.commit();                                  // rolled back if never reached
//   }
//   SqliteStatement get(db, "SELECT v FROM t WHERE k = ?1");
//   get.bind(1, key);
//   while (get.step()) use(get.columnBlob(0));
//
// Every failure throws SqliteError carrying SQLite's own code and message.
// Values always go in as bound parameters, never spliced into the SQL text.
// A connection and its statements belong to one thread at a time; a statement
// must not outlive the database it was prepared on.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

class SqliteError : public std::runtime_error {
public:
  // `context` says what was attempted ("open /x/prefs.db", "prepare", "step"...).
  SqliteError(int code, int extendedCode, const QString& message, const QString& context);

  int code() const { return m_code; }                  // primary result code (SQLITE_BUSY...)
  int extendedCode() const { return m_extendedCode; }  // extended code (SQLITE_IOERR_WRITE...)
  const QString& message() const { return m_message; } // sqlite3_errmsg at the time of failure
  const QString& context() const { return m_context; }

  // True for the codes that mean the file is not a usable database
  // (SQLITE_NOTADB, SQLITE_CORRUPT), as opposed to a passing condition.
  bool isDamagedFile() const;
  // True when the disk or quota is full (SQLITE_FULL).
  bool isDiskFull() const;

private:
  int m_code;
  int m_extendedCode;
  QString m_message;
  QString m_context;
};

class SqliteDatabase {
public:
  enum class Synchronous { off, normal, full };

  struct Options {
    bool readOnly = false;
    bool create = true;       // create the file when missing (ignored when readOnly)
    bool wal = true;          // journal_mode=WAL; throws if SQLite refuses it
    // In WAL mode `full` keeps every committed transaction across a power
    // loss, at one sync per commit. `normal` keeps them across a killed
    // process only: a power loss may drop the last commits, so it suits
    // stores of copies that can be fetched again.
    Synchronous synchronous = Synchronous::full;
    int busyTimeoutMs = 5000;
    bool foreignKeys = true;
  };

  // Opens (and reads the header of) the database at `path`; a file that is
  // not a database throws here with isDamagedFile() set.
  explicit SqliteDatabase(const QString& path);
  SqliteDatabase(const QString& path, const Options& options);
  ~SqliteDatabase();

  SqliteDatabase(SqliteDatabase&& other) noexcept;
  SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  bool isOpen() const { return m_db != nullptr; }
  const QString& path() const { return m_path; }
  // Closes now (statements must be gone); the destructor does the same.
  void close();

  // Runs one or more statements without parameters (schema, pragmas).
  void exec(const QString& sql);

  // PRAGMA user_version: the schema version the app keeps in the file.
  int userVersion();
  void setUserVersion(int version);

  qint64 lastInsertRowId() const;
  // Rows changed by the last INSERT/UPDATE/DELETE.
  int changes() const;
  bool inTransaction() const;

  // "ok" when PRAGMA quick_check finds nothing wrong, else its first finding.
  QString quickCheck();

  sqlite3* handle() const { return m_db; }

  // Throws SqliteError for `rc` unless it is SQLITE_OK / SQLITE_ROW / SQLITE_DONE.
  void check(int rc, const QString& context) const;

private:
  sqlite3* m_db = nullptr;
  QString m_path;
};

class SqliteStatement {
public:
  SqliteStatement(SqliteDatabase& db, const QString& sql);
  ~SqliteStatement();

  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1, as in SQLite. Names include their prefix
  // (":key", "@key", "$key"); an unknown name throws. A null QString or
  // QByteArray binds SQL NULL; an empty one binds an empty text/blob.
  SqliteStatement& bindNull(int index);
  SqliteStatement& bind(int index, int value);
  SqliteStatement& bind(int index, qint64 value);
  SqliteStatement& bind(int index, double value);
  SqliteStatement& bind(int index, const QString& value);
  SqliteStatement& bind(int index, const QByteArray& value);
  // Null, bool, integers, doubles, strings and byte arrays; anything else throws.
  SqliteStatement& bind(int index, const QVariant& value);

  SqliteStatement& bindNull(const QString& name);
  template <typename T>
  SqliteStatement& bind(const QString& name, const T& value) {
    return bind(parameterIndex(name), value);
  }
  int parameterIndex(const QString& name) const;

  // Advances: true while a row is available, false once done.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();
  // Makes the statement ready to step again; bindings stay unless cleared.
  void reset();
  void clearBindings();

  int columnCount() const;
  QString columnName(int column) const;
  bool isNull(int column) const;
  qint64 columnInt64(int column) const;
  double columnDouble(int column) const;
  QString columnText(int column) const;
  QByteArray columnBlob(int column) const;
  // The column as QVariant: null, qint64, double, QString or QByteArray.
  QVariant columnValue(int column) const;

  sqlite3_stmt* handle() const { return m_stmt; }

private:
  SqliteStatement& checkBind(int rc, int index);

  SqliteDatabase* m_db = nullptr;
  sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() ran.
// Transactions do not nest: open one at a time per connection.
class SqliteTransaction {
public:
  enum class Mode { deferred, immediate, exclusive };

  explicit SqliteTransaction(SqliteDatabase& db, Mode mode = Mode::immediate);
  ~SqliteTransaction();

  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void commit();
  void rollback();
  bool isActive() const { return m_active; }

private:
  SqliteDatabase& m_db;
  bool m_active = false;
};
