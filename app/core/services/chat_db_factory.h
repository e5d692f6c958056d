#pragma once

#include <QString>

// The factory through which the local message database opens its file.
class ChatDbFactory {
public:
  enum class Kind { none, desktopSqlite };
  static Kind selected();
  // Loads the SQLite library (an in-memory database opened and closed at
  // once) and selects the desktop binding. False when SQLite cannot open.
  static bool selectDesktopSqlite();
};
