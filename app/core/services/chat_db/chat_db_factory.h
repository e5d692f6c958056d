#pragma once

// The access layer through which the local message database opens its file.
// Start-up selects the desktop binding (SQLite on a worker thread of its own);
// until then every open fails.

#include "core/runtime/sqlite_connection.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

class ChatDbUnavailableError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ChatDbFactory {
public:
  enum class Kind { none, desktopSqlite };
  static Kind selected();
  // Loads the SQLite library (an in-memory database opened and closed at
  // once) and selects the desktop binding. False when SQLite cannot open.
  static bool selectDesktopSqlite();

  // The app-private folder that holds the databases.
  static QString databasesPath();
  // One shared connection per path; throws ChatDbUnavailableError when no
  // binding was selected.
  static QCoro::Task<std::shared_ptr<SqliteConnection>> openDatabase(QString path, SqliteOpenOptions options);
};
