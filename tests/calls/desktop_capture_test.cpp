// Screen sharing's sources on a virtual X11 screen (Xvfb) with a window
// manager (openbox): a window of the test's own is listed by its name, its
// thumbnail and its capture show its colour, a new title and a new picture
// are told, and it is reported gone when it closes. Skips where Xvfb or
// openbox is missing.

#include "calls_fixture.h"

#include "platform/gstreamer_init.h"
#include "platform/screen_capture/desktop_capture_sources.h"
#include "platform/webrtc/capture_device_provider.h"

#include <gtest/gtest.h>

#include <QImage>

#include <gst/gst.h>

// Last: Xlib's macros would rename what follows.
#include "support/xvfb_session.h"

namespace {

class DesktopCaptureTest : public CallsFixture {
protected:
  void SetUp() override {
    CallsFixture::SetUp();
    if (!XvfbSession::available()) GTEST_SKIP() << "no Xvfb or openbox here";
    ASSERT_TRUE(screen.start());
    ASSERT_TRUE(GstreamerInit::ready());
  }

  static QRgb centre(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }
  static bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 && std::abs(qBlue(a) - qBlue(b)) < 40;
  }

  // One frame of a capture track's source.
  static QImage frameOf(const WebRtcCaptureTrack& track) {
    const QString description =
        track.sourceDescription() + " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
      g_clear_error(&error);
      return {};
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "try-pull-sample", guint64(5 * GST_SECOND), &sample);
    QImage out;
    if (sample) {
      GstCaps* caps = gst_sample_get_caps(sample);
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      int width = 0, height = 0;
      gst_structure_get_int(s, "width", &width);
      gst_structure_get_int(s, "height", &height);
      GstMapInfo map;
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        out = QImage(map.data, width, height, width * 4, QImage::Format_RGB32).copy();
        gst_buffer_unmap(buffer, &map);
      }
      gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return out;
  }

  XvfbSession screen;
};

TEST_F(DesktopCaptureTest, AWindowIsListedByNameShowsItsColourAndIsReportedGoneWhenItCloses) {
  EXPECT_EQ(DesktopCaptureSources::backend(), "x11");
  DesktopCaptureSources sources;
  const Window w = screen.openWindow("Quarterly figures", 0x00c81e1e);
  std::optional<DesktopCaptureSource> found;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& s : sources.list()) {
      if (s.kind == "window" && s.name == "Quarterly figures" && !s.thumbnailPng.isEmpty()) found = s;
    }
    return found.has_value();
  }, 10000));
  EXPECT_EQ(found->id, QStringLiteral("window:%1").arg(quint64(w)));
  const QImage thumb = QImage::fromData(found->thumbnailPng, "PNG");
  EXPECT_LE(thumb.width(), 320);
  EXPECT_LE(thumb.height(), 180);
  EXPECT_TRUE(near(centre(thumb), qRgb(0xc8, 0x1e, 0x1e))) << std::hex << centre(thumb);
  // The screen is there too, at the size of the virtual screen.
  const auto all = sources.list(QSize(160, 90));
  ASSERT_FALSE(all.isEmpty());
  EXPECT_EQ(all.first().kind, "screen");
  EXPECT_EQ(all.first().geometry, QRect(0, 0, 800, 600));

  const auto track = sources.openCapture(found->id, 15);
  ASSERT_TRUE(track);
  EXPECT_TRUE(track->sourceDescription().contains("max-rate=15"));
  const QImage frame = frameOf(*track);
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.size(), QSize(320, 240));
  EXPECT_TRUE(near(centre(frame), qRgb(0xc8, 0x1e, 0x1e))) << std::hex << centre(frame);
  EXPECT_TRUE(DesktopCaptureSources::captureDescription(*found, 60).contains("max-rate=30"));

  // Watched: a new title and a new picture are told, then the window's end.
  QStringList gone, renamed;
  std::optional<QImage> repainted;
  QObject::connect(&sources, &DesktopCaptureSources::sourcesChanged, &sources,
                   [&](const QStringList&, const QStringList& removed) { gone += removed; });
  QObject::connect(&sources, &DesktopCaptureSources::sourceRenamed, &sources,
                   [&](const DesktopCaptureSource& s) { renamed << s.name; });
  QObject::connect(&sources, &DesktopCaptureSources::thumbnailChanged, &sources, [&](const DesktopCaptureSource& s) {
    if (s.id == found->id) repainted = QImage::fromData(s.thumbnailPng, "PNG");
  });
  sources.watch(true);
  screen.rename(w, QStringLiteral("Quarterly figures — final"));
  screen.repaint(w, 0x001ec81e);
  EXPECT_TRUE(waitFor([&] { return renamed.contains("Quarterly figures — final"); }, 6000)) << renamed.join(",").toStdString();
  ASSERT_TRUE(waitFor([&] { return repainted && near(centre(*repainted), qRgb(0x1e, 0xc8, 0x1e)); }, 6000));
  screen.close(w);
  EXPECT_TRUE(waitFor([&] { return gone.contains(found->id); }, 6000));
  EXPECT_FALSE(sources.openCapture(found->id));
}

}  // namespace
