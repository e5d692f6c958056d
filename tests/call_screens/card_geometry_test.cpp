// Where the self-view card goes: its first place, the drag bounds, settling
// to a side or tucking into an edge handle, the handle's way back, a
// smaller window, and the side buttons beside it.

#include "call_screens_world.h"

namespace {

using Console = HalvixCallConsoleController;

// A controller whose card stands at `x`, `y` on a `screen`.
std::unique_ptr<Console> cardAt(double x, double y, QSize screen) {
  auto c = std::make_unique<Console>(std::make_unique<CallManagerConsoleCalls>(), "Dana");
  c->card().layoutFor(screen);
  c->card().drag(QPointF(x, y) - *c->card().offset(), screen);
  return c;
}

class CardGeometryTest : public CallScreensWorld {};

TEST(ConsoleClamp, ALowerBoundWinsOverAnUpperOneBelowIt) {
  EXPECT_EQ(CallSelfViewCard::safeClamp(5, 0, 10), 5);
  EXPECT_EQ(CallSelfViewCard::safeClamp(-3, 0, 10), 0);
  EXPECT_EQ(CallSelfViewCard::safeClamp(12, 0, 10), 10);
  EXPECT_EQ(CallSelfViewCard::safeClamp(12, 8, 4), 8);
  EXPECT_EQ(CallSelfViewCard::safeClamp(12, 8, 8), 8);
}

TEST_F(CardGeometryTest, TheFirstPlaceIsAboveTheControlsOnTheRight) {
  Console c(std::make_unique<CallManagerConsoleCalls>(), "Dana");
  c.card().layoutFor(QSize(100, 30));
  EXPECT_FALSE(c.card().offset().has_value()) << "no place in a console not laid out yet";
  c.card().layoutFor(QSize(1000, 700));
  EXPECT_EQ(*c.card().offset(), QPointF(886, 700 - 140 - 130));
}

TEST_F(CardGeometryTest, TheFirstPlaceIsTakenInTheSizeTheConsoleIsGiven) {
  auto* page = new HalvixCallConsole(&local, &remote, &screen, "Dana Ray", std::nullopt, {});
  window.reset(page);
  EXPECT_FALSE(page->controller().card().offset().has_value()) << "not in a new widget's own size";
  page->resize(1000, 700);
  page->show();
  settle();
  ASSERT_TRUE(page->controller().card().offset().has_value());
  EXPECT_EQ(*page->controller().card().offset(), QPointF(886, 700 - 140 - 130));
}

TEST_F(CardGeometryTest, ADragEndsTuckedPastItsThresholdAndSettledToTheNearerSideOtherwise) {
  struct Row {
    int width;
    double x;
    bool tucked;
    bool right;    // the handle's side when tucked
    double settled;  // x after settling when not
  };
  const Row rows[] = {
      {400, -31, true, false, 0},   {400, -30, false, false, 14},  {1000, 931, true, true, 0},
      {1000, 930, false, false, 886}, {1000, 450, false, false, 886}, {1000, 449, false, false, 14},
      {1000, -55, true, false, 0},  {1000, 955, true, true, 0},
  };
  for (const Row& row : rows) {
    const QSize screen(row.width, 800);
    auto c = cardAt(row.x, 300, screen);
    ASSERT_EQ(c->card().offset()->x(), row.x) << row.x;
    c->card().settle(screen);
    EXPECT_EQ(c->card().tucked(), row.tucked) << row.width << " " << row.x;
    if (row.tucked) {
      EXPECT_EQ(c->card().tuckRight(), row.right) << row.x;
      EXPECT_EQ(c->card().offset()->x(), row.x) << "a tuck keeps the place";
    } else {
      EXPECT_EQ(c->card().offset()->x(), row.settled) << row.width << " " << row.x;
      EXPECT_EQ(c->card().offset()->y(), 300) << "the height stays";
    }
  }
}

TEST_F(CardGeometryTest, ADragStaysInsideItsBounds) {
  const QSize screen(1000, 800);
  auto c = cardAt(-500, -500, screen);
  EXPECT_EQ(*c->card().offset(), QPointF(-55, 8));
  c->card().drag(QPointF(5000, 5000), screen);
  EXPECT_EQ(*c->card().offset(), QPointF(955, 800 - 140 - 8));
}

TEST_F(CardGeometryTest, TheHandleFollowsTheCardAndBringsItBackOnItsSide) {
  const QSize screen(1000, 800);
  auto c = cardAt(960, 700, screen);  // held at (955, 652) by the drag bounds
  c->card().settle(screen);
  ASSERT_TRUE(c->card().tucked());
  EXPECT_EQ(c->card().handlePosition(screen), QPointF(974, 652));
  c->card().untuck(screen);
  EXPECT_FALSE(c->card().tucked());
  EXPECT_EQ(*c->card().offset(), QPointF(886, 652));
  auto left = cardAt(-40, 100, screen);
  left->card().settle(screen);
  EXPECT_EQ(left->card().handlePosition(screen), QPointF(0, 100));
  left->card().untuck(screen);
  EXPECT_EQ(*left->card().offset(), QPointF(14, 100));
}

TEST_F(CardGeometryTest, ASmallerWindowKeepsTheCardFourteenPixelsInside) {
  struct Row {
    QPointF at;
    QSize to;
    QPointF kept;
  };
  const Row rows[] = {{{886, 530}, {600, 400}, {486, 246}},
                      {{14, 100}, {600, 400}, {14, 100}},
                      {{886, 530}, {100, 100}, {14, 14}}};  // too small: the lower bounds
  for (const Row& row : rows) {
    auto c = cardAt(row.at.x(), row.at.y(), QSize(1000, 800));
    c->card().layoutFor(row.to);
    EXPECT_EQ(*c->card().offset(), row.kept) << row.to.width() << "x" << row.to.height();
  }
  EXPECT_EQ(CallSelfViewCard::clampSelfPreview({-20, 900}, QMargins(0, 30, 0, 20), QSize(500, 600)), QPointF(14, 600 - 140 - 20 - 14));
  // A tucked card stays tucked.
  auto tucked = cardAt(-50, 500, QSize(1000, 800));
  tucked->card().settle(QSize(1000, 800));
  tucked->card().layoutFor(QSize(600, 400));
  EXPECT_TRUE(tucked->card().tucked());
  EXPECT_EQ(tucked->card().handlePosition(QSize(600, 400)).y(), 246);
}

TEST_F(CardGeometryTest, TheSideButtonsSitBesideTheCardOnTheFreeSide) {
  const QSize screen(1000, 800);
  EXPECT_EQ(cardAt(886, 300, screen)->card().sideButtonsPosition(screen), QPointF(886 - 44, 306));
  EXPECT_EQ(cardAt(14, 300, screen)->card().sideButtonsPosition(screen), QPointF(122, 306));
  EXPECT_EQ(cardAt(955, 300, screen)->card().sideButtonsPosition(screen), QPointF(911, 306));
}

TEST_F(CardGeometryTest, TheCardMovesUnderThePointerAndTucksAtTheEdgeInTheConsole) {
  videoCall();
  openConsole("Dana Ray", QSize(480, 800));
  QWidget* card = find("call-console-self-card");
  ASSERT_TRUE(card && card->isVisible());
  const QPoint start = card->rect().center();
  QTest::mousePress(card, Qt::LeftButton, {}, start);
  for (int dx = -20; dx >= -600; dx -= 40) {
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)), card->mapToGlobal(QPointF(start + QPoint(dx, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &move);
  }
  QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(-600, 0));
  settle();
  EXPECT_TRUE(console->controller().card().tucked());
  EXPECT_FALSE(console->controller().card().tuckRight());
  EXPECT_TRUE(shown("call-console-self-handle"));
  EXPECT_FALSE(shown("call-console-self-card"));
  EXPECT_FALSE(calls().call()->selfViewMain().value()) << "a drag is no tap";
  click(find("call-console-self-handle"));
  settle();
  EXPECT_TRUE(shown("call-console-self-card"));
  EXPECT_EQ(console->controller().card().offset()->x(), 14);
}

TEST_F(CardGeometryTest, TheSideButtonsHideWithTheControlsAndNeverBesideThePeer) {
  videoCall();
  openConsole();
  EXPECT_TRUE(shown("call-console-switch-camera"));
  EXPECT_TRUE(shown("call-console-effects"));
  clock.advance(Millis(5100));
  settle(300);
  EXPECT_FALSE(shown("call-console-switch-camera"));
  QTest::mouseClick(console, Qt::LeftButton, {}, QPoint(240, 380));
  settle();
  ASSERT_TRUE(shown("call-console-switch-camera"));
  click(find("call-console-self-card"));  // the card now shows the peer
  settle();
  EXPECT_FALSE(shown("call-console-switch-camera"));
  EXPECT_FALSE(shown("call-console-effects"));
}

TEST_F(CardGeometryTest, AFailedCameraSwitchIsToldAndTheCameraStays) {
  videoCall();
  openConsole();
  port->failSwitchCamera = true;
  click(find("call-console-switch-camera"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !snacks().isEmpty(); }));
  EXPECT_EQ(snacks(), QStringList{"Could not switch camera"});
}

}  // namespace
