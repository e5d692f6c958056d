// The program's sign-in screen maps none of the libraries it does not use:
// GStreamer and the GObject and GIO libraries under it bind on the first
// media call, the MQTT client, OpenSSL and libarchive on their first call,
// and the modules beside the app library (Qt Multimedia's, the camera media
// module, the 3D scene) load with their first player, stream or scene.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// The libraries (file names) the program maps once its sign-in screen shows
// in a fresh profile; empty when it did not get there.
QSet<QString> librariesAtSignIn() {
  QTemporaryDir home;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
  env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HALVIX_DEBUG_LOG", "1");
  env.remove("HALVIX_SETTINGS");
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::SeparateChannels);
  program.setReadChannel(QProcess::StandardError);
  program.start(QDir(qEnvironmentVariable("HALVIX_BIN_DIR")).filePath("halvix"), {});
  if (!program.waitForStarted(5000)) return {};
  QByteArray log;
  QElapsedTimer waited;
  waited.start();
  // The sign-in route, first or in the splash's place.
  while (!log.contains(" /login") && waited.elapsed() < 30000 && program.state() == QProcess::Running) {
    program.waitForReadyRead(200);
    log += program.readAllStandardError();
  }
  QSet<QString> libraries;
  if (log.contains(" /login")) {
    QThread::msleep(1000);  // the first frames of the screen
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    if (maps.open(QIODevice::ReadOnly))
      for (const QString& line : QString::fromLatin1(maps.readAll()).split(u'\n'))
        if (line.contains(u'/')) libraries.insert(line.section(u'/', -1));
  }
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  if (!program.waitForFinished(15000)) program.kill();
  return libraries;
}

}  // namespace

TEST(SignInLibraries, TheSignInScreenMapsNoMediaMqttTlsOrArchiveLibrary) {
  if (qEnvironmentVariable("DISPLAY").isEmpty()) GTEST_SKIP() << "needs an X display (run through ctest)";
  const QSet<QString> libraries = librariesAtSignIn();
  ASSERT_TRUE(libraries.contains("libapp.so")) << "the sign-in screen did not show";
  const QRegularExpression media(
      R"(^(lib(gst|Qt6Multimedia|gobject-2\.0|gio-2\.0|pulse|orc-|paho-mqtt3as|crypto|ssl|archive|nettle)|halvix_))");
  QStringList mapped;
  for (const QString& library : libraries)
    if (media.match(library).hasMatch()) mapped << library;
  mapped.sort();
  EXPECT_TRUE(mapped.isEmpty()) << mapped.join(", ").toStdString();
}
