// The album gallery's motion and saving: a turn to the next page slides it
// in over 300 ms in either reading direction, the pages follow a swipe and
// settle, a magnified picture pans within its edges instead of turning, and
// the save button keeps the page's own copy or says it could not.

#include "features/messages/presentation/widgets/chat_image_album.h"
#include "chat_media_support.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "platform/gallery_saver.h"
#include "support/recording_presenter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Drives the album gallery with synthetic mouse, wheel and key events and reads back its index,
// its shift and the positions of its pages. Pictures are encoded in memory and travel as inline
// thumbnails, so a page turns to the backend only where a case gives it an address. Animations run
// on the fixture's clock, which step() moves by hand, so slide positions can be checked at exact
// times. Saving goes to a fake gallery and notices to a recorder, both installed before a test and
// withdrawn after it.
QByteArray picture(QColor color, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

class PictureGallery : public GallerySaver {
public:
  bool allow = true;
  QStringList saved;
  bool hasAccess(Kind) override { return allow; }
  bool requestAccess(Kind) override { return allow; }
  // Does not look at allow, so a caller that saves without asking for access would still be
  // recorded and fail the refusal case. Any kind but image throws, which catches a picture saved
  // under the wrong kind.
  QString saveFile(const QString& path, Kind kind) override {
    if (kind != Kind::image) throw std::runtime_error("not a picture");
    saved << path;
    return path;
  }
  // Leaves no record, so a page saved as bytes instead of as its file would fail the check on
  // saved.
  QString saveBytes(const QByteArray&, const QString& name, Kind) override { return name; }
};

}  // namespace

class GalleryPaging : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&snacks);
    auto g = std::make_unique<PictureGallery>();
    // The raw pointer is taken before ownership moves away. It lets tests switch access and read
    // the saved paths, and is good until TearDown removes the instance.
    gallery = g.get();
    GallerySaver::setInstance(std::move(g));
  }
  void TearDown() override {
    GallerySaver::setInstance(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    ChatMediaWorld::TearDown();
  }
  // Pages with thumbnails only: nothing to fetch.
  QList<ChatAttachment> offline(int n) const {
    QList<ChatAttachment> out;
    for (int i = 0; i < n; ++i) {
      ChatAttachment a;
      a.kind = ChatAttachmentKind::image;
      a.fileName = QStringLiteral("%1.jpg").arg(i);
      a.thumbnailUrl = QStringLiteral("data:image/jpeg;base64,") +
                       QString::fromLatin1(picture(QColor::fromHsv(i * 70, 160, 200), QSize(40, 30)).toBase64());
      out << a;
    }
    return out;
  }
  // Shows a page 400 pixels wide, the unit behind the shifts expected below: one whole page away
  // is a shift of 400. Pending events run before it is returned, so its first layout is done.
  std::unique_ptr<ChatImageGalleryPage> gallery_(QList<ChatAttachment> attachments, int index) {
    auto g = std::make_unique<ChatImageGalleryPage>(std::move(attachments), index, [](int, const QString&) {});
    g->resize(400, 600);
    g->show();
    QCoreApplication::processEvents();
    return g;
  }
  QString file(const QString& name, QSize size) const {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(picture(Qt::darkCyan, size));
    return path;
  }
  // Moves time in ticks of 10 ms and handles events after each, so an animation passes through its
  // intermediate frames instead of jumping to the end. A remainder below 10 ms is dropped: 55
  // would advance 50.
  void step(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      clock.advance(Millis(10));
      QCoreApplication::processEvents();
    }
  }
  // Moves in five equal parts, so a distance of -120 arrives as -24, -48, -72, -96 and -120. With
  // release false the button stays down, letting the caller inspect the held state; it must then
  // send the release itself.
  static void drag(QWidget* w, QPoint from, QPoint by, bool release = true) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 5; ++i) {
      QMouseEvent move(QEvent::MouseMove, QPointF(from + by * i / 5), w->mapToGlobal(QPointF(from + by * i / 5)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &move);
    }
    if (release) QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
  }

  RecordingPresenter snacks;
  PictureGallery* gallery = nullptr;
};

TEST_F(GalleryPaging, ATurnSlidesInFromTheSideInEitherDirection) {
  for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    const int side = direction == Qt::LeftToRight ? 1 : -1;  // where the next page waits
    auto g = gallery_(offline(4), 1);
    g->setLayoutDirection(direction);
    // The index changes first and the new page then travels in. The shift is the current page's
    // offset from its resting place, so it starts a full width away and runs to zero.
    g->setIndex(2);
    EXPECT_EQ(g->index(), 2);
    EXPECT_EQ(g->counterText(), "3 / 4") << "the counter turns at once";
    EXPECT_EQ(g->shift(), side * 400);
    EXPECT_EQ(g->pageAt(1)->x(), 0) << "the old page is still where it was";
    EXPECT_TRUE(g->pageAt(1)->isVisible());
    // At 50 of 300 ms the rest of the way is (5/6)³ × 400, about 231 pixels, so both pages are
    // visible in the picture taken here.
    step(50);
    ChatMediaTest::shoot(*g, direction == Qt::LeftToRight ? "image_gallery_sliding" : "image_gallery_sliding_rtl");
    step(100);
    // Half the time, seven eighths of the way (ease-out cubic).
    EXPECT_NEAR(g->shift(), side * 400 * 0.125, 8);
    EXPECT_EQ(g->pageAt(2)->x(), int(std::lround(g->shift())));
    // 150 + 160 = 310 ms, just past the end of the slide, when the old page must be hidden as
    // well.
    step(160);
    EXPECT_EQ(g->shift(), 0);
    EXPECT_FALSE(g->isSliding());
    EXPECT_FALSE(g->pageAt(1)->isVisible());
    EXPECT_EQ(g->pageAt(3), nullptr) << "no page beyond the one shown is made";

    // A longer jump does not slide.
    g->setIndex(0);
    // From index 2 to 0 is two pages, so the target is in place at once without any time passing.
    EXPECT_EQ(g->shift(), 0);
    EXPECT_FALSE(g->isSliding());
  }
}

TEST_F(GalleryPaging, PagesFollowASwipeAndSettle) {
  auto g = gallery_(offline(3), 0);
  const QPoint centre(200, 300);
  // The rows share one gallery and depend on their order: the third leaves it on page 1, which is
  // where the fourth has to start to be able to swipe back to page 0. Before the first page there
  // is nothing to show, so a pull of 90 moves it by a third, 30.
  const struct {
    const char* name;
    int dx;
    int index;      // after the swipe settles
    double during;  // the current page's shift while held
  } cases[] = {
      {"a short swipe goes back", -40, 0, -40},
      {"past the first page it only gives a little", 90, 0, 30},
      {"a long swipe turns", -120, 1, -120},
      {"and back again", 120, 0, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = g->index();
    // The button stays down, so the checks up to the release see the pages under the finger.
    drag(g.get(), centre, QPoint(c.dx, 0), false);
    EXPECT_NEAR(g->shift(), c.during, 1);
    EXPECT_EQ(g->pageAt(before)->x(), int(c.during));
    if (c.index != before) ChatMediaTest::shoot(*g, "image_gallery_swiping");
    if (c.dx < 0 || before > 0) {
      // The page the gap shows is there, one width away.
      const int revealed = c.dx < 0 ? before + 1 : before - 1;
      ASSERT_TRUE(g->pageAt(revealed));
      EXPECT_TRUE(g->pageAt(revealed)->isVisible());
      // At -120 the next page stands at -120 + 400 = 280; at 120 the previous one stands at 120 -
      // 400 = -280.
      EXPECT_EQ(g->pageAt(revealed)->x(), int(c.during) + (c.dx < 0 ? 400 : -400));
    }
    // Ends the drag begun above. The index is decided on release, before the settling slide has
    // had any time to run.
    QTest::mouseRelease(g.get(), Qt::LeftButton, {}, centre + QPoint(c.dx, 0));
    EXPECT_EQ(g->index(), c.index);
    step(320);
    EXPECT_EQ(g->shift(), 0);
    EXPECT_TRUE(g->isVisible()) << "a swipe sideways never closes";
  }
}

TEST_F(GalleryPaging, AMagnifiedPicturePansWithinItsEdgesInsteadOfTurning) {
  QList<ChatAttachment> pages = offline(2);
  pages[0].localPath = file("wide.jpg", QSize(1200, 900));
  auto g = gallery_(pages, 0);
  ChatGalleryImage* image = g->pageAt(0);
  ASSERT_TRUE(driveUntil(clock, [&] { return image->showsFullImage(); }));
  EXPECT_FALSE(image->canPan()) << "at its fitted size there is nothing to pan";
  // Four wheel notches of 120 units magnify by 1.25 each, giving about 2.44.
  for (int i = 0; i < 4; ++i) {
    QWheelEvent wheel(QPointF(200, 300), g->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Where the wheel really lands: the gallery, under pages that let the pointer through.
    QWidget* under = g->childAt(200, 300);
    QCoreApplication::sendEvent(under ? under : g.get(), &wheel);
  }
  ASSERT_NEAR(image->zoom(), 1.25 * 1.25 * 1.25 * 1.25, 1e-6);
  ASSERT_TRUE(image->canPan());
  image->grab();  // decoded at its first paint
  // Fitted 400 × 300 at 2.44×: 976 × 732 in a 400 × 600 page, so it moves
  // at most 288 sideways and 66 up or down.
  drag(g.get(), QPoint(200, 300), QPoint(-50, 20));
  EXPECT_EQ(g->index(), 0);
  EXPECT_EQ(g->shift(), 0) << "the pager stays";
  // Accepts -51 to -33, so the picture may follow the pointer for slightly less than the whole 50
  // pixels.
  EXPECT_NEAR(image->pan().x(), -50 + 8, 9);
  EXPECT_GT(image->pan().y(), 0);
  drag(g.get(), QPoint(200, 300), QPoint(-600, 300));
  // The limit is half of what overhangs the page: (976 - 400) / 2 = 288 and (732 - 600) / 2 = 66.
  // The drag of 600 by 300 goes well past both, so the pan must stop there.
  EXPECT_NEAR(image->pan().x(), -288, 1);
  EXPECT_NEAR(image->pan().y(), 66, 1);
  EXPECT_EQ(g->index(), 0) << "a magnified picture does not turn";
  EXPECT_TRUE(g->isVisible());
}

TEST_F(GalleryPaging, SavingKeepsThePagesCopyOrSaysItCouldNot) {
  backend.on("GET", "/album/fetched.jpg", FakeReply::raw(200, picture(Qt::darkRed, QSize(300, 200)), "image/jpeg"));
  // This request stays open, which keeps its page without a full copy for as long as the case
  // lasts.
  backend.on("GET", "/album/slow.jpg", FakeReply::never());
  const QString own = file("own.jpg", QSize(300, 200));
  const struct {
    const char* name;
    std::optional<QString> localPath;
    QString url;
    bool allow;
    bool waitForCopy;
    bool saved;
  } cases[] = {
      {"the attachment's own copy", own, QString(), true, false, true},
      {"a copy the gallery fetched", std::nullopt, "/album/fetched.jpg", true, true, true},
      {"still downloading", std::nullopt, "/album/slow.jpg", true, false, false},
      {"no copy and no address", std::nullopt, QString(), true, false, false},
      {"a gallery that refuses", own, QString(), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gallery->allow = c.allow;
    gallery->saved.clear();
    QList<ChatAttachment> pages = offline(1);
    pages[0].localPath = c.localPath;
    // An empty address is kept empty; passing it through address() would give the page something
    // to fetch.
    pages[0].url = c.url.isEmpty() ? QString() : address(c.url);
    auto g = gallery_(pages, 0);
    // Only the fetched copy is waited for. The other cases get 50 ms, so the slow download is
    // still open when the button is clicked.
    if (c.waitForCopy) ASSERT_TRUE(driveUntil(clock, [&] { return g->pageAt(0)->showsFullImage(); }));
    else step(50);
    QTest::mouseClick(g->findChild<QToolButton*>("chat-image-gallery-save"), Qt::LeftButton);
    // A missing copy and a refused gallery end in the same notice, so the list of saved paths is
    // checked as well.
    EXPECT_EQ(snacks.lastText(), c.saved ? "Saved to Photos" : "Couldn't save — check permissions");
    if (c.saved) {
      ASSERT_EQ(gallery->saved.size(), 1);
      EXPECT_EQ(gallery->saved[0], *g->pathFor(0));
      EXPECT_TRUE(QFileInfo::exists(gallery->saved[0]));
    } else {
      EXPECT_TRUE(gallery->saved.isEmpty());
    }
  }
  // The download manager is a shared instance that outlives the page, and this request would not
  // end by itself.
  AttachmentDownloadManager::instance().cancel(address("/album/slow.jpg"));
}

TEST_F(GalleryPaging, TheArrowsWorkWithoutAClickFirst) {
  QWidget window;
  window.resize(400, 600);
  auto* g = new ChatImageGalleryPage(offline(3), 0, [](int, const QString&) {}, &window);
  g->resize(400, 600);
  auto* before = new QWidget(&window);  // had the focus in the page under it
  before->setFocusPolicy(Qt::StrongFocus);
  window.show();
  window.activateWindow();
  // Qt gives keyboard focus only within the active window, so the focus checks mean nothing before
  // this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  g->hide();
  before->setFocus();
  g->show();
  before->setFocus();  // the page below, going, takes the focus along
  // The gallery's claim to the focus has to hold after the other widget took it, so it is checked
  // once pending events have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), g) << "a shown gallery takes the keyboard";
  // Sent to whichever widget holds the focus, not to the gallery by name, so the turn proves the
  // keys really arrive there.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(g->index(), 1);
}
