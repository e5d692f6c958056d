#pragma once

// One shared SQLite connection per file, driven from the UI thread. Every
// statement runs on the connection's own worker (one thread, first come first
// served), so callers never block the event loop and writes stay in the order
// they were issued. A job holds the connection until it returns, which is
// what makes a transaction or a batch exclusive.

#include "core/runtime/sqlite_database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

class SqliteConnection;

// One result row; its column names are shared by all rows of the result.
class SqlRow {
public:
  SqlRow() = default;
  SqlRow(std::shared_ptr<const QStringList> columns, QVariantList values)
      : m_columns(std::move(columns)), m_values(std::move(values)) {}

  // The column's value; invalid when the result has no such column.
  QVariant value(QLatin1String column) const;
  QVariant value(const char* column) const { return value(QLatin1String(column)); }
  QVariant value(const QString& column) const;
  const QVariantList& values() const { return m_values; }

private:
  std::shared_ptr<const QStringList> m_columns;
  QVariantList m_values;
  mutable int m_hint = 0;  // lookups tend to follow the column order
};
using SqlRows = QList<SqlRow>;

// Parameters as a plain call, for use inside co_await expressions, where g++
// rejects a braced list.
template <typename... Values>
QVariantList sqlArgs(const Values&... values) {
  QVariantList list;
  list.reserve(sizeof...(Values));
  (list.append(QVariant(values)), ...);
  return list;
}

struct SqlStatement {
  QString sql;
  QVariantList args;
};

// Synchronous use of the connection; handed to jobs on the worker only.
// Prepared statements are kept per SQL text for the life of the connection.
// A null QVariant binds NULL; a QString, even a null one, binds text.
class SqlSession {
public:
  virtual ~SqlSession() = default;
  // Runs one statement and gives the number of rows it changed.
  virtual int execute(const QString& sql, const QVariantList& args = {}) = 0;
  virtual SqlRows query(const QString& sql, const QVariantList& args = {}) = 0;
  // Hands each result row to `row` while it sits in the statement, so a
  // reader copies out only the columns it keeps, with their own types.
  virtual void forEachRow(const QString& sql, const QVariantList& args,
                          const std::function<void(const SqliteStatement&)>& row) = 0;
  // Runs the job inside BEGIN EXCLUSIVE ... COMMIT; a throw rolls back.
  virtual void transaction(const std::function<void()>& job) = 0;
  virtual int userVersion() = 0;
};

struct SqliteOpenOptions {
  int version = 1;
  // Both run on the worker inside one exclusive transaction with the new
  // `user_version`. A throw rolls everything back and fails the open.
  std::function<void(SqlSession&, int version)> onCreate;
  std::function<void(SqlSession&, int oldVersion, int newVersion)> onUpgrade;
};

// A file written by a newer schema than this build knows. It is left as it is.
class SqliteNewerSchemaError : public std::runtime_error {
public:
  SqliteNewerSchemaError(const QString& path, int found, int known);
  int foundVersion() const { return m_found; }

private:
  int m_found;
};

class SqliteConnection {
public:
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Every opener of one path shares one connection (and a concurrent second
  // opener awaits the first open). The schema steps run only in that open.
  static QCoro::Task<std::shared_ptr<SqliteConnection>> open(QString path, SqliteOpenOptions options);

  const QString& path() const { return m_path; }

  QCoro::Task<int> execute(QString sql, QVariantList args = QVariantList());
  QCoro::Task<SqlRows> query(QString sql, QVariantList args = QVariantList());
  // All statements in one transaction, results not collected; a failing
  // statement rolls the whole batch back and is rethrown.
  QCoro::Task<> batch(std::vector<SqlStatement> statements);

  // Runs `job` on the worker with the connection to itself; an exception it
  // throws is rethrown to the awaiting coroutine.
  template <typename Job>
  auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job&, SqlSession&>> {
    using R = std::invoke_result_t<Job&, SqlSession&>;
    auto outcome = std::make_shared<Outcome<R>>();
    // Named before the co_await: g++ 12 destroys a lambda temporary of the
    // awaited expression twice.
    std::function<void(SqlSession&)> work = [outcome, job = std::move(job)](SqlSession& session) mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          job(session);
        } else {
          outcome->value.emplace(job(session));
        }
      } catch (...) {
        outcome->error = std::current_exception();
      }
    };
    co_await post(std::move(work));
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome->value);
  }

private:
  template <typename R>
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<R>, char, R>> value;
    std::exception_ptr error;
  };

  class Worker;
  SqliteConnection(QString path, std::unique_ptr<Worker> worker);
  // The files open in this process, shared by whoever opens them.
  struct OpenFiles;
  static OpenFiles& openFiles();
  // Queues `job` behind every job queued before it; completes when it ran.
  // `job` must not throw.
  QCoro::Task<> post(std::function<void(SqlSession&)> job);

  QString m_path;
  std::unique_ptr<Worker> m_worker;
};
