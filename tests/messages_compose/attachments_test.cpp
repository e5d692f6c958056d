// Sending picked files into the open thread: the size limit on the real
// upload route, what reaches the hub, albums with their caption, a
// conversation switch mid-request, cancel, a hub lost after the upload with
// its retry, names of picked paths, and media rows read back after a crash.

#include "messages_compose/compose_world.h"

#include "features/messages/data/dm_unsent_rows.h"
#include "features/messages/data/media_send_request.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/services/attachment_picker.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include <stdexcept>

#include <qcoro/qcorotimer.h>

namespace {

// Runs the sender against a fake backend and a fake hub. An attachment passes both in turn: first
// the file is uploaded for a URL, then the hub call carries that URL to the peer.
class AttachmentsTest : public ComposeWorld {
protected:
  void SetUp() override {
    ComposeWorld::SetUp();
    chatHub.onInvoke("SendAttachment", HubAnswer::ok());
    // The URL carries the upload's number, so a test can tell which upload a hub call belongs to.
    backend.on("POST", "/DirectMessage/attachment", [this](const RecordedRequest& r) {
      ++uploads;
      uploadedBytes = r.body.size();
      return FakeReply::json(QJsonObject{{"url", "https://files.test/f" + QString::number(uploads)}});
    });
    attachments = std::make_unique<DmAttachmentSender>("me");
    // No upload port is set, so files take the real route to the backend above.
    DmAttachmentSender::Ports ports;
    ports.showMessage = [this](const QString& text) { snacks << text; };
    attachments->setPorts(std::move(ports));
  }
  void TearDown() override {
    // The sender was given a pointer to the world's rows, so it goes first.
    attachments.reset();
    ComposeWorld::TearDown();
  }
  void openAll(const QString& peer = "peer") {
    openPeer(peer);
    attachments->openConversation(peer, &rows);
  }
  QString file(const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    return path;
  }
  QString photo(const QString& name) {
    const QString path = dir.filePath(name);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "JPG"));
    return path;
  }
  // The attachment JSON and caption of every "SendAttachment", in order.
  QList<std::pair<QJsonObject, QString>> hubAttachments() const {
    // The call's arguments are the peer, the attachment as JSON text, and the caption.
    QList<std::pair<QJsonObject, QString>> out;
    for (const auto& c : calls("SendAttachment"))
      out.append({QJsonDocument::fromJson(c.arguments[1].toString().toUtf8()).object(), c.arguments[2].toString()});
    return out;
  }
  void useUploadPort(std::function<QCoro::Task<ChatAttachment>(AttachmentUpload)> port) {
    // `setPorts` is given a whole new set, so the message port has to be filled in again for
    // `snacks` to keep working.
    DmAttachmentSender::Ports ports;
    ports.showMessage = [this](const QString& text) { snacks << text; };
    ports.upload = std::move(port);
    attachments->setPorts(std::move(ports));
  }

  std::unique_ptr<DmAttachmentSender> attachments;
  int uploads = 0;
  qint64 uploadedBytes = 0;
};

}  // namespace

// The limit is inclusive: 10 * 1024 * 1024 = 10485760 bytes go, 10485761 do not.
TEST_F(AttachmentsTest, TenMebibytesGoAndOneByteMoreIsRefusedWithoutARow) {
  openAll();
  const QString fits = file("fits.bin", 10 * 1024 * 1024);
  const QString over = file("over.bin", 10 * 1024 * 1024 + 1);
  // The refused file goes first, while no row and no upload exist yet, so any trace of it would
  // show.
  taskResult(attachments->sendRequest({{MediaSendItem::fromPath(over, ChatAttachmentKind::file)}, "", {}}),
             Millis(20000));
  EXPECT_EQ(snacks, QStringList{"File too large — max 10 MB"});
  EXPECT_TRUE(rows.list.isEmpty());
  EXPECT_EQ(uploads, 0);

  taskResult(attachments->sendRequest({{MediaSendItem::fromPath(fits, ChatAttachmentKind::file)}, "the file", {}}),
             Millis(20000));
  EXPECT_EQ(uploads, 1);
  // The request wraps the file in further data, so its body is larger than the file alone.
  EXPECT_GT(uploadedBytes, 10 * 1024 * 1024);
  const auto sent = hubAttachments();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(calls("SendAttachment").first().arguments[0].toString(), "peer");
  EXPECT_EQ(sent[0].first.value("url").toString(), "https://files.test/f1");
  EXPECT_EQ(sent[0].first.value("fileName").toString(), "fits.bin");
  EXPECT_FALSE(sent[0].first.contains("localPath")) << "no folder of this computer leaves it";
  // Searches the raw text, so the folder would be found under any key and not only under
  // `localPath`.
  EXPECT_FALSE(calls("SendAttachment").first().arguments[1].toString().contains(dir.path()));
  EXPECT_EQ(sent[0].second, "the file");
  ASSERT_EQ(rows.list.size(), 1);
  EXPECT_TRUE(value(rows.at(0), "localId").startsWith("attach-"));
  EXPECT_EQ(value(rows.at(0), "sendStatus"), "sent");
  // Progress belongs to a running upload; a sent row must not keep it.
  EXPECT_FALSE(rows.at(0).contains("uploadProgress"));
  EXPECT_EQ(value(rows.at(0).value("attachment").toMap(), "url"), "https://files.test/f1");
}

TEST_F(AttachmentsTest, PhotosSentTogetherShareAnAlbumAndTheCaptionGoesWithTheLast) {
  openAll();
  MediaSendRequest request;
  for (const char* name : {"one.jpg", "two.jpg", "three.jpg"})
    request.items << MediaSendItem::fromPath(photo(name), ChatAttachmentKind::image);
  request.caption = "holiday";
  // Started but not awaited, so the conversation can be switched while the three photos are still
  // under way.
  auto sending = startVoid(attachments->sendRequest(request));
  // Another conversation opened while the request runs gets none of it.
  attachments->openConversation("other", nullptr);
  // The request must keep the peer it began with: all three calls go to "peer", although another
  // conversation without rows is open by now.
  ASSERT_TRUE(waitFor([&] { return sending.done(); }, 20000));
  const auto sent = hubAttachments();
  ASSERT_EQ(sent.size(), 3);
  const QString album = sent[0].first.value("albumId").toString();
  EXPECT_TRUE(album.startsWith("album-"));
  QStringList names, captions;
  for (const auto& [json, caption] : sent) {
    EXPECT_EQ(json.value("albumId").toString(), album);
    EXPECT_EQ(json.value("width").toInt(), 40);
    names << json.value("fileName").toString();
    captions << caption;
  }
  EXPECT_EQ(names, (QStringList{"one.jpg", "two.jpg", "three.jpg"}));
  // The caption goes out once for the whole album; sent with each photo it would show up three
  // times.
  EXPECT_EQ(captions, (QStringList{"", "", "holiday"}));
  for (const auto& c : calls("SendAttachment")) EXPECT_EQ(c.arguments[0].toString(), "peer");

  // One image alone is no album.
  attachments->openConversation("peer", &rows);
  taskResult(attachments->sendRequest({{MediaSendItem::fromPath(photo("solo.jpg"), ChatAttachmentKind::image)}, "", {}}),
             Millis(20000));
  EXPECT_FALSE(hubAttachments().last().first.contains("albumId"));
}

TEST_F(AttachmentsTest, ACancelledUploadLeavesNeitherRowNorStoredRow) {
  openAll();
  QList<double> shown;
  // Stands in for an upload that never ends by itself: it reports progress, then waits until the
  // token is cancelled and throws the exception that marks a cancellation.
  useUploadPort([](AttachmentUpload up) -> QCoro::Task<ChatAttachment> {
    // With 0.03 shown, 0.04 is only 0.01 further and is held back, while 0.051 is 0.021 further
    // and is shown. Had 0.04 been let through, 0.051 would have been too close to it and the row
    // would stop at 0.04.
    for (const double f : {0.01, 0.015, 0.03, 0.04, 0.051})
      if (up.onProgress) up.onProgress(f);
    while (!up.cancelToken->isCancelled()) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    throw AttachmentUploadCancelled();
  });
  auto sending = startVoid(attachments->sendRequest({{MediaSendItem::fromPath(file("a.pdf", 10), ChatAttachmentKind::file)}, "", {}}));
  ASSERT_TRUE(waitFor([&] { return !rows.list.isEmpty(); }));
  const QString localId = value(rows.at(0), "localId");
  EXPECT_DOUBLE_EQ(rows.at(0).value("uploadProgress").toDouble(), 0.051) << "shown in steps of 0.02 or more";
  // The row is stored while the upload still runs, so there is something that cancelling has to
  // remove.
  ASSERT_TRUE(waitFor([&] { return stored().size() == 1; }));
  EXPECT_TRUE(attachments->isUploading(localId));
  attachments->cancel(rows.at(0));
  ASSERT_TRUE(waitFor([&] { return sending.done(); }));
  EXPECT_TRUE(rows.list.isEmpty());
  // The stored row is removed asynchronously, so it may outlast the shown one for a moment.
  ASSERT_TRUE(waitFor([&] { return stored().isEmpty(); }));
  // Cancelling is the user's own doing: no error text, and nothing reaches the hub.
  EXPECT_TRUE(snacks.isEmpty());
  EXPECT_TRUE(calls("SendAttachment").isEmpty());
}

TEST_F(AttachmentsTest, AHubLostAfterTheUploadFailsTheRowAndARetryIsANewRowForTheSameFile) {
  openAll();
  const QString path = file("report.pdf", 100);
  // Set before the connections are dropped, so that a reconnect fails as well and the hub stays
  // away.
  chatHub.setHandshakeError("down");
  chatHub.dropAll();
  ASSERT_TRUE(waitFor([] { return !DMSSignalRService::instance().connected(); }));
  taskResult(attachments->sendRequest({{MediaSendItem::fromPath(path, ChatAttachmentKind::file)}, "see", {}}),
             Millis(20000));
  // The upload does not need the hub and succeeds; only the second step fails.
  EXPECT_EQ(uploads, 1);
  ASSERT_EQ(rows.list.size(), 1);
  // A copy, because the retry replaces the row and its old `localId` is compared below.
  const QVariantMap failed = rows.at(0);
  EXPECT_EQ(value(failed, "sendStatus"), "failed");
  EXPECT_EQ(snacks, QStringList{"Failed to send attachment: Not connected to messaging server"});

  chatHub.setHandshakeError({});
  // Gives nothing to wait on, so the next lines poll for its results.
  attachments->retry(failed);
  ASSERT_TRUE(waitFor([&] { return calls("SendAttachment").size() == 1; }, 15000));
  ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "sendStatus") == "sent"; }));
  // The new attempt takes the failed row's place instead of standing beside it, under a `localId`
  // of its own and with the old caption.
  ASSERT_EQ(rows.list.size(), 1);
  EXPECT_NE(value(rows.at(0), "localId"), value(failed, "localId"));
  EXPECT_EQ(hubAttachments().first().second, "see");
  ASSERT_TRUE(waitFor([&] { return stored().size() == 1; })) << "the failed attempt's stored row is gone";
  EXPECT_EQ(value(stored().first().toMap(), "localId"), value(rows.at(0), "localId"));

  // Without its file there is nothing to retry.
  QFile::remove(path);
  // The missing file is reported before `retry` returns, so no waiting is needed here.
  attachments->retry(rows.at(0));
  EXPECT_EQ(snacks.last(), "Cannot retry — original file is no longer available");
}

// None of these paths needs to exist, as name and type come from the text alone. Backslashes split
// a path on every platform, and a name without an extension falls back to the general binary type.
TEST_F(AttachmentsTest, PickedFilesAreNamedByTheirOwnNameAndTypedByIt) {
  struct Case {
    QString path;
    QString name;
    QString mime;
  };
  const Case cases[] = {
      {"/home/mia/Pictures/a.jpg", "a.jpg", "image/jpeg"},
      {"C:\\Users\\mia\\Desktop\\b.mp4", "b.mp4", "video/mp4"},
      {"/tmp/notes", "notes", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const MediaSendItem item = MediaSendItem::fromPath(c.path, ChatAttachmentKind::file);
    EXPECT_EQ(item.displayName, c.name);
    EXPECT_EQ(DmAttachmentSender::mimeTypeFor(item.displayName, item.path, std::nullopt), c.mime);
  }
  // A type that is already known wins over the one the extension suggests.
  EXPECT_EQ(DmAttachmentSender::mimeTypeFor("a.jpg", "", QString("image/png")), "image/png");
}

TEST_F(AttachmentsTest, OwnMediaWithoutServerIdReadBackAfterACrashShowsFailed) {
  // Only the first two are one's own media without a server `id`, so only they become failed. The
  // third has an `id`, the fourth is the peer's and the fifth is text; all three stay without a
  // status.
  QVariantList stored{
      QVariantMap{{"localId", "attach-1"}, {"from", "me"}, {"type", "attachment"}, {"uploadProgress", 0.4}},
      QVariantMap{{"localId", "voice-2-0"}, {"from", "me"}, {"type", "voice"}},
      QVariantMap{{"id", "m3"}, {"from", "me"}, {"type", "attachment"}},
      QVariantMap{{"localId", "attach-4"}, {"from", "peer"}, {"type", "attachment"}},
      QVariantMap{{"localId", "local-5"}, {"from", "me"}, {"type", "text"}},
  };
  dmMarkUnsentMediaFailed(stored, "me");
  QStringList states;
  for (const QVariant& v : stored) states << value(v.toMap(), "sendStatus");
  EXPECT_EQ(states, (QStringList{"failed", "failed", "", "", ""}));
  // The upload ended with the process, so its 0.4 must not linger on a failed row.
  EXPECT_FALSE(stored.first().toMap().contains("uploadProgress"));
}

namespace {

class FakePicker final : public AttachmentPicker {
public:
  QStringList paths;
  QString failure;
  QCoro::Task<QStringList> pick(AttachmentSource) override {
    // As `pick` is a coroutine, the exception is kept in its task and reaches the caller at the
    // await, like a real picker's failure.
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    co_return paths;
  }
};

}  // namespace

// Runs each source through the picker and checks the kinds of the items, whether more may be
// added, and the text shown on failure.
TEST_F(AttachmentsTest, EachSourceGivesItsItemsOrItsFailureText) {
  struct Case {
    const char* name;
    AttachmentSource source;
    QStringList paths;
    QString failure;
    QStringList kinds;  // empty: nothing picked
    bool addMore;
    QString snack;
  };
  const QStringList three{"/p/a.jpg", "/p/b.png", "/p/c.jpg"};
  // For the file source the name decides the kind: scan.png becomes an image, plan.pdf a file.
  // More may be added only after the library or the camera. A cancelled pick is silent, while a
  // failure names what was being picked, image or file, before the reason.
  const Case cases[] = {
      {"library, several", AttachmentSource::gallery, three, "", {"image", "image", "image"}, true, ""},
      {"camera", AttachmentSource::camera, {"/p/still.jpg"}, "", {"image"}, true, ""},
      {"video", AttachmentSource::video, {"/p/v.mov"}, "", {"video"}, false, ""},
      {"audio", AttachmentSource::audio, {"/p/s.mp3"}, "", {"audio"}, false, ""},
      {"a file that is an image", AttachmentSource::file, {"/p/scan.png"}, "", {"image"}, false, ""},
      {"a document", AttachmentSource::file, {"/p/plan.pdf"}, "", {"file"}, false, ""},
      {"cancelled", AttachmentSource::file, {}, "", {}, false, ""},
      {"no camera", AttachmentSource::camera, {}, "No camera available", {}, false, "Could not pick image: No camera available"},
      {"a failing file picker", AttachmentSource::file, {}, "denied", {}, false, "Could not pick file: denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePicker picker;
    picker.paths = c.paths;
    picker.failure = c.failure;
    snacks.clear();
    const auto picked = taskResult(dmPickAttachments(picker, c.source, [this](const QString& t) { snacks << t; }));
    QStringList kinds;
    // Nothing may come back after a cancelled or failed pick; `kinds` then stays empty, as those
    // cases expect.
    if (picked) {
      for (const auto& item : picked->items) kinds << chatAttachmentKindName(item.kind);
    }
    EXPECT_EQ(kinds, c.kinds);
    if (picked) {
      EXPECT_EQ(picked->mayAddMore, c.addMore);
    }
    // Joined, so that a second message would fail the comparison as surely as a wrong one.
    EXPECT_EQ(snacks.join(""), c.snack);
  }
}
