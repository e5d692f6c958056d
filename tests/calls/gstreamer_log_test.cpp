/*
 * Sends debug lines carrying TURN credentials through GStreamer's and GLib's logging and checks
 * that the sink set on GstreamerInit receives them with *** in place of the secret. Each test
 * first passes its credential through WebRtcIceUrls, then logs it, and clears the sink before
 * reading the collected lines. The sink and the environment are shared by the process, so both are
 * put back.
 */
#include "platform/gstreamer_init.h"
#include "platform/webrtc/webrtc_ice_urls.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <gst/gst.h>

namespace {

TEST(GstreamerLog, RelayCredentialsNeverReachGstreamersDebugOutput) {
  if (!GstreamerInit::ready()) GTEST_SKIP() << "GStreamer does not start here";
  QList<QByteArray> lines;
  // The sink holds a reference to the local list, so it must be cleared before the test returns.
  GstreamerInit::setLogSink([&lines](const QByteArray& line) { lines << line; });
  GstDebugCategory* category = nullptr;
  GST_DEBUG_CATEGORY_INIT(category, "webrtcbin-test", 0, "a category of the test");
  const GstDebugLevel before = gst_debug_category_get_threshold(category);
  gst_debug_category_set_threshold(category, GST_LEVEL_DEBUG);

  const QByteArray url = WebRtcIceUrls::gstreamerUrl("turn:127.0.0.1:40123?transport=udp",
                                                     "1766100000:u1@halvix.test", "c/Re+d=")
                             .toUtf8();
  GST_CAT_DEBUG(category, "adding TURN server %s", url.constData());

  gst_debug_category_set_threshold(category, before);
  GstreamerInit::setLogSink({});
  // GStreamer may say more at high levels (GST_DEBUG="*:9"); none of it holds the credential.
  int added = 0;
  for (const QByteArray& line : lines) {
    added += line.contains("adding TURN server turn://***@127.0.0.1:40123?transport=udp") ? 1 : 0;
    // The URL carries percent-encoded parts: "c/Re" becomes "c%2FRe" and the user's @ becomes %40,
    // so the encoded forms are searched for.
    EXPECT_FALSE(line.contains("c%2FRe") || line.contains("u1%40halvix")) << line.constData();
  }
  EXPECT_EQ(added, 1);
  // GStreamer's own writer is gone, so nothing else prints the line.
  EXPECT_EQ(gst_debug_remove_log_function(gst_debug_log_default), 0u);
}

// libnice writes through GLib, and names the credential outside any URL.
TEST(GstreamerLog, GlibsDebugMessagesGoThroughTheSameRedaction) {
  if (!GstreamerInit::ready()) GTEST_SKIP() << "GStreamer does not start here";
  const QString credential = QStringLiteral("s3cr/t+Key=");
  // A failed assertion returns at once, so this one comes before the environment and sink change.
  ASSERT_FALSE(WebRtcIceUrls::gstreamerUrl("turn:127.0.0.1:40123", "1766100000:u1", credential).isEmpty());
  const QByteArray before = qgetenv("G_MESSAGES_DEBUG");
  qputenv("G_MESSAGES_DEBUG", "all");
  QList<QByteArray> lines;
  GstreamerInit::setLogSink([&lines](const QByteArray& line) { lines << line; });
  g_log("libnice", G_LOG_LEVEL_DEBUG, "added relay server with user/pass : 1766100000:u1 -- %s",
        credential.toUtf8().constData());
  // Percent-encoding gives "s3cr%2Ft%2BKey%3D", a spelling that must be masked as well as the raw
  // one.
  g_log("libnice", G_LOG_LEVEL_DEBUG, "encoded %s", QUrl::toPercentEncoding(credential).constData());
  GstreamerInit::setLogSink({});
  // A null value means the variable was unset, which differs from set but empty.
  if (before.isNull())
    qunsetenv("G_MESSAGES_DEBUG");
  else
    qputenv("G_MESSAGES_DEBUG", before);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains("libnice") && lines[0].contains("user/pass : 1766100000:u1 -- ***")) << lines[0].constData();
  EXPECT_TRUE(lines[1].contains("encoded ***")) << lines[1].constData();
}

}  // namespace
