#pragma once

// The fresh world of every test, with helpers for the local message
// database. RawDb reads and writes the file through the plain sqlite3 API,
// independent of the code under test.

#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class RawDb {
public:
  explicit RawDb(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(m_db));
  }
  ~RawDb() { sqlite3_close(m_db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string text = error ? error : "error";
      sqlite3_free(error);
      throw std::runtime_error(text + " in: " + sql.toStdString());
    }
  }
  // Each row's columns in order; NULL as an invalid QVariant.
  QList<QVariantList> rows(const QString& sql, const QVariantList& args = {}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql.toStdString());
    for (int i = 0; i < args.size(); ++i) {
      const QVariant& a = args[i];
      if (a.typeId() == QMetaType::QString)
        sqlite3_bind_text(statement, i + 1, a.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
      else if (!a.isValid())
        sqlite3_bind_null(statement, i + 1);
      else
        sqlite3_bind_int64(statement, i + 1, a.toLongLong());
    }
    QList<QVariantList> out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      QVariantList row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_INTEGER: row << qlonglong(sqlite3_column_int64(statement, c)); break;
          case SQLITE_NULL: row << QVariant(); break;
          default: row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
        }
      }
      out << row;
    }
    sqlite3_finalize(statement);
    return out;
  }
  // The first row by column name; empty when there is none.
  QVariantMap record(const QString& sql, const QVariantList& args = {}) {
    const auto all = rows(sql, args);
    QVariantMap out;
    if (all.isEmpty()) return out;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr);
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
      out.insert(QString::fromUtf8(sqlite3_column_name(statement, c)), all.first().value(c));
    sqlite3_finalize(statement);
    return out;
  }
  QVariant value(const QString& sql, const QVariantList& args = {}) {
    const auto all = rows(sql, args);
    return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
  }
  int userVersion() { return value("PRAGMA user_version").toInt(); }
  QStringList names(const QString& type) {
    QStringList out;
    for (const auto& row : rows("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name",
                                {type}))
      out << row.first().toString();
    return out;
  }
  QStringList columns(const QString& table) {
    QStringList out;
    for (const auto& row : rows("SELECT name FROM pragma_table_info(?)", {table})) out << row.first().toString();
    return out;
  }
  sqlite3* handle() { return m_db; }

private:
  sqlite3* m_db = nullptr;
};

class ChatDbTest : public TestWorld {
protected:
  static QString dbPath() { return ChatLocalDb::databasePath(); }

  // Awaits the task; a failure of the task fails here.
  template <typename T>
  static T await(QCoro::Task<T> task) {
    auto value = runTask(std::move(task), Millis(20000));
    if (!value) throw std::runtime_error("the task did not finish");
    return std::move(*value);
  }
  static void await(QCoro::Task<> task) {
    if (!runTask(std::move(task), Millis(20000))) throw std::runtime_error("the task did not finish");
  }
  static void open() { (void)await(ChatLocalDb::database()); }
  // A stored message row as the file holds it.
  static QVariantMap storedMessage(const QString& owner, const QString& id) {
    RawDb db(dbPath());
    return db.record("SELECT * FROM messages WHERE userId = ? AND id = ?", {owner, id});
  }
  static int count(const QString& table) {
    RawDb db(dbPath());
    return db.value("SELECT COUNT(*) FROM " + table).toInt();
  }
  // Closes the shared connection so the test may look at or change the file
  // (the app starts again on the same folders).
  void close() { restartApp(); }
};
