// The integrity check and the verified download on the TLS fake backend:
// every way a download goes wrong leaves neither the target nor its .part,
// and only a whole file with the pinned digest is kept.

#include "support/test_world.h"

#include "core/local_ai/download_integrity.h"
#include "core/local_ai/verified_download.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

// `toHex` gives lower-case digits, the form in which the download reports its digest.
QString digestOf(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Bytes that differ from one piece to the next, so a lost or doubled piece shows.
QByteArray generated(qsizetype size) { return FakeBackend::generatedBytes(0, size); }

// The last piece holds the remainder: 300 KiB in pieces of 64 KiB gives four full ones and one of
// 44 KiB. An empty body gives no pieces, and `piece` must be above zero or the loop would not end.
QList<FakePiece> piecesOf(const QByteArray& body, qsizetype piece) {
  QList<FakePiece> out;
  for (qsizetype at = 0; at < body.size(); at += piece) out.append(FakePiece{Millis(0), body.mid(at, piece)});
  return out;
}

// A failed run has no result and a text in `error`; a finished one has a result and leaves `error`
// empty.
struct Outcome {
  std::optional<VerifiedDownloadResult> result;
  QString error;
};

}  // namespace

class DownloadTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    ASSERT_TRUE(folder.isValid());
    // This is a path and not yet a file, so a test that wants an earlier target has to write it
    // first.
    target = folder.filePath("model.bin");
  }

  // Turns both exception types into text, so a test can compare messages without its own try
  // block. A run that outlasts `timeout` gives an empty result and gets a text of its own, which
  // keeps a hang apart from a reported failure. Any other exception passes through and fails the
  // test.
  Outcome fetch(VerifiedDownloadRequest request, Millis timeout = Millis(20000)) {
    Outcome out;
    try {
      const auto result = runTask(VerifiedDownload::fetch(std::move(request)), timeout);
      if (!result) out.error = QStringLiteral("did not finish");
      out.result = result;
    } catch (const DownloadIntegrityException& e) {
      out.error = e.message();
    } catch (const VerifiedDownloadError& e) {
      out.error = e.message();
    }
    return out;
  }

  VerifiedDownloadRequest request(const QString& path, qint64 minBytes, std::optional<QString> sha = std::nullopt) {
    VerifiedDownloadRequest r;
    r.url = backend.url(path).toString();
    r.targetPath = target;
    r.minBytes = minBytes;
    r.sha256 = sha;
    return r;
  }

  // Hidden files are listed too, so a leftover whose name starts with a dot would not go
  // unnoticed.
  QStringList filesLeft() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir folder;
  QString target;
};

TEST(DownloadIntegrityTest, OnlyAddressesThatParseWithTheHttpsSchemeCount) {
  struct Case {
    const char* url;
    bool https;
  };
  // The scheme is compared without regard to case. The last address starts with https but has a
  // space in its host and a broken percent escape, so looking at the prefix alone would wrongly
  // accept it.
  for (const Case& c : {Case{"https://example.org/a.bin", true}, Case{"HTTPS://EXAMPLE.ORG/a", true},
                        Case{"http://example.org/a.bin", false}, Case{"ftp://example.org/a", false},
                        Case{"example.org/a.bin", false}, Case{"", false}, Case{"https://exa mple.org/%zz", false}}) {
    EXPECT_EQ(DownloadIntegrity::isHttps(QString::fromLatin1(c.url)), c.https) << c.url;
  }
}

TEST(DownloadIntegrityTest, TheCheckNamesTheAddressThenTheMissingFileThenTheShortFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("f.bin");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(10, 'x'));
  // Closing flushes the buffered bytes; before that the check could find a file shorter than 10
  // bytes.
  out.close();
  struct Case {
    QString path;
    qint64 min;
    QString url;
    std::optional<QString> message;
  };
  const QString ok = QStringLiteral("https://example.org/f.bin");
  // The bound is inclusive: 10 bytes pass a least size of 10 and fail one of 11. The last row has
  // two faults, a missing file and an http address, and its message names the address, which shows
  // that the address is checked first.
  for (const Case& c : {Case{file, 10, ok, std::nullopt},
                        Case{file, 11, ok, QStringLiteral("downloaded file is too small (10 B < 11 B) — truncated or an error page")},
                        Case{dir.filePath("none"), 1, ok, QStringLiteral("download produced no file on disk")},
                        Case{dir.filePath("none"), 1, QStringLiteral("http://example.org/f.bin"),
                             QStringLiteral("refusing a non-HTTPS download source: http://example.org/f.bin")}}) {
    std::optional<QString> got;
    try {
      // In the failing rows the exception leaves `runTask` before the assertion is evaluated and
      // goes straight to the catch below.
      ASSERT_TRUE(runTask(DownloadIntegrity::verify(c.path, c.min, c.url)));
    } catch (const DownloadIntegrityException& e) {
      got = e.message();
      EXPECT_EQ(e.toString(), "DownloadIntegrityException: " + e.message());
    }
    EXPECT_EQ(got, c.message);
    // Reads as "if this row used the real file, it still exists"; the rows with a missing path
    // pass without a look at the disk.
    EXPECT_TRUE(c.path != file || QFile::exists(file)) << "the check leaves the file in place";
  }
}

// One way for a download to fail. `reply` receives the body so that the row can cut or send it,
// and `errorStart` is just the beginning of the message, because the rest can hold a port number
// or a network error text.
struct FailCase {
  const char* name;
  std::function<FakeReply(const QByteArray& body)> reply;
  qint64 minBytes;
  bool wrongDigest;
  const char* errorStart;
};

class DownloadFailureTable : public DownloadTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(DownloadFailureTable, LeavesNoTargetAndNoPart) {
  const FailCase& c = GetParam();
  // 300 KiB is 307200 bytes, the number that the message of the `underTheLeast` row expects.
  const QByteArray body = generated(300 * 1024);
  // The target of an earlier run stays as it was.
  QFile earlier(target);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier");
  earlier.close();
  backend.on("GET", "/files/model.bin", c.reply(body));
  // The other rows carry the right digest, so a mismatch can be the cause in the `wrongDigest` row
  // alone.
  const QString sha = c.wrongDigest ? digestOf("something else") : digestOf(body);
  const Outcome out = fetch(request("/files/model.bin", c.minBytes, sha));
  EXPECT_FALSE(out.result.has_value());
  EXPECT_TRUE(out.error.startsWith(QString::fromUtf8(c.errorStart))) << out.error.toStdString();
  // The earlier file is the single entry left, so the new bytes went to another name and that file
  // was cleaned up.
  EXPECT_EQ(filesLeft(), QStringList{"model.bin"});
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "earlier");
  // The target must be released after a failure as well, or it would still count as being fetched.
  EXPECT_FALSE(VerifiedDownload::isRunning(target));
}

// Each row breaks one thing. `chunkedCutShort` ends a stream without a clean close, and
// `lengthCutShort` announces 307200 bytes but stops at 153600. `underTheLeast` sends a whole body
// with the right digest, so its size is the sole reason to refuse it. The last lambda names the
// tests after the rows, so row names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailureTable,
    ::testing::Values(
        FailCase{"notFound", [](const QByteArray&) { return FakeReply::raw(404, "gone"); }, 1, false,
                 "Download failed: HTTP 404 from https://127.0.0.1:"},
        FailCase{"chunkedCutShort",
                 [](const QByteArray& body) {
                   return FakeReply::stream(200, "application/octet-stream", piecesOf(body, 64 * 1024), FakeStreamEnd::cut);
                 },
                 1, false, "The download broke off: "},
        FailCase{"lengthCutShort",
                 [](const QByteArray& body) {
                   return FakeReply::generatedBody(FakeGenerated{body.size(), true, body.size() / 2});
                 },
                 1, false, ""},
        FailCase{"underTheLeast", [](const QByteArray& body) { return FakeReply::raw(200, body); }, 1024 * 1024, false,
                 "downloaded file is too small (307200 B < 1048576 B)"},
        FailCase{"wrongDigest", [](const QByteArray& body) { return FakeReply::raw(200, body); }, 1, true,
                 "The downloaded file does not match its published SHA-256 digest"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, AnHttpAddressIsRefusedBeforeAnyRequest) {
  // A good answer is registered, so a refusal cannot come from the backend.
  backend.on("GET", "/files/model.bin", FakeReply::raw(200, generated(1024)));
  VerifiedDownloadRequest r = request("/files/model.bin", 1);
  // Replaces the five letters of "https" by "http" and leaves the host and port as they were.
  r.url.replace(0, 5, QStringLiteral("http"));
  const Outcome out = fetch(r);
  EXPECT_TRUE(out.error.startsWith("refusing a non-HTTPS download source: http://127.0.0.1:")) << out.error.toStdString();
  VerifiedDownloadRequest withUser = request("/files/model.bin", 1);
  // The scheme stays https here, so it is the user name and password in the address that get it
  // refused.
  withUser.url.replace(QStringLiteral("https://"), QStringLiteral("https://me:secret@"));
  EXPECT_FALSE(fetch(withUser).error.isEmpty());
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(DownloadTest, AWholeFileIsKeptWithItsDigestAndProgressFollowsContentLengthOnly) {
  // 524305 bytes: the odd 17 make the last read a partial one, so a lost tail would show.
  const QByteArray body = generated(512 * 1024 + 17);
  struct Case {
    bool withLength;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.withLength);
    // Removes the file of the first turn, so the second one cannot pass on old bytes.
    QFile::remove(target);
    // Made as it is sent, with its length or ended by the connection's close.
    const FakeReply reply = FakeReply::generatedBody(FakeGenerated{body.size(), c.withLength, std::nullopt});
    backend.on("GET", "/files/model.bin", reply);
    QList<double> progress;
    // The least size equals the real size, which must pass, and the digest is given in upper case
    // although the result reports it in lower case.
    VerifiedDownloadRequest r = request("/files/model.bin", body.size(), digestOf(body).toUpper());
    r.onProgress = [&](double f) { progress << f; };
    const Outcome out = fetch(r);
    ASSERT_TRUE(out.result) << out.error.toStdString();
    EXPECT_EQ(out.result->sha256, digestOf(body));
    EXPECT_EQ(out.result->bytes, body.size());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), body);
    EXPECT_EQ(QFileInfo(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(filesLeft(), QStringList{"model.bin"});
    // Progress is a share of the announced length. Without that length there is no total to divide
    // by, so the callback must stay silent instead of guessing.
    if (c.withLength) {
      ASSERT_FALSE(progress.isEmpty());
      EXPECT_DOUBLE_EQ(progress.last(), 1.0);
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    } else {
      EXPECT_TRUE(progress.isEmpty());
    }
  }
}

TEST_F(DownloadTest, TwoRunsForOneTargetSendOneRequest) {
  const QByteArray body = generated(200 * 1024);
  backend.on("GET", "/files/model.bin", FakeReply::stream(200, "application/octet-stream", piecesOf(body, 16 * 1024)));
  auto first = start(VerifiedDownload::fetch(request("/files/model.bin", 1, digestOf(body))));
  // The target is already being fetched, so this call shares the outcome of the first run and
  // sends no request of its own.
  auto second = start(VerifiedDownload::fetch(request("/files/model.bin", 1, digestOf(body))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.done() && second.done(); }, 20000));
  EXPECT_EQ(first.value().sha256, second.value().sha256);
  EXPECT_EQ(backend.requestsTo("/files/model.bin").size(), 1);
}

TEST_F(DownloadTest, AnAnswerThatGoesSilentEndsAtTheIdleLimitOnTheAppClock) {
  const QByteArray body = generated(64 * 1024);
  backend.on("GET", "/files/model.bin",
             FakeReply::stream(200, "application/octet-stream", piecesOf(body, 16 * 1024), FakeStreamEnd::stall));
  VerifiedDownloadRequest r = request("/files/model.bin", 1);
  // The request is a parameter and not a capture: parameters are copied into the coroutine's
  // frame, while the temporary lambda and its captures are gone at the end of this statement, with
  // the download still running.
  auto run = start([](VerifiedDownloadRequest req) -> QCoro::Task<QString> {
    try {
      (void)co_await VerifiedDownload::fetch(std::move(req));
    } catch (const VerifiedDownloadError& e) {
      co_return e.message();
    }
    co_return QString();
  }(r));
  // 64 KiB in pieces of 16 KiB makes four. The clock waits until all of them are sent, so that the
  // silence has really begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(VerifiedDownload::partPathFor(target)) && backend.piecesSent() >= 4; }, 10000));
  // Moves 29 seconds in steps of one, handling events after each, so a limit that fires early is
  // caught at its second.
  for (int second = 1; second < 30; ++second) {
    clock.advance(Millis(1000));
    QCoreApplication::processEvents();
    ASSERT_FALSE(run.done()) << second << " s of silence";
  }
  // Each poll moves the clock by 250 ms, so about four polls take it from 29 to 30 seconds. The
  // 10000 ms are real time and merely bound a hang.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    clock.advance(Millis(250));
    return run.done();
  }, 10000));
  // The message names the limit in milliseconds. A fetch that ended without an error would give an
  // empty text and fail here.
  EXPECT_TRUE(run.value().contains("30000")) << run.value().toStdString();
  EXPECT_TRUE(filesLeft().isEmpty());
}
