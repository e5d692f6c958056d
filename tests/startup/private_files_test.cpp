// What the client keeps under the profile is the user's alone: what an
// earlier version left readable is tightened at start, and after a session
// with preferences, offline copies, messages, media, pictures, a call and
// the diagnostic log every file is 0600 and every folder 0700. A link out
// of the profile is neither followed nor changed.

#include "support/test_world.h"

#include "core/observability/native_crash_reports.h"
#include "core/runtime/private_files.h"
#include "features/calls/services/call_history_store.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/shared/services/api/api_offline_copies.h"
#include "core/shared/services/network_image.h"
#include "shell/startup/app_startup.h"
#include "features/messages/data/attachment_download_manager.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <sys/stat.h>

namespace {

// Uses lstat, so a link gives its own mode and not its target's. A path that cannot be read gives
// 07777, which fails the checks here instead of passing unnoticed.
mode_t modeOf(const QString& path) {
  struct stat info {};
  return lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

// The chmod after the write sets the exact mode, whatever the umask. The folders made on the way
// do follow the umask, so under 022 they come out as 0755.
void writeAs(const QString& path, const QByteArray& bytes, mode_t mode) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A real image, because the picture loader has to decode the reply; the media download further
// down gets by with plain text.
QByteArray pngBytes() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Every entry under `root` that others could reach, with its mode.
QStringList openToOthers(const QString& root) {
  QStringList out;
  // The iterator yields what lies under the root but not the root itself, so that is checked on
  // its own. Modes are printed in octal, so 0755 reads as 755.
  if (modeOf(root) != 0700) out << QStringLiteral("%1 %2").arg(root).arg(modeOf(root), 0, 8);
  // Hidden brings in dot files, and System brings in sockets and broken links, which would
  // otherwise go unlisted.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    // On Linux a link's own mode reads 0777, which would be reported although it opens nothing.
    // Linked folders are not entered either, since FollowSymlinks is not set.
    if (info.isSymLink()) continue;
    const mode_t mode = modeOf(path);
    // A folder must be exactly 0700, but a file may have any owner bits as long as group and
    // others have none: 0400 passes, while 0644 leaves 0044 and is listed.
    if (info.isDir() ? mode != 0700 : (mode & 0077) != 0) out << QStringLiteral("%1 %2").arg(path).arg(mode, 0, 8);
  }
  return out;
}

}  // namespace

// Under this mask a file created with default permissions ends up 0644, so a writer that relies on
// the defaults is caught. The call to umask returns the mask it replaces, which lets one
// initialiser set the new mask and keep the old one.
class PrivateProfile : public TestWorld {
protected:
  void TearDown() override { umask(m_mask); }
  // The mask of an earlier version, which left files 0644 in 0755 folders.
  mode_t m_mask = umask(022);
};

TEST_F(PrivateProfile, EveryFileOfASessionIsTheUsersAlone) {
  const QString data = AppPaths::dataRoot();
  const QString cache = AppPaths::cacheDir();
  const QString outside = dir.filePath("outside.txt");
  writeAs(QDir(data).filePath("databases/old.db"), "old", 0644);
  writeAs(QDir(data).filePath("documents/chat_media/old.jpg"), "old", 0644);
  writeAs(QDir(cache).filePath("network_images/old"), "old", 0644);
  // Already stricter than 0600: setting one fixed mode on everything would widen it, so tightening
  // may take bits away but not add them.
  writeAs(QDir(data).filePath("kept_strict"), "old", 0400);
  writeAs(outside, "mine", 0644);
  // chmod follows links, so a change made through this path would land on the file outside the
  // profile.
  ASSERT_TRUE(QFile::link(outside, QDir(data).filePath("documents/link")));

  // The start, then a session on the profile's own preferences.
  secureProfileFolders();
  // Polled, as the tightening need not be finished when the call above returns; on a timeout the
  // message lists the paths still open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return openToOthers(data).isEmpty() && openToOthers(cache).isEmpty(); }, 5000))
      << openToOthers(data).join('\n').toStdString() << openToOthers(cache).join('\n').toStdString();
  EXPECT_EQ(modeOf(QDir(data).filePath("kept_strict")), 0400u) << "nothing is loosened";
  EXPECT_EQ(modeOf(outside), 0644u) << "a link out of the profile was followed";
  Preferences::setInstance(std::make_unique<Preferences>(QDir(data).filePath("preferences.db")));
  signIn("u1");

  Preferences::instance().setString("theme", "dark");
  ApiResponse copy;
  copy.success = true;
  copy.data = QJsonObject{{"email", "ann@example.com"}, {"phoneNumber", "+4915100000000"}};
  ApiOfflineCopies::write(ApiOfflineCopies::keyFor("u1", QUrl("https://api.example/User/get")), copy);
  ASSERT_TRUE(runTask(ChatLocalDb::saveMessage(
      "u1", QVariantMap{{"id", "m-1"}, {"from", "u2"}, {"to", "u1"}, {"body", "hello"}, {"timestamp", 1}})));
  backend.on("GET", "/media/a.jpg", FakeReply::raw(200, "picture", "image/jpeg"));
  bool downloaded = false;
  // The coroutine reaches its locals through the lambda's captures, so the closure must live as
  // long as the task; giving it a name keeps it in scope.
  auto download = [&]() -> QCoro::Task<> {
    const auto path = co_await AttachmentDownloadManager::instance().download(backend.url("/media/a.jpg").toString());
    downloaded = path.has_value();
  };
  ASSERT_TRUE(runTask(download(), Millis(10000)));
  EXPECT_TRUE(downloaded);
  backend.on("GET", "/avatar.png", FakeReply::raw(200, pngBytes(), "image/png"));
  EXPECT_FALSE(runTask(NetworkImage::load(backend.url("/avatar.png").toString()), Millis(10000)).value_or(QImage()).isNull());
  ASSERT_TRUE(runTask(CallHistoryStore::instance().recordMissed("c-1", false, "u2", "Bo")));
  ASSERT_TRUE(runTask(DiagnosticLogService::instance().init()));
  DiagnosticLogService::instance().captureError("a failure", "stack");
  // Makes sure the log is on disk, so that the mode checks below really cover it.
  ASSERT_TRUE(QFileInfo::exists(QDir(AppPaths::supportDir()).filePath("diagnostics/offline_logs.jsonl")));
  NativeCrashReports::installHandler(NativeCrashReports::folder(), "test");

  EXPECT_TRUE(openToOthers(data).isEmpty()) << openToOthers(data).join('\n').toStdString();
  EXPECT_TRUE(openToOthers(cache).isEmpty()) << openToOthers(cache).join('\n').toStdString();
  // The mode checks would also pass if nothing had been written, so this list proves that the
  // databases are there. Names match as substrings, which lets a folder stand for the files in it.
  QStringList written;
  QDirIterator it(data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) written << QDir(data).relativeFilePath(it.next());
  for (const char* expected : {"preferences.db", "offline_copies.db", "documents/chat_media"})
    EXPECT_TRUE(written.filter(QString::fromLatin1(expected)).size() > 0) << expected << ": " << written.join(", ").toStdString();
}
