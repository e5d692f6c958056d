/*
 * Holds one choice of database binding for the whole process; it stays none until a trial SQLite
 * database has opened.
 */
#include "core/services/chat_db_factory.h"

#include <sqlite3.h>

namespace {
ChatDbFactory::Kind& selectedChatDbKind() {
  static ChatDbFactory::Kind kind = ChatDbFactory::Kind::none;
  return kind;
}
}  // namespace

ChatDbFactory::Kind ChatDbFactory::selected() { return selectedChatDbKind(); }

bool ChatDbFactory::selectDesktopSqlite() {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(":memory:", &db);
  // SQLite can hand back a handle even when opening fails, so it is closed before rc is judged.
  sqlite3_close(db);
  if (rc != SQLITE_OK) return false;
  selectedChatDbKind() = Kind::desktopSqlite;
  return true;
}
