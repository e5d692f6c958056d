/*
 * Runs dbus-daemon as a child process and learns its address from the first line it prints.
 * start() uses the shared configuration as it is, or writes one into the temporary folder that
 * includes it and adds the test's service folders. The destructor ends the daemon.
 */
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QFile>
#include <QStandardPaths>
#include <QtTest/QTest>

PrivateBus::PrivateBus(QStringList serviceFolders) : m_serviceFolders(std::move(serviceFolders)) {}

PrivateBus::~PrivateBus() {
  if (m_daemon.state() == QProcess::NotRunning) return;
  m_daemon.terminate();
  if (!m_daemon.waitForFinished(3000)) {
    m_daemon.kill();
    m_daemon.waitForFinished(3000);
  }
}

bool PrivateBus::available() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }

bool PrivateBus::isSession() {
  // The variable is tested first, so without it no session bus is contacted.
  return qEnvironmentVariableIsSet("HALVIX_PRIVATE_BUS") && QDBusConnection::sessionBus().isConnected();
}

QString PrivateBus::configFile() { return QStringLiteral(HALVIX_PRIVATE_BUS_CONFIG); }

bool PrivateBus::start() {
  if (!available()) {
    m_error = QStringLiteral("no dbus-daemon here");
    return false;
  }
  QString config = configFile();
  if (!m_serviceFolders.isEmpty()) {
    // The shared configuration, and the test's own folders on top.
    QString text = QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><include>%1</include>")
                       .arg(config.toHtmlEscaped());
    // Paths are escaped to keep the XML well formed: a folder "a&b" is written as "a&amp;b".
    for (const QString& folder : m_serviceFolders)
      text += QStringLiteral("<servicedir>%1</servicedir>").arg(folder.toHtmlEscaped());
    text += QStringLiteral("</busconfig>\n");
    config = m_dir.filePath(QStringLiteral("bus.conf"));
    // Leaving this block closes the file, which flushes the text before the daemon reads it.
    QFile file(config);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
      m_error = QStringLiteral("cannot write ") + config;
      return false;
    }
  }
  // Without forking, the daemon stays the process that m_daemon watches and the destructor
  // terminates.
  m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
  if (!m_daemon.waitForStarted(5000)) {
    m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
    return false;
  }
  // An early exit ends the wait at once; the second canReadLine() then tells a printed address
  // from a daemon that quit or stayed silent.
  if (!QTest::qWaitFor([this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }, 5000) ||
      !m_daemon.canReadLine()) {
    m_error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
    return false;
  }
  m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  return !m_address.isEmpty();
}
