#pragma once

// What the runner tests share: environment settings that go back when the
// test ends, the folder of the fake scripts, and the records the fake
// runner leaves.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, old] : m_old) {
      if (old)
        qputenv(name.c_str(), *old);
      else
        qunsetenv(name.c_str());
    }
  }
  void set(const char* name, const QString& value) {
    remember(name);
    qputenv(name, value.toUtf8());
  }
  void unset(const char* name) {
    remember(name);
    qunsetenv(name);
  }

private:
  void remember(const char* name) {
    if (m_old.count(name)) return;
    m_old[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
  }
  std::map<std::string, std::optional<QByteArray>> m_old;
};

inline QString runnerScript(const QString& name) {
  return QDir(qEnvironmentVariable("HALVIX_RUNNER_SCRIPTS")).filePath(name);
}

// The records the fake runner wrote into `folder`, one per process.
inline QList<QJsonObject> runnerMarkers(const QString& folder) {
  QList<QJsonObject> out;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    QFile f(QDir(folder).filePath(name));
    if (f.open(QIODevice::ReadOnly)) out.append(QJsonDocument::fromJson(f.readAll()).object());
  }
  return out;
}

// Running, not only waiting to be reaped.
inline bool processAlive(qint64 pid) {
  if (pid <= 0) return false;
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray stat = f.readAll();
  const qsizetype close = stat.lastIndexOf(')');
  return close >= 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

// A process's command line as the kernel shows it to every local user.
inline QByteArray procCommandLine(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray text = f.readAll();
  text.replace('\0', ' ');
  return text;
}
