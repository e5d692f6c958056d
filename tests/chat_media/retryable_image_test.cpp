// The network thumbnail that retries once by itself: a passing failure
// never shows the retry mark, two in a row do, a tap earns another
// automatic retry, and a pending retry dies with an address change or the
// view itself.

#include "chat_media_support.h"

#include "features/messages/data/chat_attachment.h"
#include "features/messages/presentation/widgets/retryable_network_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

// The bytes have to be a real encoded PNG, because the tests wait until the view holds a decoded,
// non-null image.
QByteArray png(QColor color) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(color);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}


}  // namespace

class RetryableImage : public ChatMediaWorld {
protected:
  std::unique_ptr<RetryableNetworkImage> view() {
    auto v = std::make_unique<RetryableNetworkImage>();
    v->resize(220, 160);
    v->show();
    return v;
  }
  int hits(const QString& path) const { return int(backend.requestsTo(path).size()); }
  // Advances the fake clock by `ms` in small steps with the loop turning.
  void advance(int ms) {
    // The division drops any remainder, so `ms` should be a multiple of 20: 2000 gives 100 steps.
    // Events are processed after each step, so a retry that falls due midway sends its request
    // before the clock moves on.
    for (int i = 0; i < ms / 20; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
};

TEST_F(RetryableImage, APassingFailureNeverShowsTheMark) {
  // The queued 500 answers the first request only, then the standing 200 takes over. That order
  // makes exactly two hits the expected total.
  backend.enqueue("GET", "/thumb/a.png", FakeReply::raw(500));
  backend.on("GET", "/thumb/a.png", FakeReply::raw(200, png(Qt::darkCyan), "image/png"));
  auto v = view();
  v->setSource(address("/thumb/a.png"), stableMediaKey(address("/thumb/a.png")));
  // The hit count alone would not be enough, since the backend can log a request before the view
  // has handled its reply.
  ASSERT_TRUE(driveUntil(clock, [&] { return hits("/thumb/a.png") == 1 && v->isRetryPending(); }));
  EXPECT_FALSE(v->hasFailed());
  ASSERT_TRUE(driveUntil(clock, [&] { return !v->image().isNull(); }));
  EXPECT_EQ(hits("/thumb/a.png"), 2);
  // The generation counts the automatic retry: one here, and back to zero once a new source is
  // set.
  EXPECT_EQ(v->generation(), 1);
  EXPECT_FALSE(v->hasFailed());
  EXPECT_FALSE(v->findChild<QWidget*>("retryable-image-failed")->isVisible());
  ChatMediaTest::shoot(*v, "retry_image_loaded");
}

TEST_F(RetryableImage, TwoFailuresShowTheMarkAndATapRetriesTwiceMore) {
  backend.on("GET", "/thumb/b.png", FakeReply::raw(404));
  auto v = view();
  v->setSource(address("/thumb/b.png"), stableMediaKey(address("/thumb/b.png")));
  ASSERT_TRUE(driveUntil(clock, [&] { return v->hasFailed(); }));
  EXPECT_EQ(hits("/thumb/b.png"), 2);
  QWidget* mark = v->findChild<QWidget*>("retryable-image-failed");
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->isVisible());
  ChatMediaTest::shoot(*v, "retry_image_failed");

  QTest::mouseClick(mark, Qt::LeftButton);
  // The failed state must clear within the click itself. Otherwise the wait below would pass at
  // once on the old failure.
  EXPECT_FALSE(v->hasFailed());
  ASSERT_TRUE(driveUntil(clock, [&] { return v->hasFailed(); }));
  EXPECT_EQ(hits("/thumb/b.png"), 4);
  // Two more seconds pass to show that the second pair of failures schedules nothing further.
  advance(2000);
  EXPECT_EQ(hits("/thumb/b.png"), 4);
}

TEST_F(RetryableImage, APendingRetryDiesWithAnAddressChangeOrTheView) {
  backend.on("GET", "/thumb/c.png", FakeReply::raw(500));
  backend.on("GET", "/thumb/d.png", FakeReply::raw(200, png(Qt::darkMagenta), "image/png"));
  auto v = view();
  v->setSource(address("/thumb/c.png"), stableMediaKey(address("/thumb/c.png")));
  ASSERT_TRUE(driveUntil(clock, [&] { return v->isRetryPending(); }));
  v->setSource(address("/thumb/d.png"), stableMediaKey(address("/thumb/d.png")));
  EXPECT_FALSE(v->isRetryPending());
  EXPECT_EQ(v->generation(), 0);
  ASSERT_TRUE(driveUntil(clock, [&] { return !v->image().isNull(); }));
  advance(2000);
  // Only the request made before the address change counts. A surviving retry would have made it
  // 2.
  EXPECT_EQ(hits("/thumb/c.png"), 1);

  auto gone = view();
  gone->setSource(address("/thumb/c.png"), "c-again");
  ASSERT_TRUE(driveUntil(clock, [&] { return gone->isRetryPending(); }));
  // The view is destroyed while its retry is pending. The count for this address then goes from 1
  // to 2 through its first request alone; a retry outliving the view would make it 3.
  gone.reset();
  advance(2000);
  EXPECT_EQ(hits("/thumb/c.png"), 2);
}
