/*
 * Carries SQL work from coroutines on the UI thread to a worker thread per connection and brings
 * the result back. A call such as query() wraps its work in a job, post() queues it through
 * ThreadRun, JobThread runs it against the Worker, and a queued call resumes the coroutine on the
 * UI thread. The database, the prepared statements and the transaction depth belong to the Worker
 * and are used by its jobs one at a time, so they need no lock. open() shares connections through
 * a map from path to a pending or finished open.
 */
#include "core/runtime/sqlite_connection.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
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
// Whether the process may run on more than one processor. On one, a thread
// that looks for work keeps the thread that would give it from running.
bool severalProcessors() {
#ifdef Q_OS_LINUX
  // The affinity mask counts the processors this process may use, which can be fewer than the
  // machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
#endif
  // An unknown count is reported as 0, which gives false: the thread then sleeps at once.
  return std::thread::hardware_concurrency() > 1;
}

// The connection's one thread: jobs run in the order they came. After a job
// it looks for the next one for a short while before it sleeps, since the
// statements of one flow follow each other closely and waking a sleeping
// thread costs more than the statement itself; where the process has one
// processor, it sleeps at once.
class JobThread {
public:
  JobThread() : m_thread([this] { loop(); }) {}
  ~JobThread() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_one();
    // The loop returns only when the queue is empty, so this waits for every job already queued.
    m_thread.join();
  }
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void start(std::function<void()> job) {
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(job));
      // Mirrors whether m_jobs holds anything, so that loop() can look for work without taking the
      // mutex.
      m_queued.store(true, std::memory_order_release);
    }
    m_wake.notify_one();
  }

private:
  static constexpr std::chrono::microseconds lookAhead{200};

  void loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_jobs.empty() && !m_stopping) {
        if (m_lookAhead) {
          // start() needs the mutex to queue a job, so it must be free while this thread looks.
          lock.unlock();
          const auto until = std::chrono::steady_clock::now() + lookAhead;
          while (!m_queued.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
          }
          lock.lock();
        }
        // The condition is tested under the lock before sleeping, so a job queued between the look
        // and the lock is not missed.
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      }
      if (m_jobs.empty()) return;  // stopping, and every job ran
      std::function<void()> job = std::move(m_jobs.front());
      m_jobs.pop_front();
      m_queued.store(!m_jobs.empty(), std::memory_order_release);
      // Jobs run unlocked; otherwise start() would block the UI thread for as long as a statement
      // takes.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::atomic<bool> m_queued{false};
  bool m_stopping = false;
  const bool m_lookAhead = severalProcessors();
  std::thread m_thread;  // last: it starts once the rest is made
};

// Runs `job` on the connection's thread and resumes the awaiting coroutine
// from the UI thread's event loop when it is done: one queued call each way.
class ThreadRun {
public:
  ThreadRun(JobThread& thread, std::function<void()> job) : m_thread(thread), m_job(std::move(job)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // The resume is queued to the UI thread, which is still in this function, so the coroutine
    // cannot go on before it is fully suspended, however fast the job is.
    m_thread.start([job = std::move(m_job), awaiting] {
      job();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    });
  }
  void await_resume() const noexcept {}

private:
  JobThread& m_thread;
  std::function<void()> m_job;
};

// Searches from the column after the last hit and wraps round. With id, name, age, reading id sets
// the hint to 1, so name is found at the first comparison; after age the hint is 3, and 3 % 3
// starts again at id. A miss costs one full round and leaves the hint alone.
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
  ~Worker() override {
    m_thread.reset();  // runs what is queued, then ends
    m_statements.clear();
  }

  JobThread& thread() { return *m_thread; }

  void open(const QString& path, const SqliteOpenOptions& options) {
    // Foreign keys stay off: replacing an AI room row must not cascade to its turns.
    SqliteDatabase::Options settings;
    settings.foreignKeys = false;
    settings.wal = false;
    m_db.emplace(path, settings);
    try {
      // Read before anything is written, so a newer file stays byte for byte;
      // only then does the same connection turn to the write-ahead log.
      const int stored = m_db->userVersion();
      if (stored > options.version) throw SqliteNewerSchemaError(path, stored, options.version);
      {
        SqliteStatement journal(*m_db, QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!journal.step() || journal.columnText(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
          throw SqliteError(SQLITE_ERROR, SQLITE_ERROR, QStringLiteral("WAL journal refused"), QStringLiteral("open ") + path);
      }
      // The usual start ends here, without taking the exclusive lock.
      if (stored == options.version) return;
      // Schema steps and version number commit together, so a failed step leaves the old number
      // with the old schema. A file at 2 opened with version 5 gets a single onUpgrade(2, 5),
      // which must cover all the steps between.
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
      // Statements the schema steps prepared must be gone before the database they belong to.
      m_statements.clear();
      m_db.reset();
      throw;
    }
  }

  int execute(const QString& sql, const QVariantList& args) override {
    SqliteStatement& statement = prepared(sql, args);
    // Resets on every way out, a throw included: a statement left half stepped would keep its lock
    // on the database.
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

  void forEachRow(const QString& sql, const QVariantList& args,
                  const std::function<void(const SqliteStatement&)>& row) override {
    SqliteStatement& statement = prepared(sql, args);
    Reset reset{statement};
    while (statement.step()) row(statement);
  }

  void transaction(const std::function<void()>& job) override {
    // With an inner job that throws, nothing is undone here. If the outer job catches the
    // exception, what the inner one wrote before it is committed with the rest.
    if (m_depth > 0) {  // already inside one: the outer transaction decides
      job();
      return;
    }
    SqliteTransaction transaction(*m_db, SqliteTransaction::Mode::exclusive);
    ++m_depth;
    try {
      job();
      // Lowered on both paths, since a depth left at 1 would make later transactions run without
      // BEGIN or COMMIT.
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
      // Lets go of bound texts and blobs, which a cached statement would otherwise hold until its
      // next use.
      statement.clearBindings();
    }
  };

  // Gives the one statement kept for this SQL text, with `args` bound. Two uses of the same text
  // share it, so a row callback of forEachRow() must not run the SQL it is being called from. The
  // caller resets it through Reset.
  SqliteStatement& prepared(const QString& sql, const QVariantList& args) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
      found = m_statements.emplace(sql, std::make_unique<SqliteStatement>(*m_db, sql)).first;
    SqliteStatement& statement = *found->second;
    const int expected = sqlite3_bind_parameter_count(statement.handle());
    // Checked before binding, because SQLite treats an unbound parameter as NULL and would run the
    // statement without complaint.
    if (expected != args.size()) {
      throw SqliteError(SQLITE_RANGE, SQLITE_RANGE,
                        QStringLiteral("%1 values for %2 parameters").arg(args.size()).arg(expected),
                        QStringLiteral("bind"));
    }
    for (int i = 0; i < args.size(); ++i) {
      const QVariant& value = args[i];
      if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // The literal is empty but not null, so a null QString is stored as empty text and does
        // not break a NOT NULL column. Parameters count from 1, hence i + 1.
        statement.bind(i + 1, text.isNull() ? QStringLiteral("") : text);
      } else {
        statement.bind(i + 1, value);
      }
    }
    return statement;
  }

  std::unique_ptr<JobThread> m_thread = std::make_unique<JobThread>();
  std::optional<SqliteDatabase> m_db;
  // Declared after the database, so the statements go first.
  std::map<QString, std::unique_ptr<SqliteStatement>> m_statements;
  int m_depth = 0;
};

namespace {
using SharedConnection = std::shared_ptr<SqliteConnection>;
}  // namespace

// An entry is added when an open begins and stays once it succeeds, so later openers get the same
// connection and it lives on without other users.
struct SqliteConnection::OpenFiles {
  std::map<QString, Completer<SharedConnection>> byPath;
};

// Process-wide: database files open in this process, shared by whoever opens them.
SqliteConnection::OpenFiles& SqliteConnection::openFiles() { return AppRoot::current().value<struct OpenConnectionsTag, OpenFiles>(); }

SqliteConnection::SqliteConnection(QString path, std::unique_ptr<Worker> worker)
    : m_path(std::move(path)), m_worker(std::move(worker)) {}

// Defined here because destroying the unique_ptr needs the complete Worker.
SqliteConnection::~SqliteConnection() = default;

QCoro::Task<std::shared_ptr<SqliteConnection>> SqliteConnection::open(QString path, SqliteOpenOptions options) {
  // Relative and absolute spellings of a path meet in one key; symbolic links are not resolved.
  const QString key = QFileInfo(path).absoluteFilePath();
  auto& connections = openFiles().byPath;
  // There is no co_await between this search and the emplace below, so two openers on the UI
  // thread cannot both miss. An opener that finds an entry gets that connection, and its own
  // `options` go unused.
  if (auto found = connections.find(key); found != connections.end()) {
    auto shared = co_await found->second.future();
    co_return shared;
  }
  Completer<SharedConnection> opened;
  connections.emplace(key, opened);

  auto worker = std::make_unique<Worker>();
  Worker* raw = worker.get();
  std::exception_ptr error;
  // The references point into this coroutine's frame, which stays in place while it is suspended
  // and the job runs.
  ThreadRun opening(raw->thread(), [raw, key, &options, &error] {
    try {
      raw->open(key, options);
    } catch (...) {
      error = std::current_exception();
    }
  });
  co_await opening;
  if (error) {
    // Not kept: the next opener tries again.
    if (auto entry = openFiles().byPath.find(key); entry != openFiles().byPath.end() && !entry->second.isCompleted())
      openFiles().byPath.erase(entry);
    // Openers already waiting on this entry fail with the same exception as the first one.
    opened.fail(error);
    std::rethrow_exception(error);
  }
  // make_shared cannot reach the private constructor.
  SharedConnection connection(new SqliteConnection(key, std::move(worker)));
  opened.complete(connection);
  co_return connection;
}

QCoro::Task<> SqliteConnection::post(std::function<void(SqlSession&)> job) {
  Worker* worker = m_worker.get();
  // The raw pointer holds even if the connection is dropped with jobs queued: the Worker's
  // destructor runs them out before its statements and database go.
  ThreadRun ran(worker->thread(), [worker, job = std::move(job)] { job(*worker); });
  co_await ran;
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
  // Returns without queueing, so an empty batch does not wait for earlier jobs.
  if (statements.empty()) co_return;
  auto job = [statements = std::move(statements)](SqlSession& session) {
    // A throw leaves through transaction(), which rolls back, and run() then carries it to the
    // awaiting coroutine.
    session.transaction([&] {
      for (const auto& statement : statements) session.execute(statement.sql, statement.args);
    });
  };
  co_await run(std::move(job));
}
