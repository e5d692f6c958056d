// The attachment inside a message bubble: the file tile through every
// download phase, upload states that dim the tile and swallow its taps,
// the binding that survives a re-signed address, the one-time check for a
// copy on disk and for auto-download, thumbnails that never fetch a data
// URI, the viewer a local picture opens, and the shots.

#include "chat_media_support.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/services/chat_auto_download_settings.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"
#include "support/fake_network_links.h"
#include "l10n/keys/msg.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using ChatMediaTest::Background;
using Mark = ChatAttachmentBubble::FileMark;
using Source = ChatAttachmentBubble::ImageSource;
using Phase = AttachmentDownloadPhase;

namespace {

// Paints one solid colour and writes it through an in-memory buffer in the named format. RGB32
// carries no alpha, so the same helper serves JPEG and PNG alike. The size matters only to tests
// that need a picture of a certain shape.
QByteArray encoded(QColor color, const char* format, QSize size = QSize(64, 48)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return out;
}

// Base64 is plain ASCII, so going through Latin-1 loses nothing. The result is a thumbnail that
// carries its own bytes and needs no backend reply.
QString jpegDataUri(QColor color) {
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(encoded(color, "JPEG").toBase64());
}

// Hard black and white stripes, 2 px wide: what a frame shows of them tells
// whether it blurs what lies behind it.
class Stripes : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // The period is 4 px, half white and half black, so the plain average is about 127 and the
    // grey jumps by 255 at each stripe edge. The blur test measures against both figures.
    for (int x = 0; x < width(); x += 4) p.fillRect(x, 0, 2, height(), Qt::white);
  }
};

}  // namespace

class AttachmentBubble : public ChatMediaWorld {
protected:
  // The base world comes up first and the theme after it. Every auto-download rule then starts at
  // never, so a bubble fetches its media only where a test loosens a rule or taps. The tests that
  // expect zero requests depend on this.
  void SetUp() override {
    ChatMediaWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    for (auto media : {AutoDownloadMedia::photos, AutoDownloadMedia::videos, AutoDownloadMedia::files})
      ChatAutoDownloadSettings::setRule(media, AutoDownloadRule::never);
  }
  // Takes things down in the reverse order of SetUp. The 10 ms are real time, not the test
  // clock's, and let events still queued by closed bubbles run while the theme root exists.
  void TearDown() override {
    QTest::qWait(10);
    themeRoot.reset();
    ChatMediaWorld::TearDown();
  }

  // An empty path leaves the address empty instead of pointing at the backend's root, which is how
  // tests get an attachment with nothing to bind. Local path and thumbnail stay unset for the
  // caller to fill in.
  ChatAttachment attachment(ChatAttachmentKind kind, const QString& path, QString name, qint64 size = 0) const {
    ChatAttachment a;
    a.url = path.isEmpty() ? QString() : address(path);
    a.fileName = std::move(name);
    a.sizeBytes = size;
    a.kind = kind;
    return a;
  }
  // Whatever onLocalPath the caller put into the options is replaced, so each bubble made this way
  // reports into the shared list. The callback captures the fixture, so the bubble must be gone
  // before the fixture is. Having no parent layout, the bubble sizes itself before it is shown.
  std::unique_ptr<ChatAttachmentBubble> bubble(ChatAttachment a, ChatAttachmentBubble::Options options = {}) {
    options.onLocalPath = [this](const QString& path) { told << path; };
    auto b = std::make_unique<ChatAttachmentBubble>(std::move(a), std::move(options));
    b->adjustSize();
    b->show();
    QCoreApplication::processEvents();
    return b;
  }
  // ASSERT_TRUE needs a void function and leaves only this one: with a missing widget the failure
  // is recorded and nothing is clicked, but the calling test runs on.
  static void tap(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  // A widget that was never built and one that is hidden both count as not shown, so a false
  // result does not tell the two apart. Visibility is judged relative to the bubble, whether or
  // not the bubble itself is on screen.
  static bool shown(const ChatAttachmentBubble& b, const QString& name) {
    auto* w = b.findChild<QWidget*>(name);
    return w && w->isVisibleTo(&b);
  }
  int hits(const QString& path) const { return int(backend.requestsTo(path).size()); }
  // Moves the test clock in 20 ms steps with an event pass after each, so work started by one step
  // can finish in a later one; a single jump would not allow that. 300 ms makes 15 steps, and less
  // than 20 makes none. It is mainly for showing that something does not happen, while driveUntil
  // waits for what must.
  void settle(int ms = 300) {
    for (int i = 0; i < ms / 20; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }

  // Decides which links the auto-download check sees, through setLinks and setFailing. As a member
  // it exists before SetUp runs and outlives the theme root.
  FakeNetworkLinks links;
  // Held by pointer because it has to be made after the base SetUp and destroyed before the base
  // TearDown, which a plain member could not do.
  std::unique_ptr<AppThemeRoot> themeRoot;
  // Every path reported by bubbles made through bubble(), oldest first. It is shared by all
  // bubbles of a test, so a loop either clears it or compares only the last entry.
  QStringList told;
};

TEST_F(AttachmentBubble, FileIconsGoByTheNameEnding) {
  // Only what follows the last dot counts, in any letter case: "archive.tar.gz" is judged as gz
  // and "report.pdf.exe" as exe, and both get the general icon. "7z" and "pdf" have no dot, so
  // they have no ending to go by.
  const struct {
    const char* name;
    const char* icon;
  } cases[] = {
      {"REPORT.PDF", "picture_as_pdf"}, {"notes.docx", "description"}, {"a.DOC", "description"},
      {"sheet.csv", "table_chart"},     {"deck.pptx", "slideshow"},    {"x.7z", "folder_zip"},
      {"pack.rar", "folder_zip"},       {"readme.txt", "article"},     {"archive.tar.gz", "insert_drive_file"},
      {"7z", "insert_drive_file"},      {"pdf", "insert_drive_file"},  {"", "insert_drive_file"},
      {"report.pdf.exe", "insert_drive_file"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChatAttachmentBubble::iconNameForFile(c.name), c.icon) << c.name;

  // The width is 220 logical pixels times the display's ratio, so 1.5 gives 330. A ratio of 0 must
  // not give a width of 0.
  EXPECT_EQ(ChatAttachmentBubble::inlineDecodeCacheWidth(1.0), 220);
  EXPECT_EQ(ChatAttachmentBubble::inlineDecodeCacheWidth(1.5), 330);
  EXPECT_EQ(ChatAttachmentBubble::inlineDecodeCacheWidth(0.0), 220) << "a display without a ratio counts as 1";
}

TEST_F(AttachmentBubble, FileTileFollowsTheDownloadAndATapCancelsIt) {
  enum class Serve { nothing, partOfKnownLength, partOfUnknownLength, missing, whole };
  // The attachment's size decides whether there is a status line at all: 1536 / 1024 reads "1.5
  // KB", and 0 leaves the line empty even during a download. The percentage comes from the
  // response's length instead. With a size of 2048 but no length in the response, 100 received
  // bytes still read 0%.
  const struct {
    const char* name;
    qint64 size;
    Serve serve;
    Phase phase;
    const char* status;
    Mark mark;
    bool spinning;
  } cases[] = {
      {"idle with a size", 1536, Serve::nothing, Phase::idle, "1.5 KB", Mark::download, false},
      {"idle without a size", 0, Serve::nothing, Phase::idle, "", Mark::download, false},
      {"a known length shows its percentage", 1000, Serve::partOfKnownLength, Phase::downloading, "Downloading… 37%",
       Mark::progress, false},
      {"no length spins", 2048, Serve::partOfUnknownLength, Phase::downloading, "Downloading… 0%", Mark::progress, true},
      {"no size, no line even while downloading", 0, Serve::partOfKnownLength, Phase::downloading, "", Mark::progress,
       false},
      {"failed", 1536, Serve::missing, Phase::failed, "1.5 KB", Mark::retry, false},
      {"done opens", 1536, Serve::whole, Phase::done, "1.5 KB", Mark::open, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has its own address because a finished download outlives its bubble: a bubble made
    // later for the same address would start out done. The row number also names the picture that
    // is saved.
    const QString path = QStringLiteral("/media/file%1.pdf").arg(++row);
    switch (c.serve) {
      case Serve::nothing: break;
      case Serve::partOfKnownLength:
        // 374 of 1000 bytes arrive at once, which is the 37% in the table. The remaining 626 are
        // due 20 seconds later, far beyond what settle() advances, so the download holds still
        // while it is examined.
        backend.on("GET", path, FakeReply::raw(200, QByteArray(374, 'a')).thenChunk(QByteArray(626, 'b'), Millis(20000)));
        break;
      case Serve::partOfUnknownLength:
        backend.on("GET", path,
                   FakeReply::raw(200, QByteArray(100, 'a')).thenChunk(QByteArray(100, 'b'), Millis(20000)).withoutContentLength());
        break;
      case Serve::missing: backend.on("GET", path, FakeReply::raw(404)); break;
      case Serve::whole: backend.on("GET", path, FakeReply::raw(200, QByteArray(1536, 'c'))); break;
    }
    // Cleared for each row, so the checks at the end of the loop see only what this row's bubble
    // reported.
    told.clear();
    auto b = bubble(attachment(ChatAttachmentKind::file, path, "REPORT.PDF", c.size));
    settle();
    EXPECT_EQ(hits(path), 0) << "files are not fetched by themselves here";
    if (c.serve != Serve::nothing) {
      tap(b->findChild<QWidget*>("attachment-file-tile"));
      // The phase alone is not enough for a known length: it can already be downloading while the
      // progress is still 0, and the text would then not read 37%. Waiting for more than 0.3 makes
      // sure the first part has been counted.
      ASSERT_TRUE(driveUntil(clock, [&] {
        const auto s = b->downloadState();
        return s.phase == c.phase && (c.serve != Serve::partOfKnownLength || s.progress > 0.3);
      }));
    }
    EXPECT_EQ(b->downloadState().phase, c.phase);
    EXPECT_EQ(b->fileStatusText(), QString::fromUtf8(c.status));
    EXPECT_EQ(b->fileMark(), c.mark);
    auto* ring = b->findChild<QWidget*>("attachment-progress-ring");
    // The ring may not exist outside a download, so a missing ring and a hidden one are both
    // accepted there.
    EXPECT_EQ(ring && ring->isVisibleTo(b.get()), c.mark == Mark::progress);
    if (c.mark == Mark::progress) {
      ChatMediaTest::shoot(*b, QStringLiteral("attachment_file_%1").arg(row));
      // The state is read right after the click, with no clock step between, so the cancel has to
      // take effect within the click itself.
      tap(b->findChild<QWidget*>("attachment-file-tile"));
      EXPECT_EQ(b->downloadState().phase, Phase::idle) << "a tap while downloading cancels";
      EXPECT_EQ(b->fileMark(), Mark::download);
    }
    if (c.phase == Phase::done) {
      ASSERT_FALSE(told.isEmpty());
      EXPECT_EQ(told.last(), *b->localPath());
      EXPECT_TRUE(QFileInfo(told.last()).isFile());
    } else {
      // Idle, failed and cancelled downloads leave no copy, so the owner must not have been given
      // a path.
      EXPECT_TRUE(told.isEmpty());
    }
  }
}

// Runs every upload state against a picture, a video and a file. When an upload is both running
// and failed, the failed opacity of 0.55 wins over 0.7, and both the progress and the retry button
// are shown.
TEST_F(AttachmentBubble, UploadStatesDimTheTileAndSwallowItsTaps) {
  const struct {
    const char* name;
    bool uploading, failed;
    std::optional<double> progress;
    bool cancellable;
    double opacity;
  } cases[] = {
      {"uploading without progress", true, false, std::nullopt, true, 0.7},
      {"uploading at 40 %", true, false, 0.4, false, 0.7},
      {"failed", false, true, std::nullopt, false, 0.55},
      {"uploading and failed", true, true, 0.2, true, 0.55},
  };
  const ChatAttachmentKind kinds[] = {ChatAttachmentKind::image, ChatAttachmentKind::video, ChatAttachmentKind::file};
  const char* areas[] = {"attachment-image-download-area", "attachment-video-download", "attachment-file-tile"};
  // With photos set to always, a picture would fetch at once if the upload did not hold the check
  // back. Left at never, the picture rows could not show that difference.
  ChatAutoDownloadSettings::setRule(AutoDownloadMedia::photos, AutoDownloadRule::always);
  for (const auto& c : cases) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(c.name) + " / " + areas[k]);
      // The paths repeat across the upload states and have no reply registered. hits() therefore
      // adds up over the rows, and one stray request would fail every later uploading row of that
      // kind.
      const QString path = QStringLiteral("/media/up%1").arg(k);
      int cancels = 0, retries = 0;
      ChatAttachmentBubble::Options o;
      o.isUploading = c.uploading;
      o.uploadFailed = c.failed;
      o.uploadProgress = c.progress;
      // The counters are declared before the bubble, so the bubble and its callbacks are destroyed
      // before the variables they refer to.
      o.onRetryUpload = [&] { ++retries; };
      // Without this callback the upload cannot be cancelled, and a tap on its progress must then
      // do nothing, which the expected count of 0 checks.
      if (c.cancellable) o.onCancelUpload = [&] { ++cancels; };
      auto b = bubble(attachment(kinds[k], path, "clip", 4096), o);
      settle();
      EXPECT_DOUBLE_EQ(b->contentOpacity(), c.opacity);
      EXPECT_FALSE(b->autoChecked()) << "no auto-download while the upload is open";
      EXPECT_EQ(shown(*b, "attachment-upload-progress"), c.uploading);
      EXPECT_EQ(shown(*b, "attachment-upload-retry"), c.failed);
      if (c.uploading) {
        // Searched for inside the upload progress because the file tile's download ring carries
        // the same object name. A search from the bubble could find the wrong one.
        auto* ring = b->findChild<QWidget*>("attachment-upload-progress")->findChild<QWidget*>("attachment-progress-ring");
        ASSERT_TRUE(ring);
        tap(b->findChild<QWidget*>("attachment-upload-progress"));
        EXPECT_EQ(cancels, c.cancellable ? 1 : 0);
        auto* area = b->findChild<QWidget*>(areas[k]);
        if (kinds[k] == ChatAttachmentKind::image) {
          EXPECT_FALSE(shown(*b, "attachment-download-badge-idle")) << "no download offered on an uploading picture";
        }
        if (kinds[k] == ChatAttachmentKind::video) {
          EXPECT_FALSE(area && area->isVisibleTo(b.get())) << "no download badge on an uploading video";
          // The video's badge may not exist during an upload, so there is nothing to tap. Calling
          // the play action directly tests that the bubble itself refuses, not only that its
          // button is hidden.
          b->tapVideoPlay();
        } else {
          tap(area);
        }
        settle();
        EXPECT_EQ(hits(path), 0) << "a tap while uploading does nothing";
        EXPECT_EQ(b->downloadState().phase, Phase::idle);
      }
      if (c.failed) {
        auto* retry = b->findChild<QToolButton*>("attachment-upload-retry");
        EXPECT_EQ(retry->toolTip(), "Retry");
        QTest::mouseClick(retry, Qt::LeftButton);
        EXPECT_EQ(retries, 1);
      }
    }
  }
}

TEST_F(AttachmentBubble, BindingFollowsTheStableKeyAndChecksOncePerAddress) {
  ChatAutoDownloadSettings::setRule(AutoDownloadMedia::photos, AutoDownloadRule::always);
  backend.on("GET", "/media/p.jpg", FakeReply::raw(200, encoded(Qt::darkCyan, "JPEG", QSize(400, 300)), "image/jpeg"));
  backend.on("GET", "/media/q.jpg", FakeReply::raw(200, encoded(Qt::darkRed, "JPEG", QSize(300, 400)), "image/jpeg"));
  ChatAttachment a = attachment(ChatAttachmentKind::image, "/media/p.jpg?sig=1", "p.jpg", 30000);
  auto b = bubble(a);
  // Nothing is tapped, so reaching done shows that the photos rule alone started the download.
  ASSERT_TRUE(driveUntil(clock, [&] { return b->downloadState().phase == Phase::done; }));
  EXPECT_TRUE(b->isBound());
  EXPECT_TRUE(b->autoChecked());
  EXPECT_EQ(hits("/media/p.jpg"), 1);
  ASSERT_FALSE(told.isEmpty());
  EXPECT_EQ(told.last(), *b->localPath());
  EXPECT_EQ(b->imageSource(), Source::localFile);
  EXPECT_FALSE(shown(*b, "attachment-image-download-area"));

  // Re-signed: same media, so the binding and its finished state stay and
  // nothing is fetched again.
  a.url = address("/media/p.jpg?sig=2");
  b->setAttachment(a);
  settle();
  EXPECT_TRUE(b->isBound());
  EXPECT_EQ(b->downloadState().phase, Phase::done);
  // Requests are counted by path without the query, so a second fetch under sig=2 would raise this
  // to 2.
  EXPECT_EQ(hits("/media/p.jpg"), 1);
  EXPECT_EQ(b->imageSource(), Source::localFile);

  // Another file: bound anew and checked again.
  b->setAttachment(attachment(ChatAttachmentKind::image, "/media/q.jpg", "q.jpg", 30000));
  ASSERT_TRUE(driveUntil(clock, [&] { return b->downloadState().phase == Phase::done; }));
  // The phase was already done before the attachment changed, so the wait alone proves little.
  // This request is what shows that the new file was really fetched.
  EXPECT_EQ(hits("/media/q.jpg"), 1);
  EXPECT_EQ(told.last(), *b->localPath());

  // A blank address binds nothing, shows no video badge and opens nothing.
  auto blank = bubble(attachment(ChatAttachmentKind::video, QString(), "clip.mp4", 9000));
  EXPECT_FALSE(blank->isBound());
  EXPECT_FALSE(shown(*blank, "attachment-video-download"));
  blank->tapVideoPlay();
  auto image = bubble(attachment(ChatAttachmentKind::image, QString(), "pic.jpg", 9000));
  EXPECT_FALSE(image->findChild<QWidget*>("attachment-image-download-area")->isEnabled());
  // Called directly because a disabled area takes no clicks. The bubble has to turn the request
  // down by itself when there is no address.
  image->tapDownload();
  settle();
  EXPECT_EQ(image->downloadState().phase, Phase::idle);
}

TEST_F(AttachmentBubble, ACopyOnDiskIsToldWithoutAFetchAndAVanishedPathFallsBack) {
  const QString url = address("/media/kept.png");
  // The name comes from the download manager's own rule, so the file lies where the bubble's check
  // will look for it. A name made up by the test would not be found.
  const QString kept = QDir(mediaDir()).filePath(AttachmentDownloadManager::fileNameForUrl(url, QStringLiteral("kept.png")));
  QDir().mkpath(mediaDir());
  {
    // The inner block closes the file before any bubble is made. Otherwise the bytes could still
    // sit in the buffer while the bubble checks the disk.
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(Qt::darkGreen, "PNG"));
  }
  auto b = bubble(attachment(ChatAttachmentKind::image, "/media/kept.png", "kept.png", 500));
  // The photos rule is still never, so the check for a copy on disk runs and reports even when
  // auto-download is off.
  ASSERT_TRUE(driveUntil(clock, [&] { return !told.isEmpty(); }));
  EXPECT_EQ(told.last(), kept);
  EXPECT_EQ(hits("/media/kept.png"), 0);
  EXPECT_EQ(b->imageSource(), Source::localFile);

  // A recorded path that is gone: the thumbnail and the badge, then the
  // finished download once it is there.
  backend.on("GET", "/media/gone.jpg", FakeReply::raw(200, encoded(Qt::gray, "JPEG"), "image/jpeg"));
  backend.on("GET", "/thumb/gone.jpg", FakeReply::raw(200, encoded(Qt::lightGray, "JPEG"), "image/jpeg"));
  ChatAttachment gone = attachment(ChatAttachmentKind::image, "/media/gone.jpg", "gone.jpg", 500);
  gone.localPath = QDir(mediaDir()).filePath(QStringLiteral("nothing-here.jpg"));
  gone.thumbnailUrl = address("/thumb/gone.jpg");
  auto g = bubble(gone);
  settle();
  // The attachment still names a path, but with no file behind it the bubble must report none. If
  // it trusted the record, it would show no badge and the picture could not be fetched again.
  EXPECT_EQ(g->localPath(), std::nullopt);
  EXPECT_EQ(g->imageSource(), Source::networkThumbnail);
  EXPECT_TRUE(shown(*g, "attachment-download-badge-idle"));
  tap(g->findChild<QWidget*>("attachment-image-download-area"));
  ASSERT_TRUE(driveUntil(clock, [&] { return g->downloadState().phase == Phase::done; }));
  EXPECT_EQ(g->imageSource(), Source::localFile);
  EXPECT_EQ(g->localPath(), g->downloadState().localPath);
}

TEST_F(AttachmentBubble, ThumbnailsNeverFetchADataUri) {
  // A data URI that cannot be shown falls to the placeholder and is not retried as an address, and
  // the scheme is recognised in upper case too. The last two rows hold addresses that must not be
  // loaded at all, neither from the network nor from the disk.
  const struct {
    const char* name;
    QString thumb;
    Source source;
  } cases[] = {
      {"a decoding data URI", jpegDataUri(Qt::darkYellow), Source::inlineThumbnail},
      {"a broken data URI", QStringLiteral("data:image/jpeg;base64,@@not-base64@@"), Source::placeholder},
      {"base64 that is no picture", QStringLiteral("data:image/jpeg;base64,aGVsbG8="), Source::placeholder},
      {"an upper-case scheme", QStringLiteral("DATA:image/jpeg;base64,aGVsbG8="), Source::placeholder},
      {"an unsafe address", QStringLiteral("javascript:alert(1)"), Source::placeholder},
      {"a file address", QStringLiteral("file:///etc/passwd"), Source::placeholder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatAttachment a = attachment(ChatAttachmentKind::image, "/media/t.jpg", "t.jpg", 800);
    a.thumbnailUrl = c.thumb;
    auto b = bubble(a);
    settle();
    EXPECT_EQ(b->imageSource(), c.source);
    EXPECT_TRUE(shown(*b, "attachment-download-badge-idle"));
    // Counts requests to the whole backend and over all rows so far, so a fetch of the media
    // itself or a late one from an earlier row fails here too.
    EXPECT_EQ(backend.requests().size(), 0u);
  }
}

// A picture with nothing to show yet has its mark, and the badge that offers
// it stands below the mark rather than over it.
TEST_F(AttachmentBubble, APictureNotShownYetHasItsMarkClearOfItsBadge) {
  auto b = bubble(attachment(ChatAttachmentKind::image, "/media/p.jpg", "p.jpg", 48200));
  settle();
  ASSERT_EQ(b->imageSource(), Source::placeholder);
  auto* tile = b->findChild<QWidget*>("attachment-image");
  auto* mark = b->findChild<QWidget*>("attachment-image-mark");
  auto* badge = b->findChild<QWidget*>("attachment-download-badge-idle");
  ASSERT_TRUE(tile && mark && badge);
  ASSERT_TRUE(mark->isVisibleTo(b.get()) && badge->isVisibleTo(b.get()));
  // Both rectangles are mapped into the tile's coordinates. Mark and badge may sit at different
  // depths below the tile, and their own positions could then not be compared.
  const QRect markAt(mark->mapTo(tile, QPoint()), mark->size());
  const QRect badgeAt(badge->mapTo(tile, QPoint()), badge->size());
  EXPECT_FALSE(markAt.intersects(badgeAt)) << "mark " << markAt.y() << "+" << markAt.height() << ", badge " << badgeAt.y();
  EXPECT_LT(markAt.top(), badgeAt.top());
  EXPECT_TRUE(tile->rect().contains(markAt) && tile->rect().contains(badgeAt));
}

TEST_F(AttachmentBubble, ALocalPictureOpensTheViewerUnlessUploading) {
  const QString file = QDir(mediaDir()).filePath(QStringLiteral("own.png"));
  QDir().mkpath(mediaDir());
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(Qt::blue, "PNG", QSize(800, 600)));
  }
  for (bool uploading : {true, false}) {
    SCOPED_TRACE(uploading ? "uploading" : "sent");
    // Opening the viewer pushes a route, so this bubble has to live inside a navigator. Each pass
    // gets a new one, which keeps the viewer of one pass out of the next.
    Navigator nav;
    nav.resize(480, 720);
    nav.show();
    ChatAttachmentBubble* b = nullptr;
    ChatAttachment a = attachment(ChatAttachmentKind::image, QString(), "own.png", 800);
    a.localPath = file;
    ChatAttachmentBubble::Options o;
    o.isUploading = uploading;
    // The builder hands the bubble to the route, and b only points at it. b stays null until the
    // builder has run, which is why the wait below tests it before anything uses it. The address
    // is empty, so the picture can come only from the local path.
    Background<QVariant> base(nav.pushRoute(std::make_unique<Route>(RouteSettings{QStringLiteral("chat"), {}}, [&](Route&) {
      b = new ChatAttachmentBubble(a, o);
      return b;
    })));
    ASSERT_TRUE(driveUntil(clock, [&] { return b && nav.currentName() == "chat"; }));
    EXPECT_EQ(b->imageSource(), Source::localFile);
    tap(b->findChild<QWidget*>("attachment-image-open"));
    settle(400);
    EXPECT_EQ(nav.currentName(), uploading ? "chat" : "fullscreen-image");
  }
}

TEST_F(AttachmentBubble, Shots) {
  // The panel owns every bubble added below and deletes them when the test ends, so they are made
  // with plain new.
  QWidget panel;
  panel.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&panel);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);
  backend.on("GET", "/media/slow.zip", FakeReply::raw(200, QByteArray(374, 'a')).thenChunk(QByteArray(626, 'b'), Millis(20000)));
  ChatAttachment image = attachment(ChatAttachmentKind::image, "/media/photo.jpg", "photo.jpg", 245000);
  image.thumbnailUrl = jpegDataUri(QColor(90, 140, 190));
  ChatAttachmentBubble::Options failed;
  failed.isMine = true;
  failed.uploadFailed = true;
  ChatAttachmentBubble::Options uploading;
  uploading.isUploading = true;
  uploading.uploadProgress = 0.6;
  uploading.onCancelUpload = [] {};
  auto* a = new ChatAttachmentBubble(image, {}, &panel);
  auto* v = new ChatAttachmentBubble(attachment(ChatAttachmentKind::video, "/media/clip.mp4", "holiday clip.mp4", 5200000), {}, &panel);
  auto* f = new ChatAttachmentBubble(attachment(ChatAttachmentKind::file, "/media/slow.zip", "quarterly figures for the whole year.zip", 1000), {}, &panel);
  auto* u = new ChatAttachmentBubble(attachment(ChatAttachmentKind::file, QString(), "contract.pdf", 88000), uploading, &panel);
  // The user's own bubbles sit on the brand gradient.
  auto* own = new ChatMediaTest::BrandBacking(&panel);
  auto* r = new ChatAttachmentBubble(attachment(ChatAttachmentKind::file, QString(), "slides.pptx", 3100000), failed, own);
  (new QVBoxLayout(own))->addWidget(r);
  for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(v), static_cast<QWidget*>(f), static_cast<QWidget*>(u), static_cast<QWidget*>(own)})
    column->addWidget(w, 0, Qt::AlignLeading);
  column->addStretch();
  panel.resize(300, 760);
  panel.show();
  tap(f->findChild<QWidget*>("attachment-file-tile"));
  // Fixes the zip's tile at 37% before the first picture. The three settles of 1000 ms stay well
  // short of the 20 seconds its second part waits for, so all the shots show the same progress.
  ASSERT_TRUE(driveUntil(clock, [&] { return f->downloadState().progress > 0.3; }));

  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("chat_media"));
  QDir().mkpath(dir.path());
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    runTask(AppTheme::setMode(mode));
    settle(1000);
    QPalette pal = panel.palette();
    // The panel is a plain widget filled from its palette, so its backdrop is set by hand to suit
    // each mode.
    pal.setColor(QPalette::Window, mode == HalvixThemeMode::dark ? QColor(24, 26, 32) : QColor(244, 245, 248));
    panel.setPalette(pal);
    EXPECT_TRUE(panel.grab().save(dir.filePath(mode == HalvixThemeMode::light ? "attachment_bubbles_light.png" : "attachment_bubbles_dark.png")));
  }
  runTask(AppTheme::setMode(HalvixThemeMode::light));
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  panel.setLayoutDirection(Qt::RightToLeft);
  settle(1000);
  EXPECT_TRUE(panel.grab().save(dir.filePath("attachment_bubbles_rtl.png")));
  EXPECT_EQ(r->findChild<QToolButton*>("attachment-upload-retry")->toolTip(), AppLocalizations::of(r).text(tx::msgRetry));
  // Comparing with the lookup alone would also pass if the Arabic text fell back to English on
  // both sides. This rules that out.
  EXPECT_NE(r->findChild<QToolButton*>("attachment-upload-retry")->toolTip(), "Retry");
  // The locale controller and the download manager are shared by the whole process. The language
  // choice is undone and the half-finished download cancelled so that neither reaches the next
  // test, where English texts are compared.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  AttachmentDownloadManager::instance().cancel(address("/media/slow.zip"));
}

TEST_F(AttachmentBubble, TheImageFrameBlursWhatLiesBehindIt) {
  Stripes backing;
  auto* column = new QVBoxLayout(&backing);
  column->setContentsMargins(20, 20, 20, 20);
  ChatAttachment image = attachment(ChatAttachmentKind::image, "/media/p.jpg", "p.jpg", 1000);
  image.thumbnailUrl = jpegDataUri(QColor(90, 140, 190));
  auto* b = new ChatAttachmentBubble(image, {}, &backing);
  column->addWidget(b);
  backing.resize(300, 260);
  backing.show();
  QCoreApplication::processEvents();
  auto* tile = b->findChild<QWidget*>("attachment-image");
  ASSERT_TRUE(tile);
  const QImage shot = backing.grab().toImage();
  // The row through the frame's top edge, between the outer edge and the
  // picture: stripes seen plainly would swing by about 200 from pixel to pixel.
  const QPoint origin = tile->mapTo(&backing, QPoint(0, 0));
  // The scanned row lies 6 px below the tile's top. The loop starts 30 px in, clear of the corner,
  // and compares 120 neighbouring pairs. Widget positions are used directly as image positions,
  // which holds at a device pixel ratio of 1.
  const int y = origin.y() + 4 + 2;
  int swing = 0, sum = 0, n = 0;
  for (int x = origin.x() + 30; x < origin.x() + 150; ++x) {
    const int here = qGray(shot.pixel(x, y)), next = qGray(shot.pixel(x + 1, y));
    swing = std::max(swing, std::abs(here - next));
    sum += here;
    ++n;
  }
  ASSERT_GT(n, 100);
  EXPECT_LT(swing, 24) << "the stripes behind the frame are blurred";
  // Black and white in equal parts average about 127, so a blur without any lightening stays below
  // this bound. The upper bound of 230 rules out a frame that is simply painted white.
  EXPECT_GT(sum / n, 130) << "a grey of both, lightened";
  EXPECT_LT(sum / n, 230);
  ChatMediaTest::shoot(backing, "image_frame_over_stripes");
}

TEST_F(AttachmentBubble, TheFileTilesOwnWordsFollowTheLanguage) {
  backend.on("GET", "/media/part.bin", FakeReply::raw(200, QByteArray(374, 'a')).thenChunk(QByteArray(626, 'b'), Millis(20000)));
  // The missing name makes the tile fall back on its own word for an attachment, and the size of
  // 1000 gives it a status line. Both texts therefore have to come from the translations.
  auto b = bubble(attachment(ChatAttachmentKind::file, "/media/part.bin", QString(), 1000));
  tap(b->findChild<QWidget*>("attachment-file-tile"));
  ASSERT_TRUE(driveUntil(clock, [&] { return b->downloadState().progress > 0.3; }));
  auto* tile = b->findChild<QWidget*>("attachment-file-tile");
  const struct {
    const char* locale;
    const char* name;
    const char* status;
  } cases[] = {
      {"en", "Attachment", "Downloading… 37%"},
      {"de", "Anhang", "Wird heruntergeladen … 37 %"},
      {"fr", "Pièce jointe", "Téléchargement… 37 %"},
      {"zh", "附件", "正在下载… 37%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // The same bubble stays open through every language, so its texts must change in place during
    // the download. The event pass lets the change reach the tile before it is read.
    runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(c.locale))));
    QCoreApplication::processEvents();
    EXPECT_EQ(tile->accessibleName(), QString::fromUtf8(c.name)) << "a file without a name";
    EXPECT_EQ(b->fileStatusText(), QString::fromUtf8(c.status));
  }
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  b->setLayoutDirection(Qt::RightToLeft);
  QCoreApplication::processEvents();
  EXPECT_EQ(tile->accessibleName(), AppLocalizations::of(b.get()).text(tx::msgAttachmentLabel));
  EXPECT_EQ(b->fileStatusText(), AppLocalizations::of(b.get()).text(tx::msgDownloadingPercent, 37));
  ChatMediaTest::shoot(*b, "attachment_file_unnamed_rtl");
  runTask(LocaleController::instance().setLocale(std::nullopt));
  manager().cancel(address("/media/part.bin"));
}

TEST_F(AttachmentBubble, ABubbleMadeAfterItsDownloadShowsTheCopyAndKeepsItsBodyThroughNewOptions) {
  backend.on("GET", "/media/done.mp4", FakeReply::raw(200, "a clip", "video/mp4"));
  backend.on("GET", "/media/done.wav", FakeReply::raw(200, "a clip", "audio/wav"));
  const QString video = address("/media/done.mp4");
  ASSERT_TRUE(downloaded(video, QStringLiteral("done.mp4")));
  // The thread makes a bubble again when the row changes: the finished copy
  // shows from the start, without a badge offering the download again.
  auto b = bubble(attachment(ChatAttachmentKind::video, "/media/done.mp4", "done.mp4", 6));
  // Checked without settling first, so the finished copy has to be known as soon as the bubble is
  // up.
  EXPECT_FALSE(shown(*b, "attachment-video-download"));
  EXPECT_TRUE(b->hasUsableLocalCopy());

  // New options of the same message keep what plays; only the upload flags
  // build the presentation again.
  auto clip = bubble(attachment(ChatAttachmentKind::audio, "/media/done.wav", "done.wav", 6));
  // QPointer turns null when the widget is deleted, which is how the checks below tell a player
  // that was kept from one that was built again.
  QPointer<QWidget> player = clip->findChild<QWidget*>("audio-attachment-player");
  ASSERT_TRUE(player);
  ChatAttachmentBubble::Options o;
  o.uploadProgress = 0.5;
  clip->setOptions(o);
  EXPECT_TRUE(player) << "the same player";
  o.isUploading = true;
  clip->setOptions(o);
  // The old player need not be deleted inside setOptions, so queued work gets a turn before the
  // pointer is read.
  QCoreApplication::processEvents();
  EXPECT_FALSE(player) << "built again under the upload";
  EXPECT_TRUE(shown(*clip, "attachment-upload-progress"));
}

TEST_F(AttachmentBubble, AutoDownloadFollowsTheRulesTheLinksAndTheDestination) {
  using L = NetworkLink;
  using R = AutoDownloadRule;
  // Ethernet satisfies the Wi-Fi rule, while mobile data needs always. An empty list of links does
  // not satisfy the Wi-Fi rule, and a failing link query stops the fetch even under always.
  const struct {
    const char* name;
    ChatAttachmentKind kind;
    AutoDownloadMedia media;
    R rule;
    QList<NetworkLink> links;
    bool peerAddress;  // on a host of the local network instead of the backend
    bool linksFail;
    bool fetched;
  } cases[] = {
      {"photos on Wi-Fi", ChatAttachmentKind::image, AutoDownloadMedia::photos, R::wifi, {L::wifi}, false, false, true},
      {"photos on Wi-Fi, over mobile data", ChatAttachmentKind::image, AutoDownloadMedia::photos, R::wifi, {L::mobile}, false, false, false},
      {"photos always, over mobile data", ChatAttachmentKind::image, AutoDownloadMedia::photos, R::always, {L::mobile}, false, false, true},
      {"photos never", ChatAttachmentKind::image, AutoDownloadMedia::photos, R::never, {L::ethernet}, false, false, false},
      {"videos always", ChatAttachmentKind::video, AutoDownloadMedia::videos, R::always, {L::wifi}, false, false, true},
      {"a clip follows the files rule", ChatAttachmentKind::audio, AutoDownloadMedia::files, R::wifi, {L::ethernet}, false, false, true},
      {"files on Wi-Fi, no links", ChatAttachmentKind::file, AutoDownloadMedia::files, R::wifi, {}, false, false, false},
      {"the link query fails", ChatAttachmentKind::image, AutoDownloadMedia::photos, R::always, {L::wifi}, false, true, false},
      {"allowed, but the address is on the local network", ChatAttachmentKind::image, AutoDownloadMedia::photos, R::always,
       {L::wifi}, true, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the row's own medium gets the rule and the others stay at never. A bubble that
    // consulted the wrong medium would not fetch, and the rows that expect a download would fail.
    for (auto media : {AutoDownloadMedia::photos, AutoDownloadMedia::videos, AutoDownloadMedia::files})
      ChatAutoDownloadSettings::setRule(media, media == c.media ? c.rule : R::never);
    // Links and rules must be set before the bubble is made, because it checks only once per
    // address and would not notice a later change.
    links.setLinks(c.links);
    links.setFailing(c.linksFail);
    const QString path = QStringLiteral("/media/auto-%1.bin").arg(++n);
    backend.on("GET", path, FakeReply::raw(200, "bytes"));
    ChatAttachment a = attachment(c.kind, path, QStringLiteral("auto-%1.bin").arg(n), 5);
    // Only the host differs. Rule and link would both allow the fetch, so the address is the one
    // thing left that can hold it back.
    if (c.peerAddress) a.url = QStringLiteral("http://10.0.0.5:%1%2").arg(backend.port()).arg(path);
    auto b = bubble(a);
    if (c.fetched) {
      ASSERT_TRUE(driveUntil(clock, [&] { return b->downloadState().phase == Phase::done; }));
    } else {
      settle(600);
    }
    // A refusal uses up the check just as a download does, so the flag is expected in every row.
    EXPECT_TRUE(b->autoChecked());
    EXPECT_EQ(hits(path), c.fetched ? 1 : 0);
    EXPECT_EQ(b->downloadState().phase == Phase::done, c.fetched);
    if (c.fetched) {
      ASSERT_FALSE(told.isEmpty());
      EXPECT_EQ(told.last(), b->localPath().value_or(QString())) << "the owner is told the copy";
    }
  }
  links.setFailing(false);
}

TEST_F(AttachmentBubble, UnaskedDownloadsCountTowardsTheDaysTotalAndStopAtIt) {
  ChatAutoDownloadSettings::setRule(AutoDownloadMedia::photos, AutoDownloadRule::always);
  // The first picture's 5 bytes fit into the limit of 8. The second would bring the day to 10 and
  // has to stay out.
  ChatAutoDownloadSettings::setDayLimitBytes(8);
  links.setLinks({NetworkLink::wifi});
  for (const char* path : {"/media/day-1.jpg", "/media/day-2.jpg"}) backend.on("GET", path, FakeReply::raw(200, "bytes"));
  auto first = bubble(attachment(ChatAttachmentKind::image, "/media/day-1.jpg", "day-1.jpg", 5));
  ASSERT_TRUE(driveUntil(clock, [&] { return first->downloadState().phase == Phase::done; }));
  // The count is waited for separately, as it may be written after the download reports done.
  // Making the second bubble earlier could let it see a total of 0. The day is the local date of
  // the test clock.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return ChatAutoDownloadSettings::fetchedOn(clock.nowUtc().toLocalTime().date()) == 5;
  })) << "what came unasked is counted";
  auto second = bubble(attachment(ChatAttachmentKind::image, "/media/day-2.jpg", "day-2.jpg", 5));
  settle(600);
  EXPECT_EQ(hits("/media/day-2.jpg"), 0) << "5 more would pass the day's 8";
  // Taking the notice uses it up, so false means that the bubble has already taken it.
  EXPECT_FALSE(ChatAutoDownloadSettings::takeLimitNotice()) << "the bubble told the user already";
  // The limit holds back only what nobody asked for. The same bubble, refused a moment ago,
  // fetches as soon as the user asks.
  second->tapDownload();
  ASSERT_TRUE(driveUntil(clock, [&] { return second->downloadState().phase == Phase::done; })) << "asked for, it comes";
}
