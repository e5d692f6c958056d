#pragma once

// A small disk of a test's own: one test of this binary runs again in a
// mount namespace of its own, on a tmpfs of a few hundred KiB, so it can
// fill the disk without touching the machine's. Needs root.
//
//   TEST(X, DISABLED_OnASmallDisk) {
//     const QString disk = PrivateDisk::folder();
//     if (disk.isEmpty()) GTEST_SKIP() << "runs on a private disk only";
//     ...
//   }
//   TEST(X, OnASmallDisk) {
//     if (!PrivateDisk::available()) GTEST_SKIP() << "needs root and private mount namespaces";
//     PrivateDisk::expectPasses("X.DISABLED_OnASmallDisk", 1024);
//   }

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

namespace PrivateDisk {

inline constexpr const char* folderEnv = "HALVIX_PRIVATE_DISK";

// The mounted folder, inside the test run on it; empty anywhere else.
inline QString folder() { return qEnvironmentVariable(folderEnv); }

inline bool available() {
  if (::geteuid() != 0) return false;
  QProcess probe;
  probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
  return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// Runs the disabled test `test` of this binary on a fresh tmpfs of `kib` KiB
// and expects it to pass.
inline void expectPasses(const QString& test, int kib) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString disk = dir.filePath(QStringLiteral("disk"));
  ASSERT_TRUE(QDir().mkpath(disk));
  const QString script = QStringLiteral(
      "mount -t tmpfs -o size=\"$3\"k,mode=0700 halvix-disk \"$1\" || exit 90\n"
      "exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=\"$4\"\n");
  QProcess run;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(folderEnv), disk);
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
             QStringLiteral("-c"), script, QStringLiteral("sh"), disk, QCoreApplication::applicationFilePath(),
             QString::number(kib), test});
  ASSERT_TRUE(run.waitForFinished(120000)) << test.toStdString() << " did not end";
  const QString out = QString::fromUtf8(run.readAll());
  EXPECT_EQ(run.exitCode(), 0) << out.right(6000).toStdString();
  EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.right(6000).toStdString();
}

// Fills the disk of `folder` until it takes nothing more; the file it
// writes is `folder`/fill, which frees the disk when removed.
inline void fill(const QString& folder) {
  QFile f(QDir(folder).filePath(QStringLiteral("fill")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  for (qint64 block : {4096, 512, 1}) {
    const QByteArray bytes(block, 'f');
    while (f.write(bytes) == bytes.size()) {
    }
  }
}

}  // namespace PrivateDisk
