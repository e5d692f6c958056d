#pragma once

// Key-value preferences of the user profile: one JSON file, kept in memory and
// written atomically (a crash mid-write leaves the old or the new file, never
// a torn one). Values are text, booleans, numbers or lists of text.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class Preferences : public QObject {
  Q_OBJECT
public:
  // Reads `filePath` when it exists; an unreadable or corrupt file counts as empty.
  explicit Preferences(QString filePath, QObject* parent = nullptr);

  // The profile's preferences ("preferences.json" in the app data folder).
  static Preferences& instance();
  // Tests: replace the process instance (null restores the default on next use).
  static void setInstance(std::unique_ptr<Preferences> prefs);
  static QString defaultPath();

  QString filePath() const { return m_path; }

  bool contains(const QString& key) const;
  QStringList keys() const;
  QStringList keysWithPrefix(const QString& prefix) const;
  QVariant value(const QString& key) const;

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  // Each setter writes the file; false when the write failed (the value then
  // stays in memory for this run).
  bool setString(const QString& key, const QString& value);
  bool setBool(const QString& key, bool value);
  bool setInt(const QString& key, qint64 value);
  bool setDouble(const QString& key, double value);
  bool setStringList(const QString& key, const QStringList& value);
  bool remove(const QString& key);
  bool removeAll(const QStringList& keys);
  bool clear();

  // Re-reads the file (another process may have written it).
  void reload();

Q_SIGNALS:
  void changed(const QString& key);

private:
  bool set(const QString& key, const QVariant& value);
  bool write();

  QString m_path;
  QVariantMap m_values;
};
