#pragma once

// Key-value preferences of the user profile, kept in memory and stored in one
// SQLite table in WAL mode: a write costs its own entry and a killed process
// keeps every write that returned true. Values are text, booleans, numbers or
// lists of text.
//
// The store of older builds ("preferences.json") is read once and carried
// over. A store that cannot be read is moved aside as "<name>.bad-<time>" and
// reported, never silently replaced. Settings only: the REST client's
// offline copies live in OfflineCopyStore.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class SqliteDatabase;

class Preferences : public QObject {
  Q_OBJECT
public:
  // `filePath` names the store ("x/preferences.db"); a path ending in ".json"
  // names the old file, and the store then lives beside it under the ".db"
  // name. Never throws: a store that cannot be opened leaves the values in
  // memory for this run and every write answers false.
  explicit Preferences(QString filePath, QObject* parent = nullptr);
  ~Preferences() override;

  // The profile's preferences ("preferences.db" in the app data folder).
  static Preferences& instance();
  // Tests: replace the process instance (null restores the default on next use).
  static void setInstance(std::unique_ptr<Preferences> prefs);
  static QString defaultPath();

  QString filePath() const { return m_path; }
  QString legacyFilePath() const { return m_legacyPath; }
  bool isStoreOpen() const;

  // What was moved aside at open, one line per file ("<path> -> <moved to>:
  // <reason>"); empty when the stores were sound. Reported once when found.
  QStringList damageReport() const { return m_damage; }

  bool contains(const QString& key) const;
  QStringList keys() const;
  QStringList keysWithPrefix(const QString& prefix) const;
  QVariant value(const QString& key) const;

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  // Each setter writes its entry; false when the write failed (the value then
  // stays in memory for this run).
  bool setString(const QString& key, const QString& value);
  bool setBool(const QString& key, bool value);
  bool setInt(const QString& key, qint64 value);
  bool setDouble(const QString& key, double value);
  bool setStringList(const QString& key, const QStringList& value);
  bool remove(const QString& key);
  bool removeAll(const QStringList& keys);
  bool clear();

  // Re-reads the store (another process may have written it).
  void reload();

Q_SIGNALS:
  void changed(const QString& key);

private:
  struct Store;

  bool set(const QString& key, const QVariant& value);
  void open();
  void setAside(const QString& path, const QString& reason);
  void moveOfflineCopiesOut(SqliteDatabase& db);
  void carryOverLegacy();
  void removeStaleTemporaries() const;
  void reportDamageOnce();

  QString m_path;
  QString m_legacyPath;
  QVariantMap m_values;
  QStringList m_damage;
  bool m_damageReported = false;
  std::unique_ptr<Store> m_store;
};
