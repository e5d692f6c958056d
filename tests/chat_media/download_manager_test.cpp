// Received media fetched into the app's media folder: shared requests,
// failures and cancels that leave nothing behind, copies removed behind the
// manager's back, addresses it must never fetch, the size cap and a stalled
// body, leftovers of an earlier run, and deletes that stay in the folder.

#include "chat_media_support.h"

#include "core/config/app_paths.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <vector>

using ChatMediaTest::Background;

namespace {

// The tests start downloads on the shared manager, step the fake clock until they finish, then
// compare three things: the returned path, the state kept per address, and the files in the media
// folder. The backend's request log shows whether the network was used at all. Background holds a
// download that must stay pending while the test acts, and downloaded() runs one to its end. These
// two helpers set up and read the files on disk.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  // A file that can't be opened reads as empty, so compare with non-empty content when existence
  // matters.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class DownloadManager : public ChatMediaWorld {
protected:
  // Caps a body at 4096 bytes for each test of this fixture, so replies meant to succeed must stay
  // below that.
  QJsonObject extraSettings() const override { return QJsonObject{{"chatMediaMaxBytes", "4096"}}; }
};

TEST_F(DownloadManager, TwoCallersShareOneRequestAndTheCopyIsKept) {
  // The delay keeps the first request open while the second caller arrives.
  backend.on("GET", "/media/a.jpg", FakeReply::raw(200, "picture", "image/jpeg").after(Millis(200)));
  const QString url = address("/media/a.jpg");
  Background<std::optional<QString>> first(manager().download(url));
  Background<std::optional<QString>> second(manager().download(url));
  ASSERT_TRUE(driveUntil(clock, [&] { return first.done() && second.done(); }));
  // Two layers of optional: the outer is empty if the task threw, the inner if the download gave
  // no file.
  ASSERT_TRUE(first.value() && *first.value());
  EXPECT_EQ(*first.value(), *second.value());
  EXPECT_EQ(backend.requestsTo("/media/a.jpg").size(), 1);
  EXPECT_EQ(contentOf(**first.value()), "picture");
  EXPECT_EQ(QFileInfo(**first.value()).fileName(), AttachmentDownloadManager::fileNameForUrl(url));
  EXPECT_EQ(manager().stateFor(url).value(),
            (AttachmentDownloadState{AttachmentDownloadPhase::done, 1.0, **first.value(), std::nullopt}));

  // Asked again: the copy on disk, no request.
  EXPECT_EQ(downloaded(url), *first.value());
  EXPECT_EQ(backend.requestsTo("/media/a.jpg").size(), 1);

  // Removed by other means (the cache cleared): fetched again, not a stale path.
  ASSERT_TRUE(QFile::remove(**first.value()));
  EXPECT_EQ(downloaded(url), *first.value());
  EXPECT_EQ(backend.requestsTo("/media/a.jpg").size(), 2);
  EXPECT_TRUE(QFileInfo(**first.value()).isFile());
}

TEST_F(DownloadManager, FailureAndCancelLeaveNoPartFile) {
  backend.on("GET", "/media/missing.pdf", FakeReply::raw(404, "gone"));
  const QString missing = address("/media/missing.pdf");
  EXPECT_EQ(downloaded(missing), std::nullopt);
  const AttachmentDownloadState failed = manager().stateFor(missing).value();
  EXPECT_EQ(failed.phase, AttachmentDownloadPhase::failed);
  EXPECT_TRUE(failed.error.value_or("").contains("Download failed (404)")) << failed.error.value_or("").toStdString();
  EXPECT_TRUE(partFiles().isEmpty());

  backend.on("GET", "/media/slow.mp4",
             FakeReply::raw(200, QByteArray(100, 'a')).thenChunk(QByteArray(100, 'b'), Millis(20000)));
  const QString slow = address("/media/slow.mp4");
  Background<std::optional<QString>> run(manager().download(slow));
  // Stops after the first 100 bytes, with the rest due 20 s later, so the cancel lands in the
  // middle of the body.
  ASSERT_TRUE(driveUntil(clock, [&] { return manager().stateFor(slow).value().progress > 0.0; }));
  // Shows that a part file existed, without which the empty check after the cancel would prove
  // nothing.
  EXPECT_EQ(partFiles().size(), 1);
  manager().cancel(slow);
  ASSERT_TRUE(driveUntil(clock, [&] { return run.done(); }));
  ASSERT_TRUE(run.value());
  EXPECT_EQ(*run.value(), std::nullopt);
  // A cancel puts the state back to its default, unlike the 404 above, which stays as failed with
  // its message.
  EXPECT_EQ(manager().stateFor(slow).value(), AttachmentDownloadState{});
  EXPECT_TRUE(partFiles().isEmpty());
}

TEST_F(DownloadManager, ProgressOnlyWithAStatedLength) {
  struct Case {
    const char* name;
    FakeReply reply;
    bool partialProgress;
  };
  const FakeReply pieces = FakeReply::raw(200, QByteArray(1000, 'x')).thenChunk(QByteArray(1000, 'y'), Millis(10000));
  const std::vector<Case> cases = {
      {"with a length", pieces, true},
      {"without a length", pieces.withoutContentLength(), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh address per row, so no state or copy carries over from the row before.
    const QString path = QStringLiteral("/media/p%1.bin").arg(++n);
    backend.on("GET", path, c.reply);
    const QString url = address(path);
    std::vector<double> seen;
    auto& state = manager().stateFor(url);
    // Connected before the download starts, so that early progress changes are recorded too.
    QObject::connect(&state, &ChangeNotifier::changed, &state, [&] { seen.push_back(state.value().progress); });
    ASSERT_TRUE(downloaded(url, std::nullopt, Millis(50))) << c.name;
    ASSERT_GE(seen.size(), 2u) << c.name;
    EXPECT_EQ(seen.back(), 1.0) << c.name;
    bool partial = false;
    // The last entry is the final 1.0 and is left out. Writing i + 1 < size avoids the unsigned
    // wrap that size - 1 would have on an empty list.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) partial = partial || (seen[i] > 0.0 && seen[i] < 1.0);
    EXPECT_EQ(partial, c.partialProgress) << c.name;
    EXPECT_EQ(contentOf(*state.value().localPath).size(), 2000) << c.name;
  }
}

TEST_F(DownloadManager, AddressesThatAreNeverFetched) {
  // The file really exists, so the file address below can't fail merely because nothing is there.
  const QString local = dir.filePath("secret.txt");
  writeFile(local, "secret");
  const QString cases[] = {
      QUrl::fromLocalFile(local).toString(),
      "qrc:/assets/logo.png",
      "data:image/png;base64,iVBORw0KGgo=",
      QStringLiteral("ftp://127.0.0.1:%1/x.bin").arg(backend.port()),
      "https:///no-host.jpg",
      "//127.0.0.1/x.jpg",
      "   ",
  };
  for (const QString& url : cases) {
    EXPECT_EQ(downloaded(url), std::nullopt) << url.toStdString();
    EXPECT_NE(manager().stateFor(url).value().phase, AttachmentDownloadPhase::done) << url.toStdString();
  }
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_FALSE(QDir(mediaDir()).exists() && !QDir(mediaDir()).isEmpty());
}

TEST_F(DownloadManager, OversizedAndStalledBodiesAreDropped) {
  struct Case {
    const char* name;
    FakeReply reply;
  };
  // With the cap at 4096, the first reply is over by its stated 5000 bytes. The second passes at
  // 3000 and goes over only when the next chunk makes 6000. The third totals 200 bytes, so only
  // its ten-minute gap can fail it.
  const std::vector<Case> cases = {
      {"stated past the cap", FakeReply::raw(200, QByteArray(5000, 'x'))},
      {"growing past the cap without a length",
       FakeReply::raw(200, QByteArray(3000, 'x')).thenChunk(QByteArray(3000, 'y'), Millis(10)).withoutContentLength()},
      {"stalled", FakeReply::raw(200, QByteArray(100, 'x')).thenChunk(QByteArray(100, 'y'), Millis(10 * 60 * 1000))},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString path = QStringLiteral("/media/big%1.bin").arg(++n);
    backend.on("GET", path, c.reply);
    const QString url = address(path);
    // Steps of a whole second, since the stalled row has to get through a long stretch of clock
    // time.
    EXPECT_EQ(downloaded(url, std::nullopt, Millis(1000)), std::nullopt) << c.name;
    EXPECT_EQ(manager().stateFor(url).value().phase, AttachmentDownloadPhase::failed) << c.name;
    EXPECT_TRUE(partFiles().isEmpty()) << c.name;
  }
}

TEST_F(DownloadManager, RedirectToAnInternalHostIsNotFollowed) {
  FakeBackend other;
  other.on("GET", "/x.jpg", FakeReply::raw(200, "internal"));
  backend.on("GET", "/media/r.jpg", FakeReply::raw(302).withHeader("Location", other.url("/x.jpg").toEncoded()));
  const QString url = address("/media/r.jpg");
  EXPECT_EQ(downloaded(url), std::nullopt);
  EXPECT_EQ(manager().stateFor(url).value().phase, AttachmentDownloadPhase::failed);
  EXPECT_EQ(backend.requestsTo("/media/r.jpg").size(), 1);
  // The failed state alone could also follow a request that was made and then rejected; the empty
  // log shows the second host was never contacted.
  EXPECT_TRUE(other.requests().isEmpty());
  EXPECT_TRUE(partFiles().isEmpty());
}

TEST_F(DownloadManager, LeftoversOfAnEarlierRunAreSwept) {
  // Both files must be in place before this test first calls manager(), because that call alone,
  // with no download, has to trigger the sweep.
  writeFile(QDir(mediaDir()).filePath("abc.jpg.part"), "half");
  writeFile(QDir(mediaDir()).filePath("abc.jpg"), "whole");
  (void)manager();
  EXPECT_TRUE(partFiles().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(QDir(mediaDir()).filePath("abc.jpg")));
}

TEST_F(DownloadManager, DeleteRemovesOnlyCopiesInsideTheMediaFolder) {
  // The "../x" row reaches this file because the media folder sits directly inside the documents
  // folder.
  const QString outside = QDir(AppPaths::documentsDir()).filePath("x");
  const QString picked = dir.filePath("My report.pdf");
  writeFile(outside, "mine");
  writeFile(picked, "mine");
  writeFile(picked + ".enc", "mine");
  // QFile::link does not create missing folders, so the media folder has to exist first.
  ASSERT_TRUE(QDir().mkpath(mediaDir()));
  const QString link = QDir(mediaDir()).filePath("link.pdf");
  ASSERT_TRUE(QFile::link(picked, link));
  const QString copy = QDir(mediaDir()).filePath("copy.pdf");
  writeFile(copy, "copy");
  writeFile(copy + ".enc", "copy");

  struct Case {
    QString path;
    QString survivor;
    bool removed;
  };
  // `path` is what gets passed in and `survivor` is the file checked afterwards. The link row
  // checks the link's target, which lies outside the folder. In the last row copy.pdf is already
  // gone, and its .enc companion must be gone as well.
  const Case cases[] = {
      {QDir(mediaDir()).filePath("../x"), outside, false},
      {link, picked, false},
      {picked, picked, false},
      {picked, picked + ".enc", false},
      {copy, copy, true},
      {copy, copy + ".enc", true},
  };
  for (const auto& c : cases) {
    const QString url = QStringLiteral("https://cdn.example/") + QFileInfo(c.survivor).fileName();
    manager().deleteLocalCopy(url, c.path);
    EXPECT_EQ(QFileInfo::exists(c.survivor), !c.removed) << c.path.toStdString();
    EXPECT_EQ(manager().stateFor(url).value(), AttachmentDownloadState{});
  }
  EXPECT_EQ(contentOf(picked), "mine");
}

TEST(DownloadFileNames, FromTheFileNameElseTheAddressPath) {
  const QString url = "https://cdn.example/files/Clip.MP4?sig=a.b";
  // Everything before the first dot is the hash: 20 bytes of SHA-1, written as 40 hex digits.
  const QString hash = AttachmentDownloadManager::fileNameForUrl(url).section(u'.', 0, 0);
  EXPECT_EQ(hash.size(), 40);
  EXPECT_EQ(hash, QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex()));
  struct Case {
    std::optional<QString> fileName;
    QString url;
    QString extension;  // empty: none
  };
  // The last extension counts, in lower case. A name without a dot falls back to the address path,
  // but a name whose ending is empty, too long or holds a hyphen gives no extension and no
  // fallback. Dots in a folder name or in the query don't count.
  const Case cases[] = {
      {"archive.tar.GZ", url, "gz"},
      {std::nullopt, url, "mp4"},
      {"no-dot", url, "mp4"},
      {"report.", url, ""},
      {"data.verylongext", url, ""},
      {"x.tar-gz", url, ""},
      {std::nullopt, "https://cdn.example/dir.v2/file", ""},
      {std::nullopt, "https://cdn.example/file?name=a.jpg", ""},
      {"ok.7z", "not a url", "7z"},
  };
  for (const auto& c : cases) {
    const QString name = AttachmentDownloadManager::fileNameForUrl(c.url, c.fileName);
    // The hash covers the whole address, query included, so the same path with another query gets
    // another file name.
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(c.url.toUtf8(), QCryptographicHash::Sha1).toHex()) +
        (c.extension.isEmpty() ? QString() : u'.' + c.extension);
    EXPECT_EQ(name, expected) << c.fileName.value_or("<none>").toStdString() << " " << c.url.toStdString();
  }
}
