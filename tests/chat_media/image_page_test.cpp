// The full-screen picture: which pages offer a menu, a tap and the close
// button leave, a long press opens the menu, and the buttons follow a
// right-to-left layout.

#include "features/messages/presentation/widgets/fullscreen_image_page.h"
#include "chat_media_support.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include <memory>

namespace {

// Exercises the full-screen picture through presses, wheel notches and keys sent to the page. Its
// two ways out are observed from outside: the presenter counts the sheets it is asked to show, and
// the fixture counts calls of the close callback. That callback only counts, so the page stays
// open and one test can leave it several times. How long a press lasts is set by moving the
// fixture's clock between press and release.
class CountingPresenter : public HalvixOverlayPresenter {
public:
  int sheets = 0;
  // The sheet is built, as a real presenter would do, then dropped. The empty result stands for a
  // menu left without a choice.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++sheets;
    QWidget* sheet = request.build([](const QVariant&) {});
    sheet->deleteLater();
    co_return QVariant();
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

QImage picture() {
  QImage image(640, 400, QImage::Format_RGB32);
  image.fill(QColor(60, 140, 200));
  return image;
}


}  // namespace

class ImagePage : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override { HalvixOverlayPresenter::setInstance(nullptr); }
  // The size of 480 × 720 is what the pan limits and pointer positions below are worked out from.
  std::unique_ptr<FullscreenImagePage> page(std::optional<QString> localPath, std::optional<ChatMediaActions> actions) {
    auto p = std::make_unique<FullscreenImagePage>(picture(), "photo.jpg", localPath, actions, [this] { ++closed; });
    p->resize(480, 720);
    p->show();
    return p;
  }
  CountingPresenter presenter;
  int closed = 0;
};

TEST_F(ImagePage, MenuOnlyWithSomethingToOffer) {
  // A file without any bytes is nothing to offer, so with no actions given either, the menu button
  // stays hidden.
  QFile empty(dir.filePath("empty.jpg"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  auto bare = page(empty.fileName(), std::nullopt);
  EXPECT_FALSE(bare->findChild<QToolButton*>("fullscreen-image-menu")->isVisible());
  QTest::mousePress(bare.get(), Qt::LeftButton, {}, QPoint(240, 360));
  // Held for 800 ms of the fixture's clock, the press counts as long: without a menu it opens no
  // sheet, and it must not pass for a tap that closes the page.
  clock.advance(Millis(800));
  QTest::mouseRelease(bare.get(), Qt::LeftButton, {}, QPoint(240, 360));
  EXPECT_EQ(presenter.sheets, 0);
  EXPECT_EQ(closed, 0);

  // Here there is no local file, and the callbacks alone are enough for a menu.
  auto withActions = page(std::nullopt, ChatMediaActions{{}, [] {}, [] {}});
  EXPECT_TRUE(withActions->findChild<QToolButton*>("fullscreen-image-menu")->isVisible());
  QTest::mousePress(withActions.get(), Qt::LeftButton, {}, QPoint(240, 360));
  clock.advance(Millis(800));
  QTest::mouseRelease(withActions.get(), Qt::LeftButton, {}, QPoint(240, 360));
  ASSERT_TRUE(driveUntil(clock, [&] { return presenter.sheets == 1; }));
  ChatMediaTest::shoot(*withActions, "image_page");
}

TEST_F(ImagePage, TapAndCloseLeaveAndButtonsFollowTheReadingDirection) {
  auto p = page(std::nullopt, ChatMediaActions{{}, [] {}, {}});
  QTest::mouseClick(p.get(), Qt::LeftButton, {}, QPoint(240, 360));
  EXPECT_EQ(closed, 1);
  QTest::mouseClick(p->findChild<QToolButton*>("fullscreen-image-close"), Qt::LeftButton);
  EXPECT_EQ(closed, 2);
  auto* menu = p->findChild<QToolButton*>("fullscreen-image-menu");
  auto* close = p->findChild<QToolButton*>("fullscreen-image-close");
  EXPECT_LT(menu->x(), close->x());
  p->setLayoutDirection(Qt::RightToLeft);
  // A width other than 480 makes sure a resize follows the change of direction.
  p->resize(481, 720);
  QCoreApplication::processEvents();
  EXPECT_GT(menu->x(), close->x());
  ChatMediaTest::shoot(*p, "image_page_rtl");
}

TEST_F(ImagePage, TheWheelMagnifiesADragMovesWithinTheEdgesAndASwipeDownOrEscapeLeaves) {
  auto p = page(std::nullopt, std::nullopt);
  const QPoint centre(240, 360);
  // The sign gives the direction and the size the number of notches, 120 units each.
  const auto wheel = [&](int steps) {
    for (int i = 0; i < std::abs(steps); ++i) {
      QWheelEvent e(QPointF(centre), QPointF(p->mapToGlobal(centre)), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(p.get(), &e);
    }
  };
  // More notches than needed, so the limit is what stops the zoom.
  wheel(20);
  EXPECT_DOUBLE_EQ(p->zoom(), FullscreenImagePage::maxZoom) << "five times at most";
  // The 640 × 400 picture fills 480 × 300 at rest, 2400 × 1500 at five times:
  // it moves at most 960 sideways and 390 up or down.
  QTest::mousePress(p.get(), Qt::LeftButton, {}, centre);
  // The pointer's x is held at 479, moving 239 to the right, while y runs 2000 down. The vertical
  // pan therefore has to stop at its limit, (1500 - 720) / 2 = 390, and the horizontal one stays
  // below (2400 - 480) / 2 = 960.
  for (int x = 240; x <= 2240; x += 100) QTest::mouseMove(p.get(), QPoint(std::min(x, 479), 360 + (x - 240)));
  QTest::mouseRelease(p.get(), Qt::LeftButton, {}, QPoint(479, 719));
  EXPECT_LE(p->pan().x(), 960);
  EXPECT_DOUBLE_EQ(p->pan().y(), 390);
  EXPECT_EQ(closed, 0) << "a drag over a magnified picture moves it and stays";
  // As many notches back stop at the resting size, where the pan left by the drag must be gone
  // too.
  wheel(-20);
  EXPECT_DOUBLE_EQ(p->zoom(), 1.0);
  EXPECT_EQ(p->pan(), QPointF()) << "back in place at rest";

  // The same kind of downward drag, now at rest: 200 pixels down and 10 sideways call the close
  // callback, where 2000 down did not while the picture was magnified.
  QTest::mousePress(p.get(), Qt::LeftButton, {}, QPoint(240, 200));
  QTest::mouseMove(p.get(), QPoint(245, 300));
  QTest::mouseMove(p.get(), QPoint(250, 400));
  QTest::mouseRelease(p.get(), Qt::LeftButton, {}, QPoint(250, 400));
  EXPECT_EQ(closed, 1) << "a swipe down leaves";
  EXPECT_TRUE(p->findChild<QWidget*>("fullscreen-image-dismiss"));
  QTest::keyClick(p.get(), Qt::Key_Escape);
  EXPECT_EQ(closed, 2);
}
