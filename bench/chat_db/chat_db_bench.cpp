// The local message database at 100,000 stored messages, each operation
// against the same statements run through the plain sqlite3 API on a copy of
// the same file. The ratios printed at the end are ours / raw wall time: the
// price of the worker thread, the statement cache and the record mapping.

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/chat_db/chat_local_db_schema.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>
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
  QString ours;        // the app's file, opened through ChatLocalDb
  QString raw;         // a copy, for the plain statements
  QString version11;   // the same rows as an older file, for the open with migration
};

void copyFile(const QString& from, const QString& to) {
  QFile::remove(to);
  QFile::remove(to + "-wal");
  QFile::remove(to + "-shm");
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
  static Files* made = [] {
    auto* f = new Files;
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
    f->raw = f->dir.filePath("raw.db");
    copyFile(f->ours, f->raw);
    // The version-11 shape: messages keyed by id alone.
    f->version11 = f->dir.filePath("v11.db");
    copyFile(f->ours, f->version11);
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

void BM_SaveBatch_ours(benchmark::State& state) {
  (void)files();
  for (auto _ : state) {
    state.PauseTiming();
    QVariantList records = freshBatch();
    state.ResumeTiming();
    drive(ChatLocalDb::saveMessages(owner, peer, std::move(records)));
  }
}

void BM_SaveBatch_raw(benchmark::State& state) {
  Raw raw(files().raw);
  sqlite3_stmt* insert = raw.prepare(upsertSql());
  for (auto _ : state) {
    state.PauseTiming();
    const QVariantList records = freshBatch();
    state.ResumeTiming();
    raw.exec("BEGIN IMMEDIATE");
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
  }
  sqlite3_finalize(insert);
}

void BM_LatestPage_ours(benchmark::State& state) {
  (void)files();
  for (auto _ : state) benchmark::DoNotOptimize(drive(ChatLocalDb::getMessages(owner, peer)));
}

void BM_LatestPage_raw(benchmark::State& state) {
  Raw raw(files().raw);
  sqlite3_stmt* page =
      raw.prepare("SELECT * FROM messages WHERE userId = ? AND otherUserId = ? ORDER BY timestamp DESC LIMIT ?");
  for (auto _ : state) {
    Raw::bindText(page, 1, owner);
    Raw::bindText(page, 2, peer);
    sqlite3_bind_int(page, 3, ChatLocalDb::messagePageSize);
    benchmark::DoNotOptimize(Raw::drain(page));
  }
  sqlite3_finalize(page);
}

void BM_Search_ours(benchmark::State& state) {
  (void)files();
  for (auto _ : state) benchmark::DoNotOptimize(drive(ChatLocalDb::searchMessages(owner, needle)));
}

void BM_Search_raw(benchmark::State& state) {
  Raw raw(files().raw);
  sqlite3_stmt* search = raw.prepare(
      "SELECT * FROM messages WHERE userId = ? AND IFNULL(isDeleted, 0) = 0 AND (body LIKE ? ESCAPE '\\' OR "
      "IFNULL(attachment, '') LIKE ? ESCAPE '\\') ORDER BY timestamp DESC LIMIT ?");
  const QString pattern = QLatin1Char('%') + needle + QLatin1Char('%');
  for (auto _ : state) {
    Raw::bindText(search, 1, owner);
    Raw::bindText(search, 2, pattern);
    Raw::bindText(search, 3, pattern);
    sqlite3_bind_int(search, 4, ChatLocalDb::searchLimit);
    benchmark::DoNotOptimize(Raw::drain(search));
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

void BM_UpdateStatus100k_ours(benchmark::State& state) {
  (void)files();
  int n = 0;
  for (auto _ : state) drive(ChatLocalDb::updateMessageStatus(owner, storedId(n++)));
}

void BM_UpdateStatus100k_raw(benchmark::State& state) {
  Raw raw(files().raw);
  sqlite3_stmt* update = raw.prepare(QStringLiteral("UPDATE messages SET isDelivered = 1 WHERE %1").arg(ownRowsWithId));
  int n = 0;
  for (auto _ : state) {
    Raw::bindText(update, 1, owner);
    Raw::bindText(update, 2, storedId(n++));
    sqlite3_step(update);
    sqlite3_reset(update);
  }
  sqlite3_finalize(update);
}

void BM_RemoveRow100k_ours(benchmark::State& state) {
  (void)files();
  int n = 0;
  // By the client id, so both the removal of this and of the next benchmark find rows.
  for (auto _ : state) drive(ChatLocalDb::removeMessageRow(owner, storedId(n++).replace("s-", "c-")));
}

void BM_RemoveRow100k_raw(benchmark::State& state) {
  Raw raw(files().raw);
  sqlite3_stmt* remove = raw.prepare(QStringLiteral("DELETE FROM messages WHERE %1").arg(ownRowsWithId));
  int n = 0;
  for (auto _ : state) {
    Raw::bindText(remove, 1, owner);
    Raw::bindText(remove, 2, storedId(n++).replace("s-", "c-"));
    sqlite3_step(remove);
    sqlite3_reset(remove);
  }
  sqlite3_finalize(remove);
}

void BM_OpenWithMigration_ours(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    closeDatabase(f.dir.path());
    copyFile(f.version11, f.ours);
    state.ResumeTiming();
    benchmark::DoNotOptimize(drive(ChatLocalDb::database()));
  }
  closeDatabase(f.dir.path());
}

void BM_OpenWithMigration_raw(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(f.version11, f.raw);
    state.ResumeTiming();
    Raw raw(f.raw);
    RawSession session(raw);
    raw.exec("BEGIN EXCLUSIVE");
    ChatLocalDbSchema::upgrade(session, 11, ChatLocalDb::schemaVersion);
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(ChatLocalDb::schemaVersion).toUtf8().constData());
    raw.exec("COMMIT");
  }
}

BENCHMARK(BM_SaveBatch_ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveBatch_raw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatestPage_ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatestPage_raw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search_ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_raw)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateStatus100k_ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateStatus100k_raw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveRow100k_ours)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK(BM_RemoveRow100k_raw)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK(BM_OpenWithMigration_ours)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenWithMigration_raw)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Prints the usual table, then ours / raw for every pair.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nours / raw sqlite3 (wall time):\n");
    for (const auto& [name, time] : m_times) {
      const auto at = name.find("_ours");
      if (at == std::string::npos) continue;
      const std::string raw = std::string(name).replace(at, 5, "_raw");
      if (m_times.count(raw) && m_times.at(raw) > 0)
        std::printf("  %-28s %.2f\n", name.substr(3, at - 3).c_str(), time / m_times.at(raw));
    }
  }

private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  QLoggingCategory::setFilterRules(QStringLiteral("halvix.chatdb.debug=false"));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
