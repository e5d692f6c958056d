// Pictures of the inbox: one request per address, a missing picture asked
// once, and the access token only to the API's own origin.

#include "messages_screen_world.h"

#include "features/messages/services/avatar_loader.h"

#include <QBuffer>
#include <QImage>

namespace {

QByteArray png() {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class AvatarLoaderTest : public MessagesScreenWorld {};

}  // namespace

TEST_F(AvatarLoaderTest, OneRequestPerAddressAndTheTokenOnlyToTheApiOrigin) {
  backend.on("GET", "/pics/a.png", FakeReply::raw(200, png(), "image/png"));
  backend.on("GET", "/pics/empty.png", FakeReply::raw(200, {}, "image/png"));
  AvatarLoader loader;
  const QString good = backend.url("/pics/a.png").toString();
  const QString missing = backend.url("/pics/none.png").toString();
  const QString empty = backend.url("/pics/empty.png").toString();
  // The same server under another name: no token goes there (nor, as a
  // name of this computer, any request).
  QUrl otherHost = backend.url("/pics/a.png");
  otherHost.setHost("localhost");
  for (int i = 0; i < 3; ++i)
    for (const QString& url : {good, missing, empty, otherHost.toString()}) (void)loader.picture(url);
  ASSERT_TRUE(driveUntil(clock, [&] { return !loader.picture(good).isNull(); }));
  QTest::qWait(200);
  EXPECT_TRUE(loader.picture(missing).isNull());
  EXPECT_TRUE(loader.picture(empty).isNull()) << "a 200 without a body is no picture";
  EXPECT_EQ(backend.requestsTo("/pics/none.png").size(), 1) << "a 404 is not asked again";
  EXPECT_EQ(backend.requestsTo("/pics/empty.png").size(), 1);
  const auto toGood = backend.requestsTo("/pics/a.png");
  int withToken = 0;
  for (const RecordedRequest& r : toGood) withToken += r.header("Authorization") == "Bearer access-1" ? 1 : 0;
  EXPECT_EQ(withToken, 1) << "the API host's picture carries the token once; the other name never";
  EXPECT_EQ(toGood.size(), 1) << "a name of this computer is not asked";
}
