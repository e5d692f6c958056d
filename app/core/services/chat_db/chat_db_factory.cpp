/*
 * Records which database binding the process uses, none at first, and refuses to open files until
 * a successful SQLite probe has selected one.
 */
#include "core/services/chat_db/chat_db_factory.h"

#include "core/config/app_paths.h"
#include "core/services/chat_db/chat_db_process_state.h"

#include <sqlite3.h>

#include <utility>

namespace {
ChatDbFactory::Kind& selectedChatDbKind() { return ChatDbProcessState::instance().selectedKind.get([] { return ChatDbFactory::Kind{ChatDbFactory::Kind::none}; }); }
}  // namespace

ChatDbFactory::Kind ChatDbFactory::selected() { return selectedChatDbKind(); }

bool ChatDbFactory::selectDesktopSqlite() {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(":memory:", &db);
  // Closed before the result is checked, because SQLite usually hands out a handle even when
  // opening fails; closing a null one does nothing.
  sqlite3_close(db);
  if (rc != SQLITE_OK) return false;
  selectedChatDbKind() = Kind::desktopSqlite;
  return true;
}

QString ChatDbFactory::databasesPath() { return AppPaths::databasesDir(); }

QCoro::Task<std::shared_ptr<SqliteConnection>> ChatDbFactory::openDatabase(QString path, SqliteOpenOptions options) {
  // The caller meets this exception when it awaits the task.
  if (selected() != Kind::desktopSqlite) throw ChatDbUnavailableError("no database binding was selected");
  auto connection = co_await SqliteConnection::open(std::move(path), std::move(options));
  co_return connection;
}
