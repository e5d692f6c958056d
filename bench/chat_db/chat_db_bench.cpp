// The local message database at 100,000 stored messages, each operation
// against the same statements run through the plain sqlite3 API on a copy of
// the same file. Every benchmark starts from two fresh copies of one file and
// applies each operation to both, so the tables stay equal; the rounds
// alternate which side goes first. Time is ours; raw_us is the plain
// statement's time in the same rounds and x_raw ours / raw: the price of the
// worker thread, the statement cache and the row reading.

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/chat_db/chat_local_db_schema.h"
#include "core/services/chat_db/chat_message_row.h"
#include "features/messages/data/thread_row.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int storedMessages = 100000;
constexpr int conversations = 100;
constexpr int batchRows = 200;
const QString owner = QStringLiteral("u1");
const QString peer = QStringLiteral("p7");
const QString needle = QStringLiteral("needle");

template <typename T>
T drive(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto started = runner();
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

void drive(QCoro::Task<> task) {
  auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<int> {
    co_await std::move(t);
    co_return 0;
  };
  (void)drive(wrapped(std::move(task)));
}

QVariantMap message(int n, const QString& other) {
  const QString body = n % 997 == 0 ? QStringLiteral("the needle in message %1").arg(n)
                                    : QStringLiteral("an ordinary message number %1 with a few words").arg(n);
  return {{"id", QStringLiteral("s-%1").arg(n)},
          {"localId", QStringLiteral("c-%1").arg(n)},
          {"from", n % 2 ? owner : other},
          {"to", n % 2 ? other : owner},
          {"body", body},
          {"timestamp", qint64(1767000000000) + n},
          {"isDelivered", true},
          {"isRead", n % 3 == 0}};
}

class Raw {
public:
  explicit Raw(const QString& path) {
    if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK) throw std::runtime_error("open");
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
  }
  ~Raw() { sqlite3_close(m_db); }
  void exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(m_db));
  }
  sqlite3_stmt* prepare(const QString& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(m_db));
    return statement;
  }
  // Steps to the end, reading every column as the app would.
  static int drain(sqlite3_stmt* statement) {
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_TEXT) benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
        else benchmark::DoNotOptimize(sqlite3_column_int64(statement, c));
      }
      ++rows;
    }
    sqlite3_reset(statement);
    return rows;
  }
  static void bindText(sqlite3_stmt* s, int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  }
  sqlite3* handle() { return m_db; }

private:
  sqlite3* m_db = nullptr;
};

// Runs the app's schema steps statement by statement through plain sqlite3.
class RawSession final : public SqlSession {
public:
  explicit RawSession(Raw& raw) : m_raw(raw) {}
  int execute(const QString& sql, const QVariantList& args) override {
    sqlite3_stmt* s = m_raw.prepare(sql);
    for (int i = 0; i < args.size(); ++i) Raw::bindText(s, i + 1, args[i].toString());
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(m_raw.handle()));
    return sqlite3_changes(m_raw.handle());
  }
  void forEachRow(const QString&, const QVariantList&, const std::function<void(const SqliteStatement&)>&) override {
    throw std::logic_error("the schema steps read no rows in place");
  }
  SqlRows query(const QString& sql, const QVariantList& args) override {
    sqlite3_stmt* s = m_raw.prepare(sql);
    for (int i = 0; i < args.size(); ++i) Raw::bindText(s, i + 1, args[i].toString());
    SqlRows rows;
    const auto columns = std::make_shared<QStringList>(QStringList{QStringLiteral("_")});
    while (sqlite3_step(s) == SQLITE_ROW) rows.append(SqlRow(columns, {qlonglong(sqlite3_column_int64(s, 0))}));
    sqlite3_finalize(s);
    return rows;
  }
  void transaction(const std::function<void()>& job) override { job(); }
  int userVersion() override { return 0; }

private:
  Raw& m_raw;
};

struct Files {
  QTemporaryDir dir;
  QString base;        // the stored rows, never opened by a benchmark
  QString version11;   // the same rows as an older file, for the open with migration
  QString ours;        // where ChatLocalDb opens its file
  QString raw;         // the copy the plain statements use
};

void copyFile(const QString& from, const QString& to) {
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(to + suffix);
  if (!QFile::copy(from, to)) throw std::runtime_error("copy");
}

// Closes the database (and checkpoints its file): the app's services go and
// come back as at a start on the same folder.
void closeDatabase(const QString& root) {
  AppRoot::current().close();
  AppPaths::setRoot(root);
  ChatDbFactory::selectDesktopSqlite();
}

Files& files() {
  // Kept to the end of the process, whose exit removes the folder: a run
  // leaves no copies of the 100,000 rows behind.
  static const std::unique_ptr<Files> made = [] {
    auto f = std::make_unique<Files>();
    AppPaths::setRoot(f->dir.path());
    ChatDbFactory::selectDesktopSqlite();
    f->ours = ChatLocalDb::databasePath();
    for (int start = 0; start < storedMessages; start += 1000) {
      QVariantList records;
      const QString other = QStringLiteral("p%1").arg((start / 1000) % conversations);
      for (int n = start; n < start + 1000; ++n) records << message(n, other);
      drive(ChatLocalDb::saveMessages(owner, other, records));
    }
    closeDatabase(f->dir.path());
    f->base = f->dir.filePath("base.db");
    copyFile(f->ours, f->base);
    f->raw = f->dir.filePath("raw.db");
    // The version-11 shape: messages keyed by id alone.
    f->version11 = f->dir.filePath("v11.db");
    copyFile(f->base, f->version11);
    Raw v11(f->version11);
    sqlite3_stmt* s = v11.prepare("SELECT sql FROM sqlite_master WHERE name = 'messages'");
    sqlite3_step(s);
    QString ddl = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    ddl.replace("id TEXT NOT NULL", "id TEXT PRIMARY KEY").replace(",\n  PRIMARY KEY (userId, id)", "");
    ddl.replace("CREATE TABLE messages", "CREATE TABLE messages_v11");
    v11.exec("BEGIN");
    v11.exec(ddl.toUtf8().constData());
    v11.exec("INSERT INTO messages_v11 SELECT * FROM messages");
    v11.exec("DROP TABLE messages");
    v11.exec("ALTER TABLE messages_v11 RENAME TO messages");
    v11.exec("PRAGMA user_version = 11");
    v11.exec("COMMIT");
    v11.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return f;
  }();
  return *made;
}

// Both sides start from `from`: the app's file closed and replaced, the raw copy made anew.
const Files& freshCopies(QString Files::*from = &Files::base) {
  const Files& f = files();
  closeDatabase(f.dir.path());
  copyFile(f.*from, f.ours);
  copyFile(f.*from, f.raw);
  return f;
}

double timed(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One round per iteration: the same operation on both sides, in turns of
// who goes first, so that neither always meets the warmer cache.
class Versus {
public:
  explicit Versus(benchmark::State& state) : m_state(state) {}
  ~Versus() {
    if (m_raw <= 0) return;
    m_state.counters["raw_us"] = benchmark::Counter(m_raw * 1e6, benchmark::Counter::kAvgIterations);
    m_state.counters["x_raw"] = m_ours / m_raw;
  }
  void round(const std::function<void()>& ours, const std::function<void()>& raw) {
    double o = 0, r = 0;
    if (m_rounds++ % 2 == 0) {
      o = timed(ours);
      r = timed(raw);
    } else {
      r = timed(raw);
      o = timed(ours);
    }
    m_ours += o;
    m_raw += r;
    m_state.SetIterationTime(o);
  }

private:
  benchmark::State& m_state;
  double m_ours = 0;
  double m_raw = 0;
  int m_rounds = 0;
};

int nextId = storedMessages;

QVariantList freshBatch() {
  QVariantList records;
  for (int i = 0; i < batchRows; ++i) records << message(nextId++, peer);
  return records;
}

// The save statement of the app, written out for the raw side.
QString upsertSql() {
  const QStringList columns = {"id",        "userId",         "otherUserId", "fromUserId", "toUserId",  "body",
                               "audio",     "type",           "timestamp",   "isDelivered", "isRead",   "isEdited",
                               "editedAt",  "isDeleted",      "deletedAt",   "replyToMessageId", "replyToFromUserId",
                               "replyToBody", "replyToType",  "localId",     "messageId", "attachment", "reactions",
                               "isPinned",  "pinnedAt",       "pinnedByUserId", "expiresAt", "viewOnce", "viewedAt"};
  QStringList values, updates;
  for (int i = 0; i < columns.size(); ++i) {
    values << QStringLiteral("?%1").arg(i + 1);
    if (i > 4) updates << QStringLiteral("%1 = CASE WHEN ?30 & %2 THEN excluded.%1 ELSE %1 END").arg(columns[i]).arg(qint64(1) << i);
    else if (i > 1) updates << QStringLiteral("%1 = excluded.%1").arg(columns[i]);
  }
  return QStringLiteral("INSERT INTO messages (%1) VALUES (%2) ON CONFLICT (userId, id) DO UPDATE SET %3")
      .arg(columns.join(", "), values.join(", "), updates.join(", "));
}

void BM_SaveBatch(benchmark::State& state) {
  const Files& f = freshCopies();
  Raw raw(f.raw);
  sqlite3_stmt* insert = raw.prepare(upsertSql());
  const auto rawSave = [&](const QVariantList& records) {
    raw.exec("BEGIN EXCLUSIVE");
    for (const auto& item : records) {
      const QVariantMap r = item.toMap();
      Raw::bindText(insert, 1, r.value("localId").toString());
      Raw::bindText(insert, 2, owner);
      Raw::bindText(insert, 3, peer);
      Raw::bindText(insert, 4, r.value("from").toString());
      Raw::bindText(insert, 5, r.value("to").toString());
      Raw::bindText(insert, 6, r.value("body").toString());
      Raw::bindText(insert, 8, QStringLiteral("text"));
      sqlite3_bind_int64(insert, 9, r.value("timestamp").toLongLong());
      for (int flag : {10, 11, 12, 14, 24, 28}) sqlite3_bind_int64(insert, flag, flag == 10 || (flag == 11 && r.value("isRead").toBool()));
      Raw::bindText(insert, 20, r.value("localId").toString());
      Raw::bindText(insert, 21, r.value("id").toString());
      sqlite3_bind_int64(insert, 30, 0x7ffffe0);
      sqlite3_step(insert);
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
    }
    raw.exec("COMMIT");
  };
  {
    Versus versus(state);
    for (auto _ : state) {
      const QVariantList records = freshBatch();
      versus.round([&] { drive(ChatLocalDb::saveMessages(owner, peer, records)); }, [&] { rawSave(records); });
    }
  }
  sqlite3_finalize(insert);
}

// The app's latest-page statement, on the raw side.
QString latestPageSql() {
  return QStringLiteral("SELECT %1 FROM messages WHERE userId = ? AND otherUserId = ? ORDER BY timestamp DESC LIMIT ?")
      .arg(ChatMessageRow::selectColumns());
}

// `ours` reads the latest page of 200 the way one of the app's callers takes it.
void latestPageVersus(benchmark::State& state, const std::function<void()>& ours) {
  const Files& f = freshCopies();
  Raw raw(f.raw);
  sqlite3_stmt* page = raw.prepare(latestPageSql());
  const auto rawPage = [&] {
    Raw::bindText(page, 1, owner);
    Raw::bindText(page, 2, peer);
    sqlite3_bind_int(page, 3, ChatLocalDb::messagePageSize);
    if (Raw::drain(page) != ChatLocalDb::messagePageSize) throw std::runtime_error("short page");
  };
  ours();
  rawPage();
  {
    Versus versus(state);
    for (auto _ : state) versus.round(ours, rawPage);
  }
  sqlite3_finalize(page);
}

// Typed rows, as the store hands them out.
void BM_LatestPage(benchmark::State& state) {
  latestPageVersus(state, [] { benchmark::DoNotOptimize(drive(ChatLocalDb::getMessageRows(owner, peer))); });
}

// The page the conversation thread opens on, as its cache loader takes it:
// the store's rows, newest first and each message once.
void BM_LatestPageThread(benchmark::State& state) {
  latestPageVersus(state, [] {
    QList<ChatMessageRow> stored = drive(ChatLocalDb::getMessageRows(owner, peer));
    const QList<ThreadRow> page = ChatThreadController::cachedPage(std::move(stored));
    if (page.size() != ChatLocalDb::messagePageSize) throw std::runtime_error("short page");
    benchmark::DoNotOptimize(page);
  });
}

void BM_Search(benchmark::State& state) {
  const Files& f = freshCopies();
  Raw raw(f.raw);
  // The app's statement across every conversation.
  sqlite3_stmt* search = raw.prepare(
      QStringLiteral("SELECT %1 FROM messages WHERE +userId = ? AND IFNULL(isDeleted, 0) = 0 AND (body LIKE ? ESCAPE "
                     "'\\' OR IFNULL(attachment, '') LIKE ? ESCAPE '\\') ORDER BY timestamp DESC LIMIT ?")
          .arg(ChatMessageRow::selectColumns()));
  const QString pattern = QLatin1Char('%') + needle + QLatin1Char('%');
  const auto rawSearch = [&] {
    Raw::bindText(search, 1, owner);
    Raw::bindText(search, 2, pattern);
    Raw::bindText(search, 3, pattern);
    sqlite3_bind_int(search, 4, ChatLocalDb::searchLimit);
    benchmark::DoNotOptimize(Raw::drain(search));
  };
  const auto ours = [] { benchmark::DoNotOptimize(drive(ChatLocalDb::searchMessages(owner, needle))); };
  {
    Versus versus(state);
    for (auto _ : state) versus.round(ours, rawSearch);
  }
  sqlite3_finalize(search);
}

// The owner's rows under an id, as the app's updates and removals find them.
const char* const ownRowsWithId =
    "rowid IN (SELECT rowid FROM messages WHERE userId = ?1 AND id = ?2 "
    "UNION SELECT rowid FROM messages WHERE userId = ?1 AND messageId = ?2 "
    "UNION SELECT rowid FROM messages WHERE userId = ?1 AND localId = ?2)";

// Stored server ids, spread over the file; each removal takes one not yet removed.
QString storedId(int n) { return QStringLiteral("s-%1").arg((n * 7919) % storedMessages); }

// `sql` changes the owner's row under the id bound to ?2; `ours` is the app's call for that id.
void byIdVersus(benchmark::State& state, const QString& sql, const std::function<void(const QString&)>& ours,
                const QString& idPrefix) {
  const Files& f = freshCopies();
  Raw raw(f.raw);
  sqlite3_stmt* change = raw.prepare(sql);
  const auto rawChange = [&](const QString& id) {
    Raw::bindText(change, 1, owner);
    Raw::bindText(change, 2, id);
    if (sqlite3_step(change) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(raw.handle()));
    sqlite3_reset(change);
  };
  int n = 0;
  {
    Versus versus(state);
    for (auto _ : state) {
      const QString id = storedId(n++).replace(QStringLiteral("s-"), idPrefix);
      versus.round([&] { ours(id); }, [&] { rawChange(id); });
    }
  }
  sqlite3_finalize(change);
}

void BM_UpdateById(benchmark::State& state) {
  byIdVersus(
      state, QStringLiteral("UPDATE messages SET isDelivered = 1 WHERE %1").arg(ownRowsWithId),
      [](const QString& id) { drive(ChatLocalDb::updateMessageStatus(owner, id)); }, QStringLiteral("s-"));
}

void BM_RemoveById(benchmark::State& state) {
  // By the client id: the row is found through its own index.
  byIdVersus(
      state, QStringLiteral("DELETE FROM messages WHERE %1").arg(ownRowsWithId),
      [](const QString& id) { drive(ChatLocalDb::removeMessageRow(owner, id)); }, QStringLiteral("c-"));
}

// What opening the file takes on the raw side: the pragmas the app sets and
// the schema version read. The close that checkpoints is not timed on
// either side.
std::unique_ptr<Raw> rawOpen(const QString& path) {
  auto raw = std::make_unique<Raw>(path);
  raw->exec("PRAGMA foreign_keys = OFF");
  sqlite3_stmt* version = raw->prepare("PRAGMA user_version");
  sqlite3_step(version);
  benchmark::DoNotOptimize(sqlite3_column_int(version, 0));
  sqlite3_finalize(version);
  return raw;
}

void BM_Open(benchmark::State& state) {
  const Files& f = freshCopies();
  Versus versus(state);
  for (auto _ : state) {
    closeDatabase(f.dir.path());
    std::unique_ptr<Raw> raw;
    versus.round([] { benchmark::DoNotOptimize(drive(ChatLocalDb::database())); }, [&] { raw = rawOpen(f.raw); });
  }
  closeDatabase(f.dir.path());
}

void BM_OpenWithMigration(benchmark::State& state) {
  const Files& f = files();
  Versus versus(state);
  for (auto _ : state) {
    (void)freshCopies(&Files::version11);
    std::unique_ptr<Raw> raw;
    versus.round([] { benchmark::DoNotOptimize(drive(ChatLocalDb::database())); },
                 [&] {
                   raw = rawOpen(f.raw);
                   RawSession session(*raw);
                   raw->exec("BEGIN EXCLUSIVE");
                   ChatLocalDbSchema::upgrade(session, 11, ChatLocalDb::schemaVersion);
                   raw->exec(QStringLiteral("PRAGMA user_version = %1").arg(ChatLocalDb::schemaVersion).toUtf8().constData());
                   raw->exec("COMMIT");
                 });
  }
  closeDatabase(f.dir.path());
}

BENCHMARK(BM_SaveBatch)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatestPage)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatestPageThread)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateById)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveById)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_OpenWithMigration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  QLoggingCategory::setFilterRules(QStringLiteral("halvix.chatdb.debug=false"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
