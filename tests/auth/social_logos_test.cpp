// The providers' logos on the sign-in buttons: nothing is fetched until the
// user starts to use the page; a fetched logo is shown in grey and kept for
// later screens; a failed fetch waits before the next try, longer after
// each failure. The sign-in page's app mark keeps its look.

#include "auth_test_support.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "features/auth/data/social_logo_store.h"
#include "features/auth/presentation/widgets/login_app_icon.h"
#include "features/auth/presentation/widgets/social_auth_buttons.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using std::chrono::minutes;

// One full round of fetches makes three requests, one for each path, which is the number the tests
// wait for.
const char* const kLogoPaths[] = {"/brand/google.png", "/brand/github.png", "/brand/microsoft.png"};
const char* const kProviders[] = {"google", "github", "microsoft"};

// Encodes a strongly red picture in memory, so that a logo shown without greying is easy to
// detect. The byte array is declared before the buffer that writes into it and therefore outlives
// it.
QByteArray redSquarePng() {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(QColor(220, 30, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class SocialLogosTest : public TestWorld {
protected:
  std::unique_ptr<SocialAuthButtons> show() {
    auto buttons = std::make_unique<SocialAuthButtons>();
    buttons->resize(400, 220);
    buttons->show();
    settle();
    return buttons;
  }
  // Moves the app clock 100 ms in 20 steps of 5 ms and handles events after each step, so that a
  // timer and the work it queues both get their turn. One large jump would give the events a
  // single pass.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      clock.advance(Millis(5));
      QCoreApplication::processEvents();
    }
  }
  // Counts from the start of the test, across screens, so a caller interested in one screen
  // compares with a count taken earlier.
  int logoRequests() const {
    int n = 0;
    for (const char* path : kLogoPaths) n += static_cast<int>(backend.requestsTo(path).size());
    return n;
  }
  static bool allLogos(const SocialAuthButtons& buttons) {
    for (const char* provider : kProviders)
      if (!buttons.button(provider)->hasLogo()) return false;
    return true;
  }
  // A key on the page: the user starts to use it.
  static void touch(SocialAuthButtons& buttons) { QTest::keyClick(buttons.button("google"), Qt::Key_Shift); }
  // The tests call this again to change the answer partway, for example from a failure to a
  // picture.
  void serveLogos(const FakeReply& reply) {
    for (const char* path : kLogoPaths) backend.on("GET", path, reply);
  }
  // One screen that the user touches: whether it asked for the logos, and
  // that it ended without any when it did.
  bool fetchedOnTouch() {
    // Taken before the page is shown, so a request made on showing would count as well.
    const int before = logoRequests();
    auto buttons = show();
    touch(*buttons);
    // A fetch reaches the loopback backend within a few milliseconds.
    const bool asked = driveUntil(clock, [&] { return logoRequests() == before + 3; }, 600);
    // The failure has to be handled before the caller moves the clock, because the wait for the
    // next try is measured from it. When nothing was asked, there is no reply to wait for.
    if (asked) settle();
    EXPECT_FALSE(buttons->button("google")->hasLogo());
    return asked;
  }
};

TEST_F(SocialLogosTest, LogosWaitForTheUsersFirstInputAndAreKeptForLaterScreens) {
  serveLogos(FakeReply::raw(200, redSquarePng(), "image/png"));
  auto buttons = show();
  clock.advance(Millis(60000));
  settle();
  EXPECT_EQ(logoRequests(), 0) << "a page left alone reaches for nothing";
  EXPECT_FALSE(buttons->button("google")->hasLogo());

  // A separate top-level window in the same application: a filter that listened to every key press
  // would wrongly start the fetch here.
  QWidget elsewhere;
  elsewhere.show();
  QTest::keyClick(&elsewhere, Qt::Key_A);
  settle();
  EXPECT_EQ(logoRequests(), 0) << "input in another window is not this page's";

  touch(*buttons);
  ASSERT_TRUE(driveUntil(clock, [&] { return allLogos(*buttons); }));
  EXPECT_EQ(logoRequests(), 3);
  // Drawn in grey: nothing of the red square's colour is left.
  const QImage shown = buttons->button("google")->grab().toImage();
  int reddish = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb px = shown.pixel(x, y);
      // Grey has equal channels, so its difference is 0, while the served red would give 220 - 30
      // = 190. The limit of 60 lies well between the two.
      if (qRed(px) - qGreen(px) > 60) ++reddish;
    }
  EXPECT_EQ(reddish, 0);
  // A different button this time: further input on the page must not start another round.
  QTest::keyClick(buttons->button("github"), Qt::Key_Shift);
  settle();
  EXPECT_EQ(logoRequests(), 3) << "one fetch per logo";

  auto later = std::make_unique<SocialAuthButtons>();
  // Checked before show() and before any input, so the logo has to be in place from construction.
  EXPECT_TRUE(allLogos(*later)) << "a kept logo is shown at once";
  later->show();
  touch(*later);
  settle();
  EXPECT_EQ(logoRequests(), 3) << "and is not fetched again";
}

TEST_F(SocialLogosTest, AFailedFetchWaitsLongerAfterEachFailureUntilOneSucceeds) {
  struct Case {
    const char* failure;
    FakeReply reply;
    bool silent;
  } cases[] = {
      {"not found", FakeReply::raw(404, "missing"), false},
      {"not a picture", FakeReply::raw(200, "<html>", "text/html"), false},
      {"no answer within the deadline", FakeReply::never(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // The case before this one ended with kept logos. The restart and the emptied cache folder let
    // each failure start with no logo and no earlier failures counted.
    restartApp();
    (void)QDir(AppPaths::cacheDir()).removeRecursively();
    serveLogos(c.reply);
    // Here the failure comes from the clock and not from a reply, so the page must stay open while
    // the time passes; fetchedOnTouch would close it too early.
    if (c.silent) {
      // The deadline runs on the app clock.
      const int before = logoRequests();
      auto buttons = show();
      touch(*buttons);
      ASSERT_TRUE(driveUntil(clock, [&] { return logoRequests() == before + 3; }));
      clock.advance(Millis(11000));
      settle();
    } else {
      ASSERT_TRUE(fetchedOnTouch()) << "the first try";
    }
    // 14 minutes is just inside the first wait of 15, and the 2 minutes added below make 16, just
    // past it.
    clock.advance(minutes(14));
    EXPECT_FALSE(fetchedOnTouch()) << "within 15 minutes of the first failure";
    clock.advance(minutes(2));
    // A quick refusal replaces the first answer, so the second failure is immediate in the silent
    // case too.
    serveLogos(FakeReply::raw(404, "missing"));
    EXPECT_TRUE(fetchedOnTouch()) << "after 15 minutes";
    // The second wait is twice the first: 29 minutes is too early, and 29 + 2 = 31 is late enough.
    clock.advance(minutes(29));
    EXPECT_FALSE(fetchedOnTouch()) << "the second failure waits 30 minutes";
    clock.advance(minutes(2));
    serveLogos(FakeReply::raw(200, redSquarePng(), "image/png"));
    auto buttons = show();
    touch(*buttons);
    ASSERT_TRUE(driveUntil(clock, [&] { return allLogos(*buttons); }));
    // Asked right after the fetch, with no time added: a failure still on record would make this
    // false.
    EXPECT_TRUE(SocialLogoStore::mayFetch(QUrl(BuildSettings::instance().string("socialLogoGoogle"))))
        << "a success forgets the failures";
  }
}

TEST_F(SocialLogosTest, TheWaitAfterFailuresDoublesAndStopsAtADay) {
  EXPECT_EQ(SocialLogoStore::retryWait(1), minutes(15));
  EXPECT_EQ(SocialLogoStore::retryWait(3), minutes(60));
  EXPECT_EQ(SocialLogoStore::retryWait(7), minutes(960));
  // The wait is 15 minutes doubled for each failure after the first. The seventh gives 15 x 64 =
  // 960; the eighth would give 1920, so it is held at 1440. The large counts check that the
  // doubling cannot overflow into a short or negative wait.
  for (int failures : {8, 9, 40, 1000}) EXPECT_EQ(SocialLogoStore::retryWait(failures), minutes(24 * 60)) << failures;
}

// The app mark against the same drawing painted directly: the gradient
// square built in bands keeps the look at every scale.
TEST_F(SocialLogosTest, TheAppMarkLooksAsPaintedInOneGo) {
  const HalvixColors c = hv();
  // 1.5 matters most here, since band edges can then fall between whole device pixels.
  for (qreal dpr : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(dpr);
    const QImage built = LoginAppIcon::pixmap(c, dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int tile = LoginAppIcon::kTile;
    QImage direct(built.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the corners outside the rounded square are compared
    // too.
    direct.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixels are read.
      QPainter p(&direct);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(dpr, dpr);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(0, 0, tile, tile), 22, 22);
      // The gradient spans the whole tile, although the square it fills is inset by 16 on each
      // side. Its corners therefore start partway into the colours; running the gradient over the
      // square alone would shift every shade.
      QLinearGradient g(0, 0, tile, tile);
      g.setColorAt(0, c.brandStart);
      g.setColorAt(0.5, c.brandMid);
      g.setColorAt(1, c.brandEnd);
      p.setBrush(g);
      p.drawRoundedRect(QRectF(16, 16, tile - 32, tile - 32), 14, 14);
      QFont f = HalvixContext::textTheme().headlineSmall.font();
      f.setWeight(QFont::Bold);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(QRectF(16, 16, tile - 32, tile - 32), Qt::AlignCenter, QStringLiteral("H"));
    }
    // The loop reads both images at the same coordinates, so a difference in size has to stop the
    // test first.
    ASSERT_EQ(built.size(), direct.size());
    int worst = 0;
    for (int y = 0; y < built.height(); ++y)
      for (int x = 0; x < built.width(); ++x) {
        const QRgb a = built.pixel(x, y);
        const QRgb b = direct.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      }
    // The largest difference in any channel, alpha included, at any pixel. 3 steps out of 255
    // leave room for rounding, but not for a visible seam.
    EXPECT_LE(worst, 3);
  }
}

}  // namespace
