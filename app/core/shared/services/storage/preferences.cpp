#include "core/shared/services/storage/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
std::unique_ptr<Preferences>& prefsInstance() {
  static std::unique_ptr<Preferences> prefs;
  return prefs;
}
}  // namespace

Preferences::Preferences(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath)) { reload(); }

QString Preferences::defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("preferences.json");
}

Preferences& Preferences::instance() {
  auto& p = prefsInstance();
  if (!p) p = std::make_unique<Preferences>(defaultPath());
  return *p;
}

void Preferences::setInstance(std::unique_ptr<Preferences> prefs) { prefsInstance() = std::move(prefs); }

void Preferences::reload() {
  m_values.clear();
  QFile f(m_path);
  if (!f.open(QIODevice::ReadOnly)) return;
  const auto doc = QJsonDocument::fromJson(f.readAll());
  if (doc.isObject()) m_values = doc.object().toVariantMap();
}

bool Preferences::contains(const QString& key) const { return m_values.contains(key); }

QStringList Preferences::keys() const { return m_values.keys(); }

QStringList Preferences::keysWithPrefix(const QString& prefix) const {
  QStringList out;
  for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
    if (it.key().startsWith(prefix)) out << it.key();
  return out;
}

QVariant Preferences::value(const QString& key) const { return m_values.value(key); }

std::optional<QString> Preferences::getString(const QString& key) const {
  const auto v = m_values.value(key);
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
  const auto v = m_values.value(key);
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
  const auto v = m_values.value(key);
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return v.toLongLong();
    default:
      return std::nullopt;
  }
}

std::optional<double> Preferences::getDouble(const QString& key) const {
  const auto v = m_values.value(key);
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return v.toDouble();
    default:
      return std::nullopt;
  }
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  const auto v = m_values.value(key);
  if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList) return std::nullopt;
  QStringList out;
  for (const auto& e : v.toList()) {
    if (e.typeId() != QMetaType::QString) return std::nullopt;
    out << e.toString();
  }
  return out;
}

bool Preferences::setString(const QString& key, const QString& value) { return set(key, value); }
bool Preferences::setBool(const QString& key, bool value) { return set(key, value); }
bool Preferences::setInt(const QString& key, qint64 value) { return set(key, value); }
bool Preferences::setDouble(const QString& key, double value) { return set(key, value); }
bool Preferences::setStringList(const QString& key, const QStringList& value) {
  return set(key, QVariant(QVariantList(value.begin(), value.end())));
}

bool Preferences::set(const QString& key, const QVariant& value) {
  m_values.insert(key, value);
  const bool ok = write();
  Q_EMIT changed(key);
  return ok;
}

bool Preferences::remove(const QString& key) {
  if (!m_values.remove(key)) return true;
  const bool ok = write();
  Q_EMIT changed(key);
  return ok;
}

bool Preferences::removeAll(const QStringList& keys) {
  QStringList removed;
  for (const auto& k : keys)
    if (m_values.remove(k)) removed << k;
  if (removed.isEmpty()) return true;
  const bool ok = write();
  for (const auto& k : removed) Q_EMIT changed(k);
  return ok;
}

bool Preferences::clear() {
  const QStringList old = m_values.keys();
  m_values.clear();
  const bool ok = write();
  for (const auto& k : old) Q_EMIT changed(k);
  return ok;
}

bool Preferences::write() {
  const QFileInfo info(m_path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  QSaveFile f(m_path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(m_values)).toJson(QJsonDocument::Compact);
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}
