// Images sent together: the album's grid for one to five and twelve
// images, and the gallery it opens as a page of the navigator, which
// fetches only the page it shows, tells the owner each copy with its index,
// counts its pages and leaves by its close button.

#include "chat_media_support.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "features/messages/presentation/widgets/chat_image_album.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <utility>
#include <vector>

using ChatMediaTest::Background;

namespace {

// Checks the album grid as plain geometry first and then as widgets, and follows a tap on a tile
// into the gallery page that the navigator opens. Attachments have a backend address for the full
// picture and an inline JPEG as thumbnail, so any request in the backend's log comes from wanting
// the full picture. The gallery reports fetched copies through a callback with index and path,
// which the tests collect. Much of this happens asynchronously, so conditions are awaited with
// driveUntil before the results are read.
QByteArray jpeg(QColor color, QSize size = QSize(80, 60)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

// The remainder keeps the hue below 360 in longer albums: picture 8 gets 376 - 360 = 16.
QColor hue(int i) { return QColor::fromHsv((i * 47) % 360, 150, 200); }

}  // namespace

class ImageAlbum : public ChatMediaWorld {
protected:
  // Both sources are filled in on purpose: the thumbnail can be drawn at once, while the address
  // makes an unwanted fetch show up in the request log.
  QList<ChatAttachment> album(int n) const {
    QList<ChatAttachment> out;
    for (int i = 0; i < n; ++i) {
      ChatAttachment a;
      a.kind = ChatAttachmentKind::image;
      a.url = address(QStringLiteral("/album/%1.jpg").arg(i));
      a.fileName = QStringLiteral("%1.jpg").arg(i);
      a.albumId = QStringLiteral("trip");
      a.thumbnailUrl = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg(hue(i)).toBase64());
      out << a;
    }
    return out;
  }
};

TEST_F(ImageAlbum, GridForOneToFiveAndTwelveImages) {
  // Two tiles share the width of 246 with a gap of 2: (246 - 2) / 2 = 122, the second starting at
  // 124. A single picture is 246 × 0.72 = 177.12 high. The wide one of three is 246 × 0.52 =
  // 127.92 high, so the row below starts at 129.92 and ends at 251.92. From four pictures on there
  // are four tiles, and the last counts the rest: 12 - 4 = 8.
  const struct {
    int n;
    QSizeF size;
    std::vector<QRectF> boxes;
    int more;  // on the fourth tile
  } cases[] = {
      {1, {246, 177.12}, {{0, 0, 246, 177.12}}, 0},
      {2, {246, 122}, {{0, 0, 122, 122}, {124, 0, 122, 122}}, 0},
      {3, {246, 251.92}, {{0, 0, 246, 127.92}, {0, 129.92, 122, 122}, {124, 129.92, 122, 122}}, 0},
      {4, {246, 246}, {{0, 0, 122, 122}, {124, 0, 122, 122}, {0, 124, 122, 122}, {124, 124, 122, 122}}, 0},
      {5, {246, 246}, {{0, 0, 122, 122}, {124, 0, 122, 122}, {0, 124, 122, 122}, {124, 124, 122, 122}}, 1},
      {12, {246, 246}, {{0, 0, 122, 122}, {124, 0, 122, 122}, {0, 124, 122, 122}, {124, 124, 122, 122}}, 8},
  };
  QWidget panel;
  auto* row = new QHBoxLayout(&panel);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const auto tiles = ChatImageAlbum::layoutFor(c.n);
    ASSERT_EQ(tiles.size(), qsizetype(c.boxes.size()));
    for (int i = 0; i < tiles.size(); ++i) {
      EXPECT_EQ(tiles[i].index, i);
      EXPECT_EQ(tiles[i].box, c.boxes[i]);
      EXPECT_EQ(tiles[i].moreCount, i == 3 ? c.more : 0);
    }
    auto* a = new ChatImageAlbum(album(c.n), {}, &panel);
    row->addWidget(a, 0, Qt::AlignTop);
    EXPECT_EQ(a->findChildren<QWidget*>(QRegularExpression("^chat-image-album-tile-")).size(), qsizetype(c.boxes.size()));
    // The widget has whole pixels, so the heights are rounded: 177.12 becomes 177 and 251.92
    // becomes 252.
    EXPECT_EQ(a->size(), QSizeF(246, c.size.height()).toSize());
  }
  panel.setAutoFillBackground(true);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::Window, QColor(244, 245, 248));
  panel.setPalette(pal);
  panel.show();
  ChatMediaTest::shoot(panel, "image_album_1_to_5_and_12");
  EXPECT_TRUE(backend.requests().isEmpty()) << "inline thumbnails fetch nothing";

  // Right to left the grid mirrors: the first image is where reading starts.
  panel.setLayoutDirection(Qt::RightToLeft);
  QCoreApplication::processEvents();
  for (auto* a : panel.findChildren<ChatImageAlbum*>()) {
    // The number of tiles stands in for the number of pictures. Albums of 5 and 12 therefore ask
    // for the layout of 4, whose boxes are the same; only the count on the last tile differs, and
    // it is not compared here.
    const auto tiles = ChatImageAlbum::layoutFor(int(a->findChildren<QWidget*>(QRegularExpression("^chat-image-album-tile-")).size()));
    for (const auto& t : tiles) {
      const QRect placed = a->findChild<QWidget*>(QStringLiteral("chat-image-album-tile-%1").arg(t.index))->geometry();
      // A box is mirrored by measuring its right edge from the other side: the first tile, 0 to
      // 122, lands at 246 - 122 = 124. Fractions are widened to whole pixels, so 129.92 to 251.92
      // becomes 129 to 252.
      EXPECT_EQ(placed, QRectF(a->width() - t.box.right(), t.box.top(), t.box.width(), t.box.height()).toAlignedRect());
    }
  }
  ChatMediaTest::shoot(panel, "image_album_1_to_5_and_12_rtl");
}

TEST_F(ImageAlbum, TheGalleryOpensAtTheTappedImageAndFetchesOnlyThePageItShows) {
  // Every picture could be served, so fetching a wrong page would succeed and be counted below.
  for (int i = 0; i < 7; ++i)
    backend.on("GET", QStringLiteral("/album/%1.jpg").arg(i), FakeReply::raw(200, jpeg(hue(i), QSize(640, 480)), "image/jpeg"));
  QList<std::pair<int, QString>> resolved;
  Navigator nav;
  nav.resize(480, 720);
  nav.show();
  // Stays null until the navigator runs the route's builder, which is why the wait below tests it
  // before the route's name.
  ChatImageAlbum* albumView = nullptr;
  Background<QVariant> base(nav.pushRoute(std::make_unique<Route>(RouteSettings{QStringLiteral("chat"), {}}, [&](Route&) {
    auto* holder = new QWidget;
    albumView = new ChatImageAlbum(album(7), [&](int i, const QString& p) { resolved.append({i, p}); }, holder);
    return holder;
  })));
  ASSERT_TRUE(driveUntil(clock, [&] { return albumView && nav.currentName() == "chat"; }));
  QWidget* tile = albumView->findChild<QWidget*>("chat-image-album-tile-2");
  ASSERT_TRUE(tile);
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  ASSERT_TRUE(driveUntil(clock, [&] { return nav.currentName() == "chat-image-gallery"; }));
  auto* page = dynamic_cast<ChatImageGalleryPage*>(nav.currentRoute()->page());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->counterText(), "3 / 7");
  EXPECT_EQ(page->findChild<QLabel*>("chat-image-gallery-counter")->text(), "3 / 7");
  // The page may not exist yet, so its pointer is tested before it is asked for the picture.
  ASSERT_TRUE(driveUntil(clock, [&] { return page->pageAt(2) && page->pageAt(2)->showsFullImage(); }));
  ASSERT_EQ(resolved.size(), 1);
  EXPECT_EQ(resolved[0].first, 2);
  // The owner is told the same path that the gallery itself goes on using.
  EXPECT_EQ(page->pathFor(2), resolved[0].second);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/album/%1.jpg").arg(i)).size(), i == 2 ? 1 : 0) << i;
  // The picture arrives independently of the route's transition, which must be over before the
  // screenshot.
  ASSERT_TRUE(driveUntil(clock, [&] { return !nav.isAnimating(); }));
  ChatMediaTest::shoot(nav, "image_gallery_3_of_7");

  // Sent straight to the page, so this turn does not depend on which widget has the focus.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(page, &right);
  EXPECT_EQ(page->counterText(), "4 / 7");
  ASSERT_TRUE(driveUntil(clock, [&] { return page->pageAt(3) && page->pageAt(3)->showsFullImage(); }));
  EXPECT_EQ(resolved.last().first, 3);
  EXPECT_EQ(page->pageAt(4), nullptr) << "pages are made as they are reached";

  page->setLayoutDirection(Qt::RightToLeft);
  // One pixel wider than the navigator's 480, so the page really gets a resize and lays out its
  // bar in the new direction.
  page->resize(481, 720);
  QCoreApplication::processEvents();
  auto* close = page->findChild<QToolButton*>("chat-image-gallery-close");
  EXPECT_LT(close->x(), page->findChild<QLabel*>("chat-image-gallery-counter")->x()) << "the bar mirrors right to left";
  ChatMediaTest::shoot(*page, "image_gallery_rtl");
  // Closing goes through the navigator: the chat route becomes current again.
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_TRUE(driveUntil(clock, [&] { return nav.currentName() == "chat"; }));
}

TEST_F(ImageAlbum, OneImageHasNoCounterAndARecordedCopyIsNotFetched) {
  QList<ChatAttachment> one = album(1);
  const QString file = QDir(mediaDir()).filePath("mine.jpg");
  QDir().mkpath(mediaDir());
  {
    // The inner scope closes the file, so its bytes are on disk before the page reads them.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg(Qt::darkGreen, QSize(300, 200)));
  }
  // The address stays set beside the local copy, so the empty request log at the end shows that
  // the copy was preferred.
  one[0].localPath = file;
  int told = 0;
  ChatImageGalleryPage page(one, 0, [&](int, const QString&) { ++told; });
  page.resize(400, 600);
  page.show();
  ASSERT_TRUE(driveUntil(clock, [&] { return page.pageAt(0)->showsFullImage(); }));
  EXPECT_FALSE(page.findChild<QLabel*>("chat-image-gallery-counter")->isVisible());
  EXPECT_EQ(page.pathFor(0), file);
  EXPECT_EQ(told, 0) << "the owner already knows its own path";
  EXPECT_TRUE(backend.requests().isEmpty());
}
