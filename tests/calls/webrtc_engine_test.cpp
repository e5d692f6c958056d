// The peer connection inside one process: two connections wired back to back
// on 127.0.0.1, and the inputs a far side may get wrong.

#include "calls_fixture.h"

#include "features/calls/services/call_tone_clips.h"
#include "platform/audio_clip_player.h"
#include "platform/gstreamer_init.h"
#include "platform/webrtc/audio_output_mixer.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QProcess>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Decoded frames turned to RGB: every pixel within a step or two of the
// exact colour of its matrix and range, also past the last whole group of
// thirty-two or sixteen pixels and on odd sizes, whose last chroma sample
// covers one column or row.
TEST(RgbFromI420, EveryPixelIsTheColourItsMatrixGives) {
  struct Case {
    int width, height;
    double kr, kb;
    bool full;
  };
  const Case cases[] = {{640, 480, 0.299, 0.114, false}, {37, 23, 0.299, 0.114, false}, {33, 5, 0.2126, 0.0722, false},
                        {50, 7, 0.2126, 0.0722, false}, {18, 3, 0.299, 0.114, true}, {1, 1, 0.2126, 0.0722, true}};
  quint32 seed = 7;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return uchar(seed >> 24);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kr " << c.kr << (c.full ? " full" : " limited"));
    const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
    // Strides wider than the rows, as decoders give them.
    const int yStride = c.width + 5, cStride = cw + 3, outStride = c.width * 4 + 8;
    std::vector<uchar> y(size_t(yStride) * c.height), u(size_t(cStride) * ch), v(size_t(cStride) * ch);
    for (auto* plane : {&y, &u, &v})
      for (uchar& b : *plane) b = next();
    std::vector<uchar> out(size_t(outStride) * c.height, 0);
    i420ToRgb32(y.data(), yStride, u.data(), cStride, v.data(), cStride, out.data(), outStride, c.width, c.height,
                YuvToRgbFactors::of(c.kr, c.kb, c.full));
    const double kg = 1 - c.kr - c.kb;
    int worst = 0;
    for (int row = 0; row < c.height; ++row) {
      for (int x = 0; x < c.width; ++x) {
        const double luma = c.full ? y[size_t(row) * yStride + x] : (y[size_t(row) * yStride + x] - 16) * 255.0 / 219.0;
        const double scale = c.full ? 1.0 : 255.0 / 224.0;
        const double cu = (u[size_t(row / 2) * cStride + x / 2] - 128) * scale;
        const double cv = (v[size_t(row / 2) * cStride + x / 2] - 128) * scale;
        const double want[3] = {luma + 2 * (1 - c.kb) * cu,
                                luma - 2 * (1 - c.kb) * c.kb / kg * cu - 2 * (1 - c.kr) * c.kr / kg * cv,
                                luma + 2 * (1 - c.kr) * cv};
        const uchar* px = out.data() + size_t(row) * outStride + 4 * x;
        for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(int(px[i]) - int(std::lround(std::clamp(want[i], 0.0, 255.0)))));
        ASSERT_EQ(px[3], 255) << "opaque at " << x << "," << row;
      }
    }
    EXPECT_LE(worst, 3);
  }
}

// A part of a frame (any row or column to start on) is exactly those
// pixels of the whole frame turned at once.
TEST(RgbFromI420, APartGivesThePixelsTheWholeFrameHasThere) {
  const int width = 45, height = 23, yStride = 51, cStride = 26, ch = (height + 1) / 2;
  std::vector<uchar> y(size_t(yStride) * height), u(size_t(cStride) * ch), v(size_t(cStride) * ch);
  quint32 seed = 11;
  for (auto* plane : {&y, &u, &v})
    for (uchar& b : *plane) b = uchar((seed = seed * 1664525u + 1013904223u) >> 24);
  const YuvToRgbFactors f = YuvToRgbFactors::of(0.2126, 0.0722, false);
  std::vector<uchar> whole(size_t(width) * 4 * height);
  i420ToRgb32(y.data(), yStride, u.data(), cStride, v.data(), cStride, whole.data(), width * 4, width, height, f);
  const QRect parts[] = {{0, 0, width, height}, {1, 1, 40, 5}, {3, 2, 33, 1}, {5, 7, 1, 9},
                         {0, 5, width, 18}, {12, 0, 33, 23}, {44, 22, 1, 1}, {2, 3, 0, 4}};
  for (const QRect& part : parts) {
    SCOPED_TRACE(testing::Message() << part.x() << "," << part.y() << " " << part.width() << "x" << part.height());
    const int outStride = part.width() * 4 + 12;
    std::vector<uchar> out(size_t(outStride) * std::max(1, part.height()), 0xAB);
    i420ToRgb32(y.data(), yStride, u.data(), cStride, v.data(), cStride, out.data(), outStride, part, f);
    for (int row = 0; row < part.height(); ++row) {
      const uchar* got = out.data() + size_t(row) * outStride;
      const uchar* want = whole.data() + size_t(part.y() + row) * width * 4 + size_t(part.x()) * 4;
      ASSERT_EQ(std::memcmp(got, want, size_t(part.width()) * 4), 0) << "row " << row;
      // Nothing past the part's end is written.
      ASSERT_EQ(got[part.width() * 4], 0xAB) << "row " << row;
    }
  }
}

// Frames of a small I420 pipeline through a renderer, as a call's branch
// hands them over.
class VideoFrameTest : public CallsFixture {
protected:
  void SetUp() override {
    CallsFixture::SetUp();
    if (!GstreamerInit::ready()) GTEST_SKIP() << "no GStreamer here";
    GError* error = nullptr;
    pipeline = gst_parse_launch("videotestsrc is-live=true pattern=smpte ! video/x-raw,format=I420,width=64,height=48 ! "
                                "videoscale ! capsfilter name=pic-shrink caps=video/x-raw ! videoconvert ! videoscale ! "
                                "appsink name=pic max-buffers=1 drop=true sync=false",
                                &error);
    if (error) g_error_free(error);
    ASSERT_TRUE(pipeline);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "pic");
    renderer.attach(sink);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
  }
  void TearDown() override {
    // The renderer lets go of its sink before the sink goes with the pipeline.
    renderer.dispose();
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
    CallsFixture::TearDown();
  }
  // The next frame as it arrives.
  VideoFrame nextFrame() {
    VideoFrame got;
    QObject scope;
    QObject::connect(&renderer, &VideoRenderer::frameArrived, &scope, [&got](const VideoFrame& f) { got = f; });
    waitFor([&] { return !got.isNull(); }, 5000);
    return got;
  }
  GstElement* pipeline = nullptr;
  VideoRenderer renderer{QStringLiteral("pic"), QStringLiteral("pic")};
};

// Frames stay I420 on their way while no one listens for RGB images, and
// come as RGB while someone does.
TEST_F(VideoFrameTest, FramesComeAsPlanesUnlessSomeoneListensForImages) {
  nextFrame();  // the first, before the renderer knows who listens
  EXPECT_TRUE(nextFrame().isPlanar());
  QObject scope;
  QImage seen;
  QObject::connect(&renderer, &VideoRenderer::frame, &scope, [&seen](const QImage& image) { seen = image; });
  nextFrame();
  const VideoFrame rgb = nextFrame();
  EXPECT_FALSE(rgb.isPlanar());
  EXPECT_EQ(seen.size(), QSize(64, 48));
  EXPECT_EQ(rgb.image().cacheKey(), seen.cacheKey());
}

// While nobody listens, frames are counted and their size noted on the
// streaming thread: none is handed to the UI thread. A listener gets the
// next ones.
TEST_F(VideoFrameTest, FramesNobodyListensForNeverWakeTheUiThread) {
  struct Calls : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MetaCall) ++count;
      return false;
    }
  } calls;
  renderer.installEventFilter(&calls);
  // The first frame goes over, before the renderer knows nobody listens.
  ASSERT_TRUE(waitFor([&] { return renderer.framesRendered() >= 2; }, 5000));
  const int first = calls.count;
  EXPECT_LE(first, 1);
  ASSERT_TRUE(waitFor([&] { return renderer.framesRendered() >= 8; }, 5000));
  EXPECT_EQ(renderer.frameSize(), QSize(64, 48));
  EXPECT_EQ(calls.count, first);
  EXPECT_FALSE(nextFrame().isNull());
  EXPECT_GT(calls.count, 0);
  renderer.removeEventFilter(&calls);
}

// A planar frame painted straight into an image is what its RGB image
// drawn there gives, within the clip and the painter's system clip; a
// painter it cannot write to straight is refused and left untouched.
TEST_F(VideoFrameTest, AFramePaintedStraightIsItsImageDrawnThere) {
  nextFrame();
  const VideoFrame frame = nextFrame();
  ASSERT_TRUE(frame.isPlanar());
  const VideoFrame copy = frame;  // planes shared until turned
  const auto canvas = [](QImage::Format format) {
    QImage image(100, 80, format);
    image.fill(Qt::darkGreen);
    return image;
  };
  QImage straight = canvas(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&straight);
    p.translate(7, 5);
    ASSERT_TRUE(frame.paintStraight(p, QRectF(3, 4, 64, 48), QRectF(0, 0, 50, 40)));
  }
  ASSERT_TRUE(copy.isPlanar());
  QImage drawn = canvas(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&drawn);
    p.translate(7, 5);
    p.setClipRect(QRectF(0, 0, 50, 40));
    p.drawImage(QPointF(3, 4), frame.image());
  }
  EXPECT_FALSE(copy.isPlanar());
  EXPECT_EQ(straight, drawn);

  struct Refused {
    const char* name;
    QImage::Format format;
    std::function<void(QPainter&)> set;
    QRectF at;
  };
  const Refused refused[] = {
      {"a clip of its own", QImage::Format_RGB32, [](QPainter& p) { p.setClipRect(0, 0, 10, 10); }, {0, 0, 64, 48}},
      {"see-through", QImage::Format_RGB32, [](QPainter& p) { p.setOpacity(0.5); }, {0, 0, 64, 48}},
      {"turned", QImage::Format_RGB32, [](QPainter& p) { p.rotate(90); }, {0, 0, 64, 48}},
      {"mirrored by the painter", QImage::Format_RGB32, [](QPainter& p) { p.scale(-1, 1); }, {-64, 0, 64, 48}},
      {"16-bit pixels", QImage::Format_RGB16, [](QPainter&) {}, {0, 0, 64, 48}},
  };
  const VideoFrame planar = nextFrame();
  ASSERT_TRUE(planar.isPlanar());
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    QImage target = canvas(r.format);
    const QImage before = target;
    {
      QPainter p(&target);
      r.set(p);
      EXPECT_FALSE(planar.paintStraight(p, r.at, QRectF(0, 0, 100, 80)));
    }
    EXPECT_EQ(target, before);
  }
}

// A frame drawn at another size or mirrored is the frame's image scaled
// (each pixel the frame's pixel under its centre) or turned, placed where
// it is drawn and cut to the clip; its rows scaled up are whole copies.
TEST_F(VideoFrameTest, AFramePaintedStraightAtAnotherSizeOrMirroredIsItsImageScaledOrTurned) {
  nextFrame();
  const VideoFrame frame = nextFrame();
  ASSERT_TRUE(frame.isPlanar());
  // The frame's own pixels, as the frame painted straight at its own size
  // gives them (its image, by the test above), which keeps its planes.
  QImage own(frame.size(), QImage::Format_RGB32);
  {
    QPainter p(&own);
    ASSERT_TRUE(frame.paintStraight(p, QRectF(QPointF(0, 0), QSizeF(frame.size())), QRectF(own.rect())));
  }
  struct Case {
    const char* name;
    QRectF at;
    bool mirrored;
    QImage (*expected)(const QImage&);
  };
  // Each pixel the frame's under its centre, at a size QImage's own
  // scaling rounds differently.
  static const auto nearest = [](const QImage& i, int width, int height, bool mirrored) {
    QImage out(width, height, i.format());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int sx = int((x + 0.5) * i.width() / width), sy = int((y + 0.5) * i.height() / height);
        out.setPixel(x, y, i.pixel(mirrored ? i.width() - 1 - sx : sx, sy));
      }
    return out;
  };
  const Case cases[] = {
      {"a little larger", {5, 3, 83, 61}, false, [](const QImage& i) { return nearest(i, 83, 61, false); }},
      {"mirrored, a little larger", {5, 3, 83, 61}, true, [](const QImage& i) { return nearest(i, 83, 61, true); }},
      {"twice as large", {5, 3, 128, 96}, false,
       [](const QImage& i) { return i.scaled(128, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation); }},
      {"half as large", {5, 3, 32, 24}, false,
       [](const QImage& i) {
         QImage half(32, 24, i.format());
         for (int y = 0; y < 24; ++y)
           for (int x = 0; x < 32; ++x) half.setPixel(x, y, i.pixel(2 * x + 1, 2 * y + 1));
         return half;
       }},
      {"mirrored", {5, 3, 64, 48}, true, [](const QImage& i) { return i.mirrored(true, false); }},
      {"mirrored, twice as large", {5, 3, 128, 96}, true,
       [](const QImage& i) { return i.mirrored(true, false).scaled(128, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation); }},
  };
  const QRectF clip(0, 0, 90, 70);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage straight(100, 80, QImage::Format_RGB32);
    straight.fill(Qt::darkGreen);
    {
      QPainter p(&straight);
      ASSERT_TRUE(frame.paintStraight(p, c.at, clip, c.mirrored));
    }
    QImage drawn(100, 80, QImage::Format_RGB32);
    drawn.fill(Qt::darkGreen);
    {
      QPainter p(&drawn);
      p.setClipRect(clip);
      p.drawImage(c.at.topLeft(), c.expected(own));
    }
    EXPECT_EQ(straight, drawn);
  }
}

// The view's size changing over and over while frames stream (a window
// dragged wider and narrower, a tile going full screen and back) never
// stops the stream: the branch is renegotiated only between frames.
TEST_F(CallsFixture, AViewResizedWhileFramesStreamKeepsItsStream) {
  if (!GstreamerInit::ready()) GTEST_SKIP() << "no GStreamer here";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "videotestsrc pattern=smpte ! video/x-raw,format=I420,width=320,height=240,framerate=1000/1 ! queue ! "
      "videoscale ! capsfilter name=pic-shrink caps=video/x-raw ! videoconvert ! videoscale ! "
      "appsink name=pic max-buffers=1 drop=true sync=false",
      &error);
  if (error) g_error_free(error);
  ASSERT_TRUE(pipeline);
  VideoRenderer renderer{QStringLiteral("pic"), QStringLiteral("pic")};
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "pic");
  renderer.attach(sink);
  gst_object_unref(sink);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  QString failure;
  QElapsedTimer resizing;
  resizing.start();
  for (int i = 0; resizing.elapsed() < 3000 && failure.isEmpty(); ++i) {
    renderer.setEnlarges(i % 3 == 0);
    renderer.setTargetSize(QSize(64 + (i % 7) * 48, 48 + (i % 5) * 40));
    QCoreApplication::processEvents();
    if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      GError* e = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(m, &e, &debug);
      failure = QStringLiteral("%1: %2 (%3)").arg(QString::fromUtf8(GST_MESSAGE_SRC_NAME(m)), QString::fromUtf8(e->message), QString::fromUtf8(debug));
      g_error_free(e);
      g_free(debug);
      gst_message_unref(m);
    }
  }
  const uint64_t before = renderer.framesRendered();
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  EXPECT_TRUE(waitFor([&] { return renderer.framesRendered() > before + 5; }, 5000)) << "frames stopped";
  renderer.setEnlarges(true);
  renderer.setTargetSize(QSize(200, 150));
  EXPECT_TRUE(waitFor([&] { return renderer.frameSize() == QSize(200, 150); }, 5000))
      << "the last size asked for is the frames' size";
  renderer.dispose();
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// No addresses of its own: the connections gather on the setting's.
PeerConnectionConfiguration loopback() { return {}; }

class WebRtcEngineTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override {
    return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}};
  }

  void SetUp() override {
    CallsFixture::SetUp();
    try {
      a = std::make_unique<WebRtcPeerConnection>(loopback());
      b = std::make_unique<WebRtcPeerConnection>(loopback());
    } catch (const WebRtcError& error) {
      GTEST_SKIP() << "no webrtcbin here: " << error.what();
    }
  }

  // A's offer, B's answer, candidates passed across once the far side has
  // a description to add them to (signalling keeps them till then).
  void negotiate() {
    QObject::connect(a.get(), &WebRtcPeerConnection::iceCandidate, b.get(), [this](const WebRtcIceCandidate& c) {
      candidatesOfA.append(c.candidate);
      if (bHasOffer)
        b->addIceCandidate(c);
      else
        earlyForB.append(c);
    });
    QObject::connect(b.get(), &WebRtcPeerConnection::iceCandidate, a.get(), [this](const WebRtcIceCandidate& c) {
      if (aHasAnswer)
        a->addIceCandidate(c);
      else
        earlyForA.append(c);
    });
    const auto offer = taskResult(a->createOffer());
    taskResult(a->setLocalDescription(offer));
    taskResult(b->setRemoteDescription(offer));
    bHasOffer = true;
    const auto answer = taskResult(b->createAnswer());
    taskResult(b->setLocalDescription(answer));
    taskResult(a->setRemoteDescription(answer));
    aHasAnswer = true;
    for (const auto& c : std::exchange(earlyForB, {})) b->addIceCandidate(c);
    for (const auto& c : std::exchange(earlyForA, {})) a->addIceCandidate(c);
  }

  QStringList candidatesOfA;
  QVector<WebRtcIceCandidate> earlyForA;
  QVector<WebRtcIceCandidate> earlyForB;
  bool aHasAnswer = false;
  bool bHasOffer = false;

  TestCaptureProvider capture;
  std::unique_ptr<WebRtcPeerConnection> a;
  std::unique_ptr<WebRtcPeerConnection> b;
};

// Qt guards every object's connections with one of a small pool of locks,
// picked by the object's address (131 of them). A listener being destroyed
// holds its own while it tells the connection it left: one that shares the
// connection's lock must still go.
TEST_F(WebRtcEngineTest, AListenerSharingTheConnectionsLockGoesWithoutAHang) {
  const auto lockOf = [](const QObject* o) { return uint(quintptr(o)) % 131; };
  std::vector<std::unique_ptr<QObject>> others;
  std::unique_ptr<QObject> listener;
  while (!listener && others.size() < 100000) {
    auto candidate = std::make_unique<QObject>();
    if (lockOf(candidate.get()) == lockOf(a.get()))
      listener = std::move(candidate);
    else
      others.push_back(std::move(candidate));
  }
  ASSERT_TRUE(listener);
  QObject::connect(a.get(), &WebRtcPeerConnection::remoteAudioLevel, listener.get(), [](const QString&, double, double) {});

  // Destroyed on a thread of its own, so a hang shows as a failure here.
  auto gone = std::make_shared<std::promise<void>>();
  std::future<void> done = gone->get_future();
  std::thread([leaving = listener.release(), gone] {
    delete leaving;
    gone->set_value();
  }).detach();
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    (void)a.release();  // its lock is held for good: destroying it would hang too
    FAIL() << "the listener's destruction hung in the connection's disconnect notice";
  }
  settle(50);
}

TEST_F(WebRtcEngineTest, TracksArriveUnderTheirStreamIdInMLineOrderAndNoneStopsASendersPackets) {
  auto micA = capture.openMicrophone(QStringLiteral("tone-440"));
  auto camA = capture.openCamera(QStringLiteral("red"), QSize(320, 240), 30);
  auto micB = capture.openMicrophone(QStringLiteral("tone-880"));
  const QString audioSender = a->addTrack(micA.get(), QStringLiteral("stream-of-a"));
  a->addTrack(camA.get(), QStringLiteral("stream-of-a"));
  b->addTrack(micB.get(), QStringLiteral("stream-of-b"));
  negotiate();

  ASSERT_TRUE(waitFor([&] { return b->connectionState() == QLatin1String("connected"); }, 10000));
  // Gathered on the setting's address only.
  ASSERT_FALSE(candidatesOfA.isEmpty());
  for (const QString& c : std::as_const(candidatesOfA))
    EXPECT_TRUE(c.contains(QLatin1String(" 127.0.0.1 "))) << c.toStdString();
  ASSERT_TRUE(waitFor([&] { return b->remoteTracks().size() == 2; }, 5000));
  const auto tracks = b->remoteTracks();
  EXPECT_EQ(tracks[0].kind, QStringLiteral("audio"));
  EXPECT_EQ(tracks[1].kind, QStringLiteral("video"));
  for (const auto& track : tracks) {
    EXPECT_EQ(track.streamId, QStringLiteral("stream-of-a")) << track.kind.toStdString();
    EXPECT_EQ(track.mLineIndex, &track - tracks.data());
  }
  VideoRenderer* renderer = b->remoteVideo(tracks[1].id);
  ASSERT_TRUE(renderer);
  renderer->setTargetSize(QSize(160, 120));
  QImage last;
  QObject::connect(renderer, &VideoRenderer::frame, renderer, [&last](const QImage& image) { last = image; });
  ASSERT_TRUE(waitFor([&] { return last.size() == QSize(160, 120); }, 5000))
      << last.width() << "x" << last.height() << " after " << renderer->framesRendered() << " frames of "
      << renderer->frameSize().width() << "x" << renderer->frameSize().height();
  const QRgb centre = last.pixel(80, 60);
  EXPECT_GT(qRed(centre), 200);
  EXPECT_LT(qGreen(centre), 60);
  // Larger than what is sent, then small again: each size arrives, whichever
  // side of the colour conversion the scaling takes place on.
  for (const QSize size : {QSize(1280, 960), QSize(320, 240)}) {
    renderer->setTargetSize(size);
    EXPECT_TRUE(waitFor([&] { return last.size() == size; }, 5000)) << last.width() << "x" << last.height();
    EXPECT_GT(qRed(last.pixel(size.width() / 2, size.height() / 2)), 200);
  }

  // No track on the audio sender: its packets stop, the video's keep coming.
  a->replaceTrack(audioSender, nullptr);
  settle(300);
  const auto before = b->inboundRtpPackets();
  settle(1000);
  const auto after = b->inboundRtpPackets();
  ASSERT_EQ(after.size(), 2);
  EXPECT_LE(after[0] - before[0], 2u);
  EXPECT_GT(after[1] - before[1], 5u);  // the picture flows, however busy the machine
  // The same track again resumes it.
  a->replaceTrack(audioSender, micA.get());
  settle(1000);
  EXPECT_GT(b->inboundRtpPackets()[0] - after[0], 20u);
  EXPECT_THROW(a->replaceTrack(QStringLiteral("sender-9"), nullptr), WebRtcError);

  // Disabled tracks keep sending: silence and black pictures; enabled
  // again, the tone and the colour come back.
  double level = 0;
  QObject::connect(b.get(), &WebRtcPeerConnection::remoteAudioLevel, b.get(),
                   [&level](const QString&, double db, double) { level = db; });
  ASSERT_TRUE(waitFor([&] { return level > -30; }, 3000)) << level;
  micA->setEnabled(false);
  camA->setEnabled(false);
  EXPECT_TRUE(waitFor([&] { return level < -60 && qRed(last.pixel(80, 60)) < 40; }, 3000))
      << level << " dBFS, red " << qRed(last.pixel(80, 60));
  EXPECT_LT(qGreen(last.pixel(80, 60)) + qBlue(last.pixel(80, 60)), 80);
  const auto sending = b->inboundRtpPackets();
  settle(1000);
  EXPECT_GT(b->inboundRtpPackets()[0] - sending[0], 20u) << "a disabled microphone still sends";
  micA->setEnabled(true);
  camA->setEnabled(true);
  EXPECT_TRUE(waitFor([&] { return level > -30 && qRed(last.pixel(80, 60)) > 200; }, 3000))
      << level << " dBFS, red " << qRed(last.pixel(80, 60));
}

TEST_F(WebRtcEngineTest, AnotherTrackTakesASendersPlaceOnTheSameMLineWithoutRenegotiating) {
  auto mic440 = capture.openMicrophone(QStringLiteral("tone-440"));
  auto red = capture.openCamera(QStringLiteral("red"), QSize(320, 240), 30);
  const QString audioSender = a->addTrack(mic440.get(), QStringLiteral("s"));
  const QString videoSender = a->addTrack(red.get(), QStringLiteral("s"));
  negotiate();
  ASSERT_TRUE(waitFor([&] { return b->remoteTracks().size() == 2; }, 10000));
  // The listeners end with the test's body, before the connections close.
  QObject scope;
  double peakHz = 0;
  QObject::connect(b.get(), &WebRtcPeerConnection::remoteAudioLevel, &scope,
                   [&peakHz](const QString&, double, double hz) { peakHz = hz; });
  VideoRenderer* renderer = b->remoteVideo(b->remoteTracks()[1].id);
  ASSERT_TRUE(renderer);
  renderer->setTargetSize(QSize(160, 120));
  QRgb centre = 0;
  QObject::connect(renderer, &VideoRenderer::frame, renderer,
                   [&centre](const QImage& image) { centre = image.pixel(image.width() / 2, image.height() / 2); });
  const auto hears = [&](double hz) { return waitFor([&] { return std::abs(peakHz - hz) < 30; }, 4000); };
  const auto sees = [&](int r, int g, int bl) {
    return waitFor([&] { return std::abs(qRed(centre) - r) + std::abs(qGreen(centre) - g) + std::abs(qBlue(centre) - bl) < 90; },
                   4000);
  };
  ASSERT_TRUE(hears(440)) << peakHz;
  ASSERT_TRUE(sees(255, 0, 0));
  int farTrackEvents = 0;
  QObject::connect(b.get(), &WebRtcPeerConnection::trackAdded, &scope, [&] { ++farTrackEvents; });
  QObject::connect(b.get(), &WebRtcPeerConnection::trackRemoved, &scope, [&] { ++farTrackEvents; });

  // Refused, and the sender keeps what it carries.
  auto mic880 = capture.openMicrophone(QStringLiteral("tone-880"));
  auto ended = capture.openMicrophone(QStringLiteral("tone-660"));
  ended->stop();
  struct Refused {
    const char* name;
    QString sender;
    WebRtcCaptureTrack* track;
  };
  for (const Refused& c : {Refused{"unknown sender", QStringLiteral("sender-7"), mic880.get()},
                           Refused{"camera on the audio sender", audioSender, red.get()},
                           Refused{"microphone on the video sender", videoSender, mic880.get()},
                           Refused{"ended track", audioSender, ended.get()}})
    EXPECT_THROW(a->replaceTrack(c.sender, c.track), WebRtcError) << c.name;
  settle(500);
  EXPECT_LT(std::abs(peakHz - 440), 30) << peakHz;

  auto blue = capture.openCamera(QStringLiteral("blue"), QSize(160, 120), 30);
  a->replaceTrack(audioSender, mic880.get());
  a->replaceTrack(videoSender, blue.get());
  EXPECT_TRUE(hears(880)) << peakHz;
  EXPECT_TRUE(sees(0, 0, 255)) << std::hex << centre;
  EXPECT_EQ(a->signalingState(), QStringLiteral("stable"));
  EXPECT_EQ(farTrackEvents, 0);
  const auto flowing = b->inboundRtpPackets();
  // The track carried before is the caller's: stopping it now changes nothing here.
  mic440->stop();
  settle(1000);
  const auto still = b->inboundRtpPackets();
  ASSERT_EQ(still.size(), 2);
  EXPECT_GT(still[0] - flowing[0], 30u);
  EXPECT_GT(still[1] - flowing[1], 5u);
  EXPECT_LT(std::abs(peakHz - 880), 30) << peakHz;

  // The track it carries ends: nothing goes out until another takes its place.
  mic880->stop();
  settle(300);
  const auto before = b->inboundRtpPackets();
  settle(1000);
  EXPECT_LE(b->inboundRtpPackets()[0] - before[0], 2u);
  auto mic660 = capture.openMicrophone(QStringLiteral("tone-660"));
  a->replaceTrack(audioSender, mic660.get());
  EXPECT_TRUE(hears(660)) << peakHz;
  EXPECT_EQ(b->remoteTracks().size(), 2);
}

TEST_F(WebRtcEngineTest, ARemovedTrackEndsOnTheFarSideAfterRenegotiationAndTheOtherKeepsFlowing) {
  auto mic = capture.openMicrophone(QStringLiteral("tone-440"));
  auto cam = capture.openCamera(QStringLiteral("green"), QSize(160, 120), 30);
  a->addTrack(mic.get(), QStringLiteral("s"));
  const QString videoSender = a->addTrack(cam.get(), QStringLiteral("s"));
  negotiate();
  ASSERT_TRUE(waitFor([&] { return b->remoteTracks().size() == 2; }, 10000));
  QVector<WebRtcRemoteTrack> removed;
  QObject::connect(b.get(), &WebRtcPeerConnection::trackRemoved, b.get(),
                   [&removed](const WebRtcRemoteTrack& track) { removed.append(track); });

  a->removeTrack(videoSender);
  EXPECT_THROW(a->removeTrack(videoSender), WebRtcError);
  const auto offer = taskResult(a->createOffer());
  taskResult(a->setLocalDescription(offer));
  taskResult(b->setRemoteDescription(offer));
  const auto answer = taskResult(b->createAnswer());
  taskResult(b->setLocalDescription(answer));
  taskResult(a->setRemoteDescription(answer));

  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed[0].kind, QStringLiteral("video"));
  ASSERT_EQ(b->remoteTracks().size(), 1);
  EXPECT_EQ(b->remoteTracks()[0].kind, QStringLiteral("audio"));
  settle(300);
  const auto before = b->inboundRtpPackets();
  settle(1000);
  const auto after = b->inboundRtpPackets();
  ASSERT_EQ(after.size(), 2);
  EXPECT_GT(after[0] - before[0], 30u);
  EXPECT_LE(after[1] - before[1], 2u);
  EXPECT_EQ(b->connectionState(), QStringLiteral("connected"));
}

TEST_F(WebRtcEngineTest, AnIceRestartMovesTheCallToAFreshTransportWithNewCredentialsAndKeepsItsTracks) {
  auto mic = capture.openMicrophone(QStringLiteral("tone-440"));
  auto cam = capture.openCamera(QStringLiteral("red"), QSize(160, 120), 30);
  auto micB = capture.openMicrophone(QStringLiteral("tone-880"));
  a->addTrack(mic.get(), QStringLiteral("s"));
  a->addTrack(cam.get(), QStringLiteral("s"));
  b->addTrack(micB.get(), QStringLiteral("t"));
  negotiate();
  ASSERT_TRUE(waitFor([&] { return b->remoteTracks().size() == 2 && a->connectionState() == QLatin1String("connected"); },
                      10000));
  VideoRenderer* renderer = b->remoteVideo(b->remoteTracks()[1].id);
  ASSERT_TRUE(renderer);
  const QString ufragA = a->localIceUfrag();
  const QString ufragB = b->localIceUfrag();
  // The listeners end with the test's body, before the connections close.
  QObject scope;
  QStringList statesOfB;
  QObject::connect(b.get(), &WebRtcPeerConnection::connectionStateChanged, &scope,
                   [&statesOfB](const QString& state) { statesOfB << state; });
  int farTrackEvents = 0;
  QObject::connect(b.get(), &WebRtcPeerConnection::trackAdded, &scope, [&] { ++farTrackEvents; });
  QObject::connect(b.get(), &WebRtcPeerConnection::trackRemoved, &scope, [&] { ++farTrackEvents; });

  a->restartIce();
  EXPECT_EQ(a->transports(), 2);
  const auto offer = taskResult(a->createOffer());
  taskResult(a->setLocalDescription(offer));
  EXPECT_NE(a->localIceUfrag(), ufragA);
  // Until the answer, the media goes on over the old transport.
  const auto during = b->inboundRtpPackets();
  settle(500);
  EXPECT_GT(b->inboundRtpPackets()[0] - during[0], 10u);
  taskResult(b->setRemoteDescription(offer));
  const auto answer = taskResult(b->createAnswer());
  taskResult(b->setLocalDescription(answer));
  EXPECT_NE(b->localIceUfrag(), ufragB);
  EXPECT_EQ(b->transports(), 1);
  taskResult(a->setRemoteDescription(answer));
  EXPECT_EQ(a->transports(), 1);

  // The same tracks and renderer, fed by the fresh transport.
  const std::uint64_t frames = renderer->framesRendered();
  const auto before = b->inboundRtpPackets();
  const auto beforeA = a->inboundRtpPackets();
  EXPECT_TRUE(waitFor([&] { return renderer->framesRendered() > frames + 15; }, 5000));
  settle(1000);
  const auto after = b->inboundRtpPackets();
  EXPECT_GT(after[0] - before[0], 30u);
  EXPECT_GT(after[1] - before[1], 5u);
  EXPECT_GT(a->inboundRtpPackets()[0] - beforeA[0], 30u);
  EXPECT_EQ(b->remoteTracks().size(), 2);
  EXPECT_EQ(farTrackEvents, 0);
  EXPECT_EQ(a->connectionState(), QStringLiteral("connected"));
  EXPECT_EQ(b->connectionState(), QStringLiteral("connected"));
  // Each far voice kept its one place in the shared output.
  const std::shared_ptr<AudioOutputMixer> mixer = AudioOutputMixer::shared();
  ASSERT_TRUE(mixer);
  EXPECT_EQ(mixer->inputs(), 2);
  // The connection never looked new or closed on the way.
  EXPECT_TRUE(statesOfB.isEmpty()) << statesOfB.join(QLatin1Char(' ')).toStdString();

  // An offer of A's own that B never answered gives way to a restart; an
  // offer of B's that A has not answered yet does not.
  const auto unanswered = taskResult(a->createOffer());
  taskResult(a->setLocalDescription(unanswered));
  const QString unansweredUfrag = a->localIceUfrag();
  a->restartIce();
  EXPECT_EQ(a->transports(), 2);
  taskResult(a->setLocalDescription(taskResult(a->createOffer())));
  EXPECT_NE(a->localIceUfrag(), unansweredUfrag);
  const auto fromB = taskResult(b->createOffer());
  auto c = std::make_unique<WebRtcPeerConnection>(loopback());
  taskResult(c->setRemoteDescription(fromB));
  EXPECT_THROW(c->restartIce(), WebRtcError);
}

// A ringback tone plays until the call's voices come: the output mixes in
// long blocks while only the tone plays, in short ones from the first far
// voice on (heard with the tone), and in long ones again once the last
// voice has gone.
TEST_F(WebRtcEngineTest, EachFarVoiceIsOneInputOfTheSharedOutputUntilItsConnectionCloses) {
  const std::shared_ptr<AudioOutputMixer> mixer = AudioOutputMixer::shared();
  ASSERT_TRUE(mixer);
  std::unique_ptr<AudioClipPlayer> ringback = AudioClipPlayers::create(QStringLiteral("callRingback"));
  ASSERT_TRUE(ringback);
  ringback->loop(CallToneClips::ringbackWav(), {Millis(3000)});
  EXPECT_EQ(mixer->block(), Millis(50));
  auto micA = capture.openMicrophone(QStringLiteral("tone-440"));
  auto micB = capture.openMicrophone(QStringLiteral("tone-880"));
  a->addTrack(micA.get(), QStringLiteral("s"));
  b->addTrack(micB.get(), QStringLiteral("t"));
  negotiate();
  // Both connections live in this process: each one's far voice joins the one mixer.
  ASSERT_TRUE(waitFor([&] { return mixer->inputs() == 3; }, 10000)) << mixer->inputs();
  EXPECT_EQ(mixer->block(), Millis(20));
  ringback->stop();
  // The voices alone are heard: they arrive in time for the short blocks.
  QTest::qWait(300);
  EXPECT_TRUE(waitFor([&] { return mixer->outputLevelDb() > -40; }, 5000)) << mixer->outputLevelDb();
  a->close();
  EXPECT_EQ(mixer->inputs(), 1);
  EXPECT_EQ(mixer->block(), Millis(20));
  b.reset();
  EXPECT_EQ(mixer->inputs(), 0);
  EXPECT_EQ(mixer->block(), Millis(50));
  ringback->release();
}

TEST_F(WebRtcEngineTest, InputsTheFarSideGotWrongAreRefusedAndChangeNothing) {
  auto mic = capture.openMicrophone(QStringLiteral("tone-440"));
  a->addTrack(mic.get(), QStringLiteral("s"));
  const auto offer = taskResult(a->createOffer());

  struct Case {
    const char* name;
    WebRtcSessionDescription description;
  };
  const Case malformed[] = {
      {"empty", {QStringLiteral("offer"), QString()}},
      {"no version", {QStringLiteral("offer"), QStringLiteral("o=- 1 1 IN IP4 0.0.0.0\r\n")}},
      {"no m-line", {QStringLiteral("offer"), QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n")}},
      {"not sdp", {QStringLiteral("offer"), QStringLiteral("{\"sdp\":1}")}},
      {"unknown type", {QStringLiteral("rollback"), offer.sdp}},
      {"past the size cap",
       {QStringLiteral("offer"),
        offer.sdp + QStringLiteral("a=x-pad:") +
            QString(WebRtcPeerConnection::maxDescriptionBytes - offer.sdp.size(), QLatin1Char('p')) +
            QStringLiteral("\r\n")}},
  };
  for (const auto& c : malformed) {
    EXPECT_THROW(taskResult(b->setRemoteDescription(c.description)), WebRtcError) << c.name;
    EXPECT_EQ(b->signalingState(), QStringLiteral("stable")) << c.name;
  }
  EXPECT_TRUE(b->remoteTracks().isEmpty());
  // Candidates need a description to belong to.
  EXPECT_THROW(b->addIceCandidate({QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"), QStringLiteral("0"), 0}),
               WebRtcError);

  // An answer while stable.
  EXPECT_THROW(taskResult(b->setRemoteDescription({QStringLiteral("answer"), offer.sdp})), WebRtcError);
  EXPECT_EQ(b->signalingState(), QStringLiteral("stable"));

  // After a good offer: a candidate of an m-line the offer does not have.
  taskResult(b->setRemoteDescription(offer));
  EXPECT_EQ(b->signalingState(), QStringLiteral("have-remote-offer"));
  const WebRtcIceCandidate unknown[] = {
      {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"), QStringLiteral("video7"), -1},
      {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"), QString(), 3},
      {QStringLiteral("not a candidate"), QString(), 0},
  };
  for (const auto& c : unknown) EXPECT_THROW(b->addIceCandidate(c), WebRtcError) << c.sdpMid.toStdString();
  EXPECT_NO_THROW(b->addIceCandidate({QStringLiteral("a=candidate:1 1 UDP 1 127.0.0.1 9 typ host"), QString(), 0}));
  // A far side may send so many candidates over the connection's life, and no more.
  for (int i = 2; i <= WebRtcPeerConnection::maxRemoteCandidates; ++i)
    ASSERT_NO_THROW(b->addIceCandidate(
        {QStringLiteral("candidate:%1 1 UDP 1 127.0.0.1 %2 typ host").arg(i).arg(9 + i), QString(), 0}))
        << i;
  EXPECT_THROW(b->addIceCandidate({QStringLiteral("candidate:999 1 UDP 1 127.0.0.1 7 typ host"), QString(), 0}),
               WebRtcError);
  EXPECT_EQ(b->signalingState(), QStringLiteral("have-remote-offer"));
  // An offer on top of an offer is refused too.
  EXPECT_THROW(taskResult(b->setRemoteDescription(offer)), WebRtcError);
}

// A sound server of the test's own with one virtual output, whose monitor
// is a microphone to the device provider; skipped where PulseAudio is not
// installed.
class PulseServer {
public:
  bool start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !m_dir.isValid()) return false;
    m_socket = m_dir.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                              QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=halvix_test"),
                              QStringLiteral("-L"),
                              QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
    return m_process.waitForStarted(3000) &&
           QTest::qWaitFor([&] { return QFile::exists(m_socket) || m_process.state() == QProcess::NotRunning; }, 5000) &&
           m_process.state() == QProcess::Running;
  }
  ~PulseServer() {
    m_process.kill();
    m_process.waitForFinished(3000);
  }
  QString server() const { return QStringLiteral("unix:") + m_socket; }
  // Recording streams open on the server; -1 without pactl.
  int recordings() const {
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty()) return -1;
    QProcess list;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), server());
    list.setProcessEnvironment(environment);
    list.start(pactl, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    if (!list.waitForFinished(5000)) return -1;
    return int(list.readAllStandardOutput().count('\n'));
  }

private:
  QTemporaryDir m_dir;
  QProcess m_process;
  QString m_socket;
};

// The device provider in place of the test one, on a sound server that has
// a microphone: a 440 Hz tone played into its output.
class WebRtcDeviceTest : public WebRtcEngineTest {
protected:
  // The server outlives the tests' worlds, whose audio output plays to it.
  static void SetUpTestSuite() {
    pulse = std::make_unique<PulseServer>();
    if (!pulse->start()) pulse.reset();
  }
  static void TearDownTestSuite() { pulse.reset(); }
  QJsonObject extraSettings() const override { return {{"iceLocalAddresses", "127.0.0.1"}}; }
  void SetUp() override {
    if (!pulse) GTEST_SKIP() << "no PulseAudio here";
    qputenv("PULSE_SERVER", pulse->server().toUtf8());
    WebRtcEngineTest::SetUp();
  }
  void TearDown() override {
    tone.kill();
    tone.waitForFinished(3000);
    WebRtcEngineTest::TearDown();
    qunsetenv("PULSE_SERVER");
  }
  // Plays a tone into the server's output until the test ends.
  bool playTone(int hz) {
    const QString launch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launch.isEmpty()) return false;
    tone.start(launch, {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("freq=%1").arg(hz),
                        QStringLiteral("volume=0.5"), QStringLiteral("is-live=true"), QStringLiteral("!"),
                        QStringLiteral("pulsesink"), QStringLiteral("device=halvix_test")});
    return tone.waitForStarted(3000);
  }
  static inline std::unique_ptr<PulseServer> pulse;
  QProcess tone;
};

// The microphone joins a connection's running pipeline, where the selector
// switching to it asks it to reconfigure before its first read; it still
// records.
TEST_F(WebRtcDeviceTest, AMicrophoneOfTheSoundServerIsHeardThroughTheVoiceProcessingAndLetGoWhenStopped) {
  ASSERT_TRUE(playTone(440));
  const auto provider = CaptureDeviceProviders::create();
  QStringList ids;
  for (const CaptureDevice& device : provider->microphones()) ids << device.id;
  ASSERT_TRUE(ids.contains(QStringLiteral("halvix_test.monitor"))) << ids.join(", ").toStdString();
  auto mic = provider->openMicrophone(QStringLiteral("halvix_test.monitor"));
  ASSERT_TRUE(mic);
  // The app's output plays to the same server, so the echo canceller has
  // what it listens to.
  EXPECT_TRUE(mic->sourceDescription().contains(QLatin1String("echo-cancel=true"))) << mic->sourceDescription().toStdString();
  a->addTrack(mic.get(), QStringLiteral("s"));
  double level = -200;
  double peak = 0;
  QObject::connect(b.get(), &WebRtcPeerConnection::remoteAudioLevel, b.get(), [&](const QString&, double db, double hz) {
    level = db;
    peak = hz;
  });
  negotiate();
  ASSERT_TRUE(waitFor([&] { return b->connectionState() == QLatin1String("connected"); }, 10000));
  EXPECT_TRUE(waitFor([&] { return level > -30 && std::abs(peak - 440) < 30; }, 8000)) << level << " dBFS at " << peak << " Hz";
  const bool counted = pulse->recordings() >= 0;
  if (counted) {
    EXPECT_EQ(pulse->recordings(), 1) << "the microphone, once";
  }

  // Stopped, the microphone is given back to the server.
  mic->stop();
  if (counted) {
    EXPECT_TRUE(waitFor([&] { return pulse->recordings() == 0; }, 5000));
  }
  EXPECT_EQ(a->connectionState(), QStringLiteral("connected"));
}

}  // namespace
