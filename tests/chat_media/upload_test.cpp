// Uploading an attachment: the form the backend receives, the size limit,
// the token and its one refresh, the answers it reads, the address it
// hands back, cancelling at each stage, progress, redirects and what never
// leaves the computer.

#include "chat_media_support.h"

#include "features/messages/data/attachment_upload_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>

#include <vector>

using ChatMediaTest::Background;

namespace {

struct FormPart {
  QByteArray disposition;
  QByteArray contentType;
  QByteArray body;
};

// Splits a recorded multipart body into its parts, in the order sent. It returns an empty list
// when the request is no multipart form, and stops at the first part without a following marker,
// so a cut-off body yields fewer parts and fails the callers' size checks.
QList<FormPart> formParts(const RecordedRequest& request) {
  const QByteArray type = request.header("Content-Type");
  const qsizetype at = type.indexOf("boundary=");
  if (!type.startsWith("multipart/form-data") || at < 0) return {};
  // The 9 is the length of "boundary=". The value may come quoted, and the quotes are not part of
  // the marker used in the body.
  QByteArray boundary = type.mid(at + 9);
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
  QList<FormPart> parts;
  const QByteArray marker = "--" + boundary;
  qsizetype pos = request.body.indexOf(marker);
  while (pos >= 0) {
    const qsizetype start = pos + marker.size();
    // A marker followed by "--" closes the form. For boundary X the body reads "--X", part, "--X",
    // part, "--X--".
    if (request.body.mid(start, 2) == "--") break;
    const qsizetype next = request.body.indexOf("\r\n" + marker, start);
    if (next < 0) break;
    // The 2 skips the line break after the marker, and next stops before the line break that
    // belongs to the following marker, so the body comes out byte for byte. A body of 10 bytes
    // stays 10 bytes.
    const QByteArray part = request.body.mid(start + 2, next - start - 2);
    const qsizetype split = part.indexOf("\r\n\r\n");
    FormPart out;
    for (const QByteArray& line : part.left(split).split('\n')) {
      const QByteArray l = line.trimmed();
      // Header names are matched without regard to case, but the value is cut from the untouched
      // line so that file names keep their capitals. The cuts, 20 here and 13 below, are the
      // lengths of the two names with their colons.
      if (l.toLower().startsWith("content-disposition:")) out.disposition = l.mid(20).trimmed();
      if (l.toLower().startsWith("content-type:")) out.contentType = l.mid(13).trimmed();
    }
    out.body = part.mid(split + 4);
    parts.append(out);
    // next points at the line break before the marker, so adding 2 lands on the marker itself,
    // where the loop expects to be.
    pos = next + 2;
  }
  return parts;
}

// What one upload came to. A run fills the attachment, the error text or the cancelled flag, so a
// test can tell a cancel from a failure.
struct UploadOutcome {
  std::optional<ChatAttachment> attachment;
  QString error;
  bool cancelled = false;
};

}  // namespace

// Gives each test a small picked file, a ready request for it and a way to run the upload to its
// end. Tests change single fields of the request, such as bytes, groupId or cancelToken, and read
// the result from both the outcome and the backend's log.
class UploadWorld : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    picked = dir.filePath("Holiday photo.jpg");
    QFile f(picked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These 10 bytes are what the form test later expects as the file part's body and as
    // sizeBytes.
    f.write("jpeg-bytes");
  }

  // Only the path is given, not the bytes, so an unchanged request makes the service read the file
  // itself. Tests that need a certain size set bytes on top.
  AttachmentUpload request() const {
    AttachmentUpload up;
    up.localPath = picked;
    up.fileName = "Holiday photo.jpg";
    up.kind = ChatAttachmentKind::image;
    up.mimeType = "image/jpeg";
    up.peerUserId = "peer-7";
    up.width = 40;
    up.height = 30;
    up.thumbnailDataUri = "data:image/jpeg;base64,AAAA";
    return up;
  }

  // Starts the upload, lets whileRunning act in the middle of it, then drives the clock until the
  // task ends. Thrown errors are turned into an outcome instead of reaching the test, which lets
  // table cases compare texts directly.
  UploadOutcome run(AttachmentUpload up, const std::function<void()>& whileRunning = {}) {
    Background<ChatAttachment> task(AttachmentUploadService::upload(std::move(up)));
    if (whileRunning) whileRunning();
    EXPECT_TRUE(driveUntil(clock, [&] { return task.done(); }));
    UploadOutcome out;
    out.attachment = task.value();
    if (task.error()) {
      try {
        std::rethrow_exception(task.error());
      } catch (const AttachmentUploadCancelled&) {
        out.cancelled = true;
      } catch (const AttachmentUploadException& e) {
        out.error = e.message();
      } catch (const std::exception& e) {
        // The prefix keeps a stray exception from matching any expected text, so it shows up in
        // the failed comparison.
        out.error = QStringLiteral("unexpected: ") + QString::fromUtf8(e.what());
      }
    }
    return out;
  }

  QString picked;
  const QString dmPath = "/DirectMessage/attachment";
};

TEST_F(UploadWorld, FormFieldsAndPartsDirectAndGroup) {
  signIn();
  struct Case {
    const char* name;
    std::optional<QString> groupId;
    QString path;
    QStringList fields;
  };
  const Case cases[] = {
      {"direct", std::nullopt, "/DirectMessage/attachment", {"userId=peer-7", "fileName=Holiday photo.jpg", "kind=image"}},
      {"group with a slash in its id", QString("team/blue"), "/GroupChat/team%2Fblue/attachment", {}},
  };
  for (const auto& c : cases) {
    // With the log emptied for each case, sent[0] is this case's request and not one from the case
    // before.
    backend.clearLog();
    backend.on("POST", c.path, FakeReply::json(QJsonObject{{"url", "https://cdn.example/f/1.jpg"}}));
    AttachmentUpload up = request();
    up.groupId = c.groupId;
    const UploadOutcome out = run(up);
    ASSERT_TRUE(out.attachment) << c.name << ": " << out.error.toStdString();
    const auto sent = backend.requestsTo(c.path);
    ASSERT_EQ(sent.size(), 1) << c.name;
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1") << c.name;
    const QList<FormPart> parts = formParts(sent[0]);
    // One part more than the plain fields, for the file: the direct case has 3 + 1 = 4 parts,
    // while the group case has the file alone, since its id travels in the path.
    ASSERT_EQ(parts.size(), c.fields.size() + 1) << c.name;
    QStringList fields;
    // The bound leaves out the last part, which is the file and is checked on its own below.
    for (int i = 0; i + 1 < parts.size(); ++i) {
      // For form-data; name="userId" the first section leaves userId" and the second cuts at the
      // closing quote, giving userId.
      QString name = QString::fromUtf8(parts[i].disposition).section("name=\"", 1).section('"', 0, 0);
      fields << name + "=" + QString::fromUtf8(parts[i].body);
    }
    EXPECT_EQ(fields, c.fields) << c.name;
    const FormPart& file = parts.last();
    EXPECT_EQ(file.disposition, "form-data; name=\"file\"; filename=\"Holiday photo.jpg\"") << c.name;
    EXPECT_EQ(file.contentType, "image/jpeg") << c.name;
    EXPECT_EQ(file.body, "jpeg-bytes") << c.name;

    const ChatAttachment& a = *out.attachment;
    EXPECT_EQ(a.url, "https://cdn.example/f/1.jpg");
    EXPECT_EQ(a.sizeBytes, 10);
    // The result keeps the local path for use on this computer, which is why the wire forms below
    // need their own check.
    EXPECT_EQ(a.localPath, picked);
    EXPECT_EQ(a.width, 40);
    // What is sent on is the wire form: the picked file's path stays here.
    EXPECT_FALSE(a.toWireJson().contains("localPath"));
    EXPECT_FALSE(a.toWireMap().contains("localPath"));
    EXPECT_FALSE(sent[0].body.contains(picked.toUtf8()));
    EXPECT_FALSE(sent[0].body.contains("localPath"));
  }
}

TEST_F(UploadWorld, TheTenMegabyteLimit) {
  signIn();
  backend.on("POST", dmPath, FakeReply::json(QJsonObject{{"url", "https://cdn.example/big"}}));
  struct Case {
    qint64 size;
    bool sent;
  };
  // The two sizes sit on either side of the edge: exactly maxBytes is still accepted, and one byte
  // more is refused.
  for (const Case c : {Case{AttachmentUploadService::maxBytes, true}, Case{AttachmentUploadService::maxBytes + 1, false}}) {
    backend.clearLog();
    AttachmentUpload up = request();
    // localPath still names the 10-byte file, so the body size checked below also shows that given
    // bytes win over the file.
    up.bytes = QByteArray(c.size, 'z');
    const UploadOutcome out = run(up);
    EXPECT_EQ(bool(out.attachment), c.sent) << c.size;
    // A file over the limit must be turned down before any request is made, not by the server's
    // answer.
    EXPECT_EQ(backend.requestsTo(dmPath).size(), c.sent ? 1 : 0) << c.size;
    if (c.sent) {
      EXPECT_EQ(formParts(backend.requestsTo(dmPath)[0]).last().body.size(), c.size);
    } else {
      EXPECT_EQ(out.error, "File too large — max 10 MB");
    }
  }
}

TEST_F(UploadWorld, NoTokenSendsNoAuthorization) {
  // There is no signIn() in this test, so the service has no token; the upload still goes out and
  // succeeds.
  backend.on("POST", dmPath, FakeReply::json(QJsonObject{{"url", "https://cdn.example/a"}}));
  ASSERT_TRUE(run(request()).attachment);
  ASSERT_EQ(backend.requestsTo(dmPath).size(), 1);
  EXPECT_FALSE(backend.requestsTo(dmPath)[0].hasHeader("Authorization"));
}

// After a 401 the service asks for a new token once and sends the form once more. That holds even
// when the refresh is refused, and a second 401 ends the upload with an error instead of starting
// another round.
TEST_F(UploadWorld, UnauthorizedRefreshesAndRetriesOnce) {
  struct Case {
    const char* name;
    FakeReply refresh;
    FakeReply second;
    QString error;  // empty: success
  };
  const FakeReply ok = FakeReply::json(QJsonObject{{"url", "https://cdn.example/a"}});
  const FakeReply denied = FakeReply::raw(401, "{}", "application/json");
  const std::vector<Case> cases = {
      {"refreshed", refreshAnswer("access-2"), ok, ""},
      {"refresh refused, still retried", refusal(), ok, ""},
      {"refused twice", refreshAnswer("access-2"), denied, "Upload failed — please try again"},
  };
  for (const auto& c : cases) {
    // Signing in again for each case keeps the refresh result of the case before from deciding
    // this one.
    signIn();
    backend.clearLog();
    backend.on("POST", "/token/refresh", c.refresh);
    // Queued answers are used up in order: the first post gets the 401, the repeat gets the case's
    // own answer.
    backend.enqueue("POST", dmPath, denied);
    backend.enqueue("POST", dmPath, c.second);
    const UploadOutcome out = run(request());
    EXPECT_EQ(out.error, c.error) << c.name;
    EXPECT_EQ(bool(out.attachment), c.error.isEmpty()) << c.name;
    // Two posts and one refresh in all three cases; a third post or a second refresh would mean
    // the retry can loop.
    EXPECT_EQ(backend.requestsTo(dmPath).size(), 2) << c.name;
    EXPECT_EQ(backend.requestsTo("/token/refresh").size(), 1) << c.name;
  }
}

// Covers the shapes of answer the service reads an address from, and the text it picks when there
// is none. Blank values count as missing, so an empty url falls through to Link, and a blank
// message falls through to the title, which is trimmed.
TEST_F(UploadWorld, AnswersAndTheirTexts) {
  signIn();
  struct Case {
    const char* name;
    FakeReply reply;
    QString url;    // expected address, or
    QString error;  // the text shown
  };
  // A relative address is completed with the backend's own base, so the expected value has to be
  // built at run time.
  const QString api = backend.baseUrl().toString();
  // An HTML error page is not shown to the user and gives the status instead, as in "Upload failed
  // (502)", while a plain text error is shown trimmed. A 413 gets the same text as the local size
  // check, whatever its body says.
  const std::vector<Case> cases = {
      {"a JSON string", FakeReply::json(QByteArray("\"https://cdn.example/s\"")), "https://cdn.example/s", ""},
      {"a bare https address", FakeReply::raw(200, "  https://cdn.example/bare \n", "text/plain"),
       "https://cdn.example/bare", ""},
      {"Data object with a relative pictureUrl", FakeReply::json(QJsonObject{{"Data", QJsonObject{{"pictureUrl", "/files/p.png?v=2"}}}}),
       api + "/files/p.png?v=2", ""},
      {"data object with only a blank Url", FakeReply::json(QJsonObject{{"data", QJsonObject{{"Url", "  "}}}}), "",
       "Upload succeeded but the server returned no file URL"},
      {"link after blank keys", FakeReply::json(QJsonObject{{"url", ""}, {"Link", "https://cdn.example/l"}}),
       "https://cdn.example/l", ""},
      {"a number", FakeReply::json(QByteArray("42")), "", "Upload succeeded but the server returned no file URL"},
      {"413", FakeReply::raw(413, "too big"), "", "File too large — max 10 MB"},
      {"an HTML error page", FakeReply::raw(502, "<html>bad gateway</html>", "text/html"), "", "Upload failed (502)"},
      {"blank message, a title", FakeReply::json(QJsonObject{{"message", " "}, {"title", "  Quota reached "}}, 400), "",
       "Quota reached"},
      {"plain text error", FakeReply::raw(500, " disk full ", "text/plain"), "", "disk full"},
      {"empty error body", FakeReply::raw(503), "", "Upload failed (503)"},
  };
  for (const auto& c : cases) {
    backend.enqueue("POST", dmPath, c.reply);
    const UploadOutcome out = run(request());
    EXPECT_EQ(out.error, c.error) << c.name;
    if (c.error.isEmpty()) {
      ASSERT_TRUE(out.attachment) << c.name;
      EXPECT_EQ(out.attachment->url, c.url) << c.name;
    }
  }
}

TEST(AttachmentUploadAddress, LoopbackHostTakesTheEndpointsAuthority) {
  struct Case {
    const char* endpoint;
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"https://api.example", "http://localhost:5000/f/a.jpg?x=1#t", "https://api.example/f/a.jpg?x=1#t"},
      {"https://api.example:8443", "http://127.0.0.1:5000/f/a.jpg", "https://api.example:8443/f/a.jpg"},
      {"https://api.example:8443", "https://cdn.example/f/a.jpg", "https://cdn.example/f/a.jpg"},
      {"https://api.example:8443", "http://cdn.example:9000/f/a.jpg", "https://cdn.example:9000/f/a.jpg"},
      {"https://api.example", "/uploads/a.jpg?v=3", "https://api.example/uploads/a.jpg?v=3"},
      {"https://api.example", "  ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AttachmentUploadService::normalizeMediaUrl(c.url, QUrl(c.endpoint)), c.expected) << c.url;
}

TEST_F(UploadWorld, CancelBeforeDuringAndWhileTheAnswerIsHeld) {
  signIn();
  // Before the request: nothing is sent.
  auto early = std::make_shared<AttachmentUploadCancelToken>();
  // Cancelling twice must be harmless; the upload below still ends as one plain cancel.
  early->cancel();
  early->cancel();
  AttachmentUpload up = request();
  up.cancelToken = early;
  EXPECT_TRUE(run(up).cancelled);
  EXPECT_TRUE(backend.requests().isEmpty());

  // From the first progress report.
  backend.on("POST", dmPath, FakeReply::json(QJsonObject{{"url", "https://cdn.example/a"}}));
  auto onFirst = std::make_shared<AttachmentUploadCancelToken>();
  up = request();
  up.bytes = QByteArray(4 * 1024 * 1024, 'p');
  up.cancelToken = onFirst;
  // The token is cancelled from inside the upload's own progress call, so the service has to cope
  // with a cancel arriving while it is reporting. The lambda holds the shared token itself and
  // doesn't depend on the local variable.
  up.onProgress = [onFirst](double) { onFirst->cancel(); };
  EXPECT_TRUE(run(up).cancelled);

  // While the answer is held back.
  backend.on("POST", dmPath, FakeReply::never());
  auto held = std::make_shared<AttachmentUploadCancelToken>();
  up = request();
  up.cancelToken = held;
  const UploadOutcome out = run(up, [&] {
    // The log is not cleared between the stages, so this waits for one request more than it holds
    // at this moment. Cancelling only then puts the cancel after the form has arrived, with an
    // answer that will never come.
    ASSERT_TRUE(backend.waitForRequest(dmPath, Millis(5000), int(backend.requestsTo(dmPath).size()) + 1));
    held->cancel();
  });
  EXPECT_TRUE(out.cancelled);
}

TEST_F(UploadWorld, ProgressRisesToOneAndARedirectIsNotFollowed) {
  signIn();
  backend.on("POST", dmPath, FakeReply::json(QJsonObject{{"url", "https://cdn.example/a"}}));
  std::vector<double> seen;
  AttachmentUpload up = request();
  up.bytes = QByteArray(2 * 1024 * 1024, 'p');
  up.onProgress = [&seen](double f) { seen.push_back(f); };
  ASSERT_TRUE(run(up).attachment);
  ASSERT_FALSE(seen.empty());
  // Equal neighbours are allowed, since the closing report can repeat 1.0.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.front(), 0.0);
  EXPECT_EQ(seen.back(), 1.0);

  // A second backend stands in for the redirect's target, so its empty log proves that neither the
  // file nor the bearer token was passed on to another address.
  FakeBackend elsewhere;
  elsewhere.on("POST", "/upload", FakeReply::json(QJsonObject{{"url", "https://cdn.example/b"}}));
  backend.on("POST", dmPath, FakeReply::raw(307).withHeader("Location", elsewhere.url("/upload").toEncoded()));
  EXPECT_EQ(run(request()).error, "Upload failed (307)");
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// Fractions are reported only while the total is above zero, and finished() adds a last 1.0 only
// if something was reported before. So 100 of 400 gives 0.25, 500 of 400 is held at 1.0, and
// totals of -1 or 0 give nothing, not even the closing 1.0.
TEST(AttachmentUploadProgressReports, OnlyWithAKnownTotalAndOnceMoreAtTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::pair<qint64, qint64>> sent;  // bytes, total as the request reports them
    std::vector<double> heard;
  };
  const Case cases[] = {
      {"a known total", {{0, 400}, {100, 400}, {400, 400}}, {0.0, 0.25, 1.0, 1.0}},
      {"more than the total is clamped", {{500, 400}}, {1.0, 1.0}},
      {"no total at all", {{100, -1}, {200, 0}}, {}},
      {"nothing reported", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<double> heard;
    AttachmentUploadProgress progress([&heard](double f) { heard.push_back(f); });
    for (const auto& [bytes, total] : c.sent) progress.sent(bytes, total);
    progress.finished();
    // The doubles are compared exactly, which works because 0, 0.25 and 1 have exact binary forms.
    EXPECT_EQ(heard, c.heard) << c.name;
  }
  AttachmentUploadProgress silent({});
  silent.sent(1, 2);
  silent.finished();  // no listener: nothing to call
}
