#include "core/runtime/sqlite_connection.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"

#include <QFileInfo>
#include <QFuture>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <map>
#include <optional>
#include <utility>

SqliteNewerSchemaError::SqliteNewerSchemaError(const QString& path, int found, int known)
    : std::runtime_error(QStringLiteral("%1 was written by a newer version of the app (schema %2; this version knows "
                                        "up to %3); it is left unchanged")
                             .arg(path)
                             .arg(found)
                             .arg(known)
                             .toStdString()),
      m_found(found) {}

namespace {
template <typename Name>
QVariant columnValue(const QStringList* columns, const QVariantList& values, int& hint, const Name& name) {
  if (!columns) return {};
  const int count = int(columns->size());
  for (int step = 0; step < count; ++step) {
    const int i = (hint + step) % count;
    if ((*columns)[i] == name) {
      hint = i + 1;
      return values.value(i);
    }
  }
  return {};
}
}  // namespace

QVariant SqlRow::value(QLatin1String column) const { return columnValue(m_columns.get(), m_values, m_hint, column); }
QVariant SqlRow::value(const QString& column) const { return columnValue(m_columns.get(), m_values, m_hint, column); }

class SqliteConnection::Worker final : public SqlSession {
public:
  Worker() {
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
  }
  ~Worker() override {
    m_pool.waitForDone();
    m_statements.clear();
  }

  QThreadPool& pool() { return m_pool; }

  void open(const QString& path, const SqliteOpenOptions& options) {
    // Foreign keys stay off: replacing an AI room row must not cascade to its turns.
    SqliteDatabase::Options settings;
    settings.foreignKeys = false;
    settings.wal = false;
    {
      // Read before anything is written, so a newer file stays byte for byte.
      SqliteDatabase probe(path, settings);
      const int stored = probe.userVersion();
      if (stored > options.version) throw SqliteNewerSchemaError(path, stored, options.version);
    }
    settings.wal = true;
    m_db.emplace(path, settings);
    try {
      const int stored = m_db->userVersion();
      if (stored == options.version) return;
      transaction([&] {
        if (stored == 0) {
          if (options.onCreate) options.onCreate(*this, options.version);
        } else if (stored < options.version && options.onUpgrade) {
          options.onUpgrade(*this, stored, options.version);
        } else if (stored > options.version) {
          throw SqliteNewerSchemaError(path, stored, options.version);
        }
        m_db->setUserVersion(options.version);
      });
    } catch (...) {
      m_statements.clear();
      m_db.reset();
      throw;
    }
  }

  int execute(const QString& sql, const QVariantList& args) override {
    SqliteStatement& statement = prepared(sql, args);
    Reset reset{statement};
    statement.run();
    return m_db->changes();
  }

  SqlRows query(const QString& sql, const QVariantList& args) override {
    SqliteStatement& statement = prepared(sql, args);
    Reset reset{statement};
    const int columns = statement.columnCount();
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < columns; ++i) names->append(statement.columnName(i));
    SqlRows rows;
    while (statement.step()) {
      QVariantList values;
      values.reserve(columns);
      for (int i = 0; i < columns; ++i) values.append(statement.columnValue(i));
      rows.append(SqlRow(names, std::move(values)));
    }
    return rows;
  }

  void transaction(const std::function<void()>& job) override {
    if (m_depth > 0) {  // already inside one: the outer transaction decides
      job();
      return;
    }
    SqliteTransaction transaction(*m_db, SqliteTransaction::Mode::exclusive);
    ++m_depth;
    try {
      job();
      --m_depth;
    } catch (...) {
      --m_depth;
      throw;
    }
    transaction.commit();
  }

  int userVersion() override { return m_db->userVersion(); }

private:
  struct Reset {
    SqliteStatement& statement;
    ~Reset() {
      statement.reset();
      statement.clearBindings();
    }
  };

  SqliteStatement& prepared(const QString& sql, const QVariantList& args) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
      found = m_statements.emplace(sql, std::make_unique<SqliteStatement>(*m_db, sql)).first;
    SqliteStatement& statement = *found->second;
    const int expected = sqlite3_bind_parameter_count(statement.handle());
    if (expected != args.size()) {
      throw SqliteError(SQLITE_RANGE, SQLITE_RANGE,
                        QStringLiteral("%1 values for %2 parameters").arg(args.size()).arg(expected),
                        QStringLiteral("bind"));
    }
    for (int i = 0; i < args.size(); ++i) {
      const QVariant& value = args[i];
      if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        statement.bind(i + 1, text.isNull() ? QStringLiteral("") : text);
      } else {
        statement.bind(i + 1, value);
      }
    }
    return statement;
  }

  QThreadPool m_pool;
  std::optional<SqliteDatabase> m_db;
  // Declared after the database, so the statements go first.
  std::map<QString, std::unique_ptr<SqliteStatement>> m_statements;
  int m_depth = 0;
};

namespace {
using SharedConnection = std::shared_ptr<SqliteConnection>;
}  // namespace

struct SqliteConnection::OpenFiles {
  std::map<QString, Completer<SharedConnection>> byPath;
};

// Process-wide: database files open in this process, shared by whoever opens them.
SqliteConnection::OpenFiles& SqliteConnection::openFiles() { return AppRoot::current().value<struct OpenConnectionsTag, OpenFiles>(); }

SqliteConnection::SqliteConnection(QString path, std::unique_ptr<Worker> worker)
    : m_path(std::move(path)), m_worker(std::move(worker)) {}

SqliteConnection::~SqliteConnection() = default;

QCoro::Task<std::shared_ptr<SqliteConnection>> SqliteConnection::open(QString path, SqliteOpenOptions options) {
  const QString key = QFileInfo(path).absoluteFilePath();
  auto& connections = openFiles().byPath;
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
    if (auto entry = openFiles().byPath.find(key); entry != openFiles().byPath.end() && !entry->second.isCompleted())
      openFiles().byPath.erase(entry);
    opened.fail(error);
    std::rethrow_exception(error);
  }
  SharedConnection connection(new SqliteConnection(key, std::move(worker)));
  opened.complete(connection);
  co_return connection;
}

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
