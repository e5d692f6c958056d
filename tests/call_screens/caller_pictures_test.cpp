// A caller chooses the picture address its offer carries: the callee's
// ringing card, the call stage and the console fetch it only through the
// peer check, so a ringing call can make this computer reach neither itself
// nor its network.

#include "call_screens_world.h"

#include "features/calls/presentation/stage/call_picture.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/desktop_incoming_call_card.h"
#include "support/peer_addresses.h"

#include <QBuffer>
#include <QImage>

#include <functional>
#include <memory>
#include <string>

namespace {

QByteArray callerPng() {
  QImage image(6, 6, QImage::Format_RGB32);
  image.fill(Qt::darkMagenta);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

class CallerPicturesTest : public CallScreensWorld {};

}  // namespace

TEST_F(CallerPicturesTest, TheCallersAddressIsFetchedOnlyThroughThePeerCheck) {
  PeerAddresses::Rig rig(backend);
  // Each surface starts loading `link` and tells whether it shows the picture.
  struct Surface {
    const char* name;
    std::function<std::function<bool()>(const QString& link, QWidget& owner)> start;
  };
  const Surface surfaces[] = {
      {"the ringing card",
       [](const QString& link, QWidget& owner) -> std::function<bool()> {
         auto* avatar = new BrandedCallAvatar(&owner);
         avatar->setCaller("Mallory", link);
         return [avatar] { return avatar->showsPicture(); };
       }},
      {"the call stage",
       [](const QString& link, QWidget& owner) -> std::function<bool()> {
         auto shown = std::make_shared<bool>(false);
         CallPicture::load(link, &owner, [shown](const QImage& image) { *shown = !image.isNull(); });
         return [shown] { return *shown; };
       }},
      {"the console",
       [](const QString& link, QWidget& owner) -> std::function<bool()> {
         auto* avatar = new CallAvatar("Mallory", link, 24, &owner);
         return [avatar] { return avatar->showsPicture(); };
       }},
  };
  int n = 0;
  for (const Surface& surface : surfaces) {
    for (const PeerAddresses::Case& c : PeerAddresses::cases(rig.lan.port())) {
      SCOPED_TRACE(std::string(surface.name) + ": " + c.name);
      const QString at = QStringLiteral("/caller/%1.png").arg(++n);
      rig.arrange(c, backend, at, FakeReply::raw(200, callerPng(), "image/png"));
      QWidget owner;
      const std::function<bool()> shows = surface.start(rig.link(at), owner);
      // A picture is waited for; a refusal comes right after the lookup (or
      // the redirect), and what follows it gets a few turns of the loop.
      const auto refused = [&] {
        return rig.lookups() >= 1 && (c.redirect.isEmpty() || !backend.requestsTo(at).isEmpty());
      };
      if (c.reached) {
        EXPECT_TRUE(driveUntil(clock, shows, 5000));
      } else {
        EXPECT_TRUE(driveUntil(clock, refused, 5000));
        settle(50);
      }
      EXPECT_EQ(shows(), c.reached);
      EXPECT_EQ(rig.lookups(), 1);
      EXPECT_TRUE(rig.lan.requests().isEmpty()) << "the caller made this computer reach its own network";
    }
  }
}
