#include "core/runtime/sqlite_connection.h"

#include "core/runtime/async.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <map>
#include <utility>

SqliteError::SqliteError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code) {}

SqliteNewerSchemaError::SqliteNewerSchemaError(const QString& path, int found, int known)
    : std::runtime_error(QStringLiteral("%1 was written by a newer version of the app (schema %2; this version knows "
                                        "up to %3); it is left unchanged")
                             .arg(path)
                             .arg(found)
                             .arg(known)
                             .toStdString()),
      m_found(found) {}

class SqliteConnection::Worker final : public SqlSession {
public:
  Worker() {
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
  }
  ~Worker() override {
    m_pool.waitForDone();
    close();
  }

  QThreadPool& pool() { return m_pool; }

  void open(const QString& path, const SqliteOpenOptions& options) {
    try {
      const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      if (rc != SQLITE_OK) fail(rc);
      const int stored = userVersion();
      // Nothing is written before this check, so a newer file stays byte for byte.
      if (stored > options.version) throw SqliteNewerSchemaError(path, stored, options.version);
      sqlite3_busy_timeout(m_db, 5000);
      query(QStringLiteral("PRAGMA journal_mode = WAL"), {});
      execute(QStringLiteral("PRAGMA synchronous = NORMAL"), {});
      if (stored == options.version) return;
      transaction([&] {
        if (stored == 0) {
          if (options.onCreate) options.onCreate(*this, options.version);
        } else if (options.onUpgrade) {
          options.onUpgrade(*this, stored, options.version);
        }
        execute(QStringLiteral("PRAGMA user_version = %1").arg(options.version), {});
      });
    } catch (...) {
      close();
      throw;
    }
  }

  int execute(const QString& sql, const QVariantList& args) override {
    sqlite3_stmt* statement = prepared(sql, args);
    Reset reset{statement};
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    return sqlite3_changes(m_db);
  }

  SqlRows query(const QString& sql, const QVariantList& args) override {
    sqlite3_stmt* statement = prepared(sql, args);
    Reset reset{statement};
    const int columns = sqlite3_column_count(statement);
    QStringList names;
    for (int i = 0; i < columns; ++i) names << QString::fromUtf8(sqlite3_column_name(statement, i));
    SqlRows rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      SqlRow row;
      for (int i = 0; i < columns; ++i) row.insert(names[i], column(statement, i));
      rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc);
    return rows;
  }

  void transaction(const std::function<void()>& job) override {
    if (m_depth > 0) {  // already inside one: the outer transaction decides
      job();
      return;
    }
    execute(QStringLiteral("BEGIN EXCLUSIVE"), {});
    ++m_depth;
    try {
      job();
      execute(QStringLiteral("COMMIT"), {});
      --m_depth;
    } catch (...) {
      --m_depth;
      sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  int userVersion() override {
    const SqlRows rows = query(QStringLiteral("PRAGMA user_version"), {});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("user_version")).toInt();
  }

private:
  struct Reset {
    sqlite3_stmt* statement;
    ~Reset() {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
  };

  [[noreturn]] void fail(int rc) {
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(rc, message);
  }

  void close() {
    for (sqlite3_stmt* statement : std::as_const(m_statements)) sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
  }

  sqlite3_stmt* prepared(const QString& sql, const QVariantList& args) {
    sqlite3_stmt* statement = m_statements.value(sql);
    if (!statement) {
      const QByteArray text = sql.toUtf8();
      const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                        &statement, nullptr);
      if (rc != SQLITE_OK) fail(rc);
      m_statements.insert(sql, statement);
    }
    if (sqlite3_bind_parameter_count(statement) != args.size()) {
      throw SqliteError(SQLITE_RANGE, QStringLiteral("%1 values for %2 parameters")
                                          .arg(args.size())
                                          .arg(sqlite3_bind_parameter_count(statement)));
    }
    for (int i = 0; i < args.size(); ++i) bind(statement, i + 1, args[i]);
    return statement;
  }

  void bind(sqlite3_stmt* statement, int index, const QVariant& value) {
    int rc;
    if (!value.isValid() || value.isNull()) {
      rc = sqlite3_bind_null(statement, index);
    } else {
      switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
          rc = sqlite3_bind_int64(statement, index, value.toLongLong());
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          rc = sqlite3_bind_double(statement, index, value.toDouble());
          break;
        case QMetaType::QByteArray: {
          const QByteArray bytes = value.toByteArray();
          rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
          break;
        }
        default: {
          const QByteArray text = value.toString().toUtf8();
          rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
        }
      }
    }
    if (rc != SQLITE_OK) fail(rc);
  }

  static QVariant column(sqlite3_stmt* statement, int i) {
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, i));
      case SQLITE_FLOAT:
        return sqlite3_column_double(statement, i);
      case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                 sqlite3_column_bytes(statement, i));
      case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                          sqlite3_column_bytes(statement, i));
      default:
        return {};
    }
  }

  QThreadPool m_pool;
  sqlite3* m_db = nullptr;
  QHash<QString, sqlite3_stmt*> m_statements;
  int m_depth = 0;
};

namespace {
using SharedConnection = std::shared_ptr<SqliteConnection>;
std::map<QString, Completer<SharedConnection>>& openConnections() {
  static std::map<QString, Completer<SharedConnection>> connections;
  return connections;
}
}  // namespace

SqliteConnection::SqliteConnection(QString path, std::unique_ptr<Worker> worker)
    : m_path(std::move(path)), m_worker(std::move(worker)) {}

SqliteConnection::~SqliteConnection() = default;

QCoro::Task<std::shared_ptr<SqliteConnection>> SqliteConnection::open(QString path, SqliteOpenOptions options) {
  const QString key = QFileInfo(path).absoluteFilePath();
  auto& connections = openConnections();
  if (auto found = connections.find(key); found != connections.end()) {
    auto shared = co_await found->second.future();
    co_return shared;
  }
  Completer<SharedConnection> opened;
  connections.emplace(key, opened);

  auto worker = std::make_unique<Worker>();
  Worker* raw = worker.get();
  std::exception_ptr error;
  QFuture<void> done = QtConcurrent::run(&raw->pool(), [raw, key, &options, &error] {
    try {
      raw->open(key, options);
    } catch (...) {
      error = std::current_exception();
    }
  });
  co_await done;
  if (error) {
    // Not kept: the next opener tries again.
    if (auto entry = openConnections().find(key); entry != openConnections().end() && !entry->second.isCompleted())
      openConnections().erase(entry);
    opened.fail(error);
    std::rethrow_exception(error);
  }
  SharedConnection connection(new SqliteConnection(key, std::move(worker)));
  opened.complete(connection);
  co_return connection;
}

void SqliteConnection::forgetAllForTests() { openConnections().clear(); }

QCoro::Task<> SqliteConnection::post(std::function<void(SqlSession&)> job) {
  Worker* worker = m_worker.get();
  QFuture<void> done = QtConcurrent::run(&worker->pool(), [worker, job = std::move(job)] { job(*worker); });
  co_await done;
}

QCoro::Task<int> SqliteConnection::execute(QString sql, QVariantList args) {
  auto job = [sql, args](SqlSession& session) { return session.execute(sql, args); };
  const int changed = co_await run(std::move(job));
  co_return changed;
}

QCoro::Task<SqlRows> SqliteConnection::query(QString sql, QVariantList args) {
  auto job = [sql, args](SqlSession& session) { return session.query(sql, args); };
  SqlRows rows = co_await run(std::move(job));
  co_return rows;
}

QCoro::Task<> SqliteConnection::batch(std::vector<SqlStatement> statements) {
  if (statements.empty()) co_return;
  auto job = [statements = std::move(statements)](SqlSession& session) {
    session.transaction([&] {
      for (const auto& statement : statements) session.execute(statement.sql, statement.args);
    });
  };
  co_await run(std::move(job));
}
