#pragma once

// The demo backend program (scripts/run --demo) run beside a test, with the
// build settings pointed at it while it runs.

#include "core/config/app_env.h"
#include "core/config/build_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// The demo program a developer starts with scripts/run --demo, pointed at by
// the build settings while it runs. It prints its accounts and the file it
// logs every request to, each line naming the user whose bearer it carried.
class DemoBackend {
public:
  static QString program() {
    return QDir(qEnvironmentVariable("HALVIX_BIN_DIR")).filePath("../tools/halvix_demo_backend");
  }
  // False when it did not start or print its sign-in in time.
  bool start(const QStringList& arguments = {}) {
    // What it makes at its start is made once for all the demos of a build.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("HALVIX_DEMO_CACHE")))
      environment.insert(QStringLiteral("HALVIX_DEMO_CACHE"),
                         QDir(qEnvironmentVariable("HALVIX_BIN_DIR")).filePath("../demo_cache"));
    m_process.setProcessEnvironment(environment);
    m_process.start(program(), arguments);
    if (!m_process.waitForStarted(5000)) return false;
    const bool printed = QTest::qWaitFor(
        [&] {
          while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            const auto colon = line.indexOf(QStringLiteral(": "));
            if (colon > 0) m_printed.insert(line.left(colon), line.mid(colon + 2));
          }
          return m_printed.contains("password");
        },
        // A machine busy with other tests starts it slowly.
        30000);
    QFile file(m_printed.value("settings"));
    if (!printed || !file.open(QIODevice::ReadOnly)) return false;
    BuildSettings::instance().setOverrides(QJsonDocument::fromJson(file.readAll()).object());
    BuildSettings::instance().applyTrustedCertificates();
    AppEnv::reset();
    return true;
  }
  ~DemoBackend() {
    // It stops its broker and removes its folder on SIGTERM.
    m_process.terminate();
    m_process.waitForFinished(5000);
  }
  QString printed(const QString& key) const { return m_printed.value(key); }
  qint64 processId() const { return m_process.processId(); }
  struct Logged {
    QString path;
    QString user;  // "-" without a bearer
  };
  // Every request logged so far, in order.
  QList<Logged> requests() const {
    QList<Logged> logged;
    QFile log(printed("requests"));
    if (!log.open(QIODevice::ReadOnly)) return logged;
    for (const QByteArray& line : log.readAll().split('\n')) {
      // <time> <method> <path> user=<id> bearer=<fingerprint>
      const QList<QByteArray> words = line.split(' ');
      if (words.size() < 5 || !words.at(3).startsWith("user=")) continue;
      logged.append({QString::fromUtf8(words.at(2)), QString::fromUtf8(words.at(3).mid(5))});
    }
    return logged;
  }

private:
  QProcess m_process;
  QMap<QString, QString> m_printed;
};
