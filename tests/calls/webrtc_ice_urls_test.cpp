#include "platform/webrtc/webrtc_ice_urls.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

// A username and an HMAC credential as the relay's shared secret makes them.
const QString kUser = QStringLiteral("1766100000:u1@halvix.test");
const QString kSecret = QStringLiteral("a/Bc+d9=");

TEST(WebRtcIceUrls, UrlsTakeGstreamersFormWithTheCredentialsEncoded) {
  const QList<std::tuple<QString, QString>> cases = {
      {"stun:stun.example.org:19302", "stun://stun.example.org:19302"},
      {"STUN:stun.example.org", "stun://stun.example.org:3478"},
      {"turn:127.0.0.1:40123?transport=udp",
       "turn://1766100000%3Au1%40halvix.test:a%2FBc%2Bd9%3D@127.0.0.1:40123?transport=udp"},
      {"TURNS:relay.example.org?transport=TCP",
       "turns://1766100000%3Au1%40halvix.test:a%2FBc%2Bd9%3D@relay.example.org:5349?transport=tcp"},
      {"turn:[::1]:3478", "turn://1766100000%3Au1%40halvix.test:a%2FBc%2Bd9%3D@[::1]:3478"},
      {"turn:relay.example.org:3478?transport=sctp",
       "turn://1766100000%3Au1%40halvix.test:a%2FBc%2Bd9%3D@relay.example.org:3478"},
      {"http://relay.example.org", ""},
      {"turn:", ""},
      {"turn:relay example:1", ""},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(WebRtcIceUrls::gstreamerUrl(url, kUser, kSecret), expected) << url.toStdString();
  EXPECT_EQ(WebRtcIceUrls::gstreamerUrl("turn:relay.example.org", "", ""), "");
}

TEST(WebRtcIceUrls, AConfigurationGivesOneStunServerAndEveryRelay) {
  const QJsonArray servers{
      QJsonObject{{"urls", QJsonArray{"stun:a.example:1", "stun:b.example:2"}}},
      QJsonObject{{"urls", QJsonArray{"turn:r.example:3478?transport=udp", "turn:r.example:3478?transport=tcp"}},
                  {"username", "u"},
                  {"credential", "p"}},
      QJsonObject{{"url", "turn:no-credentials.example"}},
  };
  const WebRtcIceUrls::GstIceServers gst = WebRtcIceUrls::toGstreamer(servers);
  EXPECT_EQ(gst.stunServer, "stun://a.example:1");
  EXPECT_EQ(gst.turnServers, (QStringList{"turn://u:p@r.example:3478?transport=udp", "turn://u:p@r.example:3478?transport=tcp"}));
}

TEST(WebRtcIceUrls, RedactionHidesTheUserAndCredentialOfEveryRelay) {
  const QString gst = WebRtcIceUrls::gstreamerUrl("turn:127.0.0.1:40123?transport=udp", kUser, kSecret);
  const QList<std::pair<QString, QString>> cases = {
      {"adding turn server " + gst, "adding turn server turn://***@127.0.0.1:40123?transport=udp"},
      {"uri='" + gst + "' and TURNS://x:y@h:1", "uri='turn://***@127.0.0.1:40123?transport=udp' and TURNS://***@h:1"},
      {"stun://stun.example.org:19302 stays", "stun://stun.example.org:19302 stays"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(WebRtcIceUrls::redact(text), expected);
    EXPECT_FALSE(WebRtcIceUrls::redact(text).contains("a%2FBc"));
  }
}

}  // namespace
