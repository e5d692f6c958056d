#pragma once

// Key-value preferences of the user profile, kept in memory and stored in one
// SQLite table in WAL mode: a write costs its own entry and a killed process
// keeps every write that returned true. Values are text, booleans, numbers or
// lists of text.
//
// The store of older builds ("preferences.json") is read once and carried
// over. A store that cannot be opened, read or written, also when tried
// again, is moved aside as "<name>.bad-<time>", a new one takes the values in
// memory, and the move is reported once; never silently replaced. A disk
// without room is no damage: the store stays where it is, is read without
// writing when the disk allows that, and the values of the run stay in
// memory. Settings only: the REST client's offline copies live in
// OfflineCopyStore.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class SqliteDatabase;
class SqliteError;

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
  // True when the store opened and was read whole without an error and
  // nothing of it was moved aside or refused since: what is in memory is
  // what the profile holds. False for a run that could not read or keep the
  // store, whatever the values in memory say.
  bool isStoreSound() const { return m_sound && m_damage.isEmpty(); }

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

  // For values of many megabytes: the value is what readers see at once, and
  // it is written to the store by a writer thread of its own. Writes of one
  // key land in order; a newer value of a key replaces one still waiting. A
  // later change of the key through the other setters waits for it. False
  // when the store is not open (the value then stays in memory for this run).
  // `utf8`, when given, is the value in UTF-8, saving the writer that step.
  bool setStringInBackground(const QString& key, const QString& value, const QByteArray& utf8 = {});
  // Whether a background write of `key` has not landed yet.
  bool writingInBackground(const QString& key) const;
  // Waits until every background write has landed; the destructor, the
  // application's quit and a re-read do it too.
  void flushWrites();

  // Re-reads the store (another process may have written it).
  void reload();

Q_SIGNALS:
  void changed(const QString& key);
  // A background write of `key` landed (or failed and was written here).
  void writtenInBackground(const QString& key);

private:
  struct Store;
  class Writer;

  enum class Failure { passing, noRoom, damage };

  bool set(const QString& key, const QVariant& value);
  // Waits for the background writes of these keys (all keys: empty list).
  void settle(const QStringList& keys);
  void backgroundDone(const QString& key, quint64 job, bool ok);
  // Runs a change on the store, again after a failure; a second failure of a
  // damaged store moves it aside. True when the store holds the change.
  bool persist(const QString& what, const std::function<void(Store&)>& change);
  void open();
  // A new store at the path, given every value in memory; false when even that failed.
  bool startAnew();
  void rewriteFromMemory(Store& store);
  void catchUp();
  void readWithoutWriting();
  Failure classify(const SqliteError& e) const;
  void reportNoRoomOnce(const QString& what);
  void setAside(const QString& path, const QString& reason);
  void moveOfflineCopiesOut(SqliteDatabase& db);
  void carryOverLegacy();
  void removeStaleTemporaries() const;
  void reportDamageOnce();

  QString m_path;
  QString m_legacyPath;
  QVariantMap m_values;
  QStringList m_damage;
  qsizetype m_damageReported = 0;  // lines of m_damage reported so far
  bool m_sound = false;
  // The disk had no room for the store: values read without writing, or none.
  bool m_noRoom = false;
  bool m_noRoomReported = false;
  // m_values holds everything the store held, so a new store may be written from it.
  bool m_valuesWhole = false;
  std::unique_ptr<Store> m_store;
  std::unique_ptr<Writer> m_writer;
  // The newest background write of each key still on its way.
  QHash<QString, quint64> m_background;
  quint64 m_lastJob = 0;
};
