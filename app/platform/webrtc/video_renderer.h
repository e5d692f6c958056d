#pragma once

// The frames of one remote video track, scaled by GStreamer to the size the
// view asks for. A branch whose appsink "NAME" follows a capsfilter
// "NAME-shrink" between a scaler and the colour conversion has frames made
// smaller before they are converted and larger after, so the conversion
// always runs at the smaller of the two sizes; such a branch can also be
// held to fewer frames a second, dropped before they are scaled, and hands
// I420 frames over as they are decoded. Those stay I420 on their way to the
// UI thread, turned to RGB where a view draws them (straight into the
// window's pixels), unless someone listens for RGB images (`frame`): then
// they are turned on the streaming thread, in one pass. Any other frame
// wraps the decoded buffer itself (no copy) and keeps it while the image
// lives; a frame that the UI thread has not taken yet is replaced by the
// next one rather than queued.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

// The colours of planar 4:2:0 frames as RGB: 6-bit fixed-point factors of
// the luma (after its offset) and of the two chroma planes (after 128).
struct YuvToRgbFactors {
  int lumaOffset = 16;
  int luma = 75, redV = 102, greenU = 25, greenV = 52, blueU = 129;
  // The factors of a matrix given by its Kr and Kb, in limited (video) or full range.
  static YuvToRgbFactors of(double kr, double kb, bool fullRange);
};

// I420 planes to the 32-bit pixels of QImage::Format_RGB32 (blue, green,
// red and an opaque byte in memory on a little-endian machine); each chroma
// sample colours a square of four pixels.
void i420ToRgb32(const uchar* y, int yStride, const uchar* u, int uStride, const uchar* v, int vStride, uchar* out,
                 int outStride, int width, int height, const YuvToRgbFactors& factors);
// The pixels `part` of the frame only (in the frame's pixels), written from
// `out`, where the part's top-left pixel goes.
void i420ToRgb32(const uchar* y, int yStride, const uchar* u, int uStride, const uchar* v, int vStride, uchar* out,
                 int outStride, const QRect& part, const YuvToRgbFactors& factors);

class QPainter;
class QRectF;
struct VideoRgbFrames;

// One frame of a renderer as the UI thread gets it: RGB, or the decoded
// I420 planes themselves until someone needs RGB. Copies share the frame,
// which one thread uses at a time (the UI thread, once delivered).
class VideoFrame {
public:
  VideoFrame() = default;
  explicit VideoFrame(const QImage& image);

  bool isNull() const { return !m_data; }
  QSize size() const;
  // Tells frames apart: each frame that arrives has its own.
  qint64 key() const;
  // Whether the frame is still its I420 planes (not turned to RGB yet).
  bool isPlanar() const;
  // The frame as RGB (QImage::Format_RGB32), turned on the first call; a
  // null image for a null frame.
  const QImage& image() const;
  // Draws an I420 frame into `drawn`, within `clip`, by turning its planes
  // straight into the pixels of the painter's image: pixel for pixel where
  // `drawn` is the frame's own size in device pixels, else each pixel takes
  // the frame's pixel under its centre, every row of the frame turned once
  // however many rows it fills; turned left to right when `mirrored`. The
  // painter must paint on an image of 32-bit RGB with no clip of its own,
  // opaque, source over, and a transform that only moves and scales.
  // False, with nothing drawn, for any other frame or painter.
  bool paintStraight(QPainter& painter, const QRectF& drawn, const QRectF& clip, bool mirrored = false) const;
  // The frame's pixels at its own size as 32-bit RGB (QImage::Format_RGB32)
  // into `out`, rows `outStride` bytes apart; an I420 frame is turned on the
  // way and stays planar. False for a null frame.
  bool writeRgb32(uchar* out, int outStride) const;

  struct Data;

private:
  friend struct VideoRendererSink;
  explicit VideoFrame(std::shared_ptr<Data> data) : m_data(std::move(data)) {}
  std::shared_ptr<Data> m_data;
};

class VideoRenderer : public QObject {
  Q_OBJECT
public:
  VideoRenderer(QString id, QString sourceTrackId, QObject* parent = nullptr);
  ~VideoRenderer() override;

  QString id() const { return m_id; }
  QString sourceTrackId() const { return m_source; }
  // The size of the frames that arrive (empty before the first).
  QSize frameSize() const;
  // Frames handed to the listeners, or, while nobody listens, those that
  // reached the sink and went no further.
  std::uint64_t framesRendered() const { return m_frames.load(std::memory_order_relaxed); }
  // Every frame that reached the renderer's sink, also those replaced by
  // the next before the UI thread took them.
  std::uint64_t framesArrived() const { return m_arrived.load(std::memory_order_relaxed); }
  // The size frames are scaled to; empty keeps the sender's size.
  void setTargetSize(QSize size);
  QSize targetSize() const { return m_target; }
  // Whether frames are made larger than the sender's to reach the target
  // size (the default). Without, a branch of the calls' shape hands them
  // over at the sender's size when the target is larger, for a view that
  // draws them larger itself; smaller targets are kept either way.
  void setEnlarges(bool enlarges);
  bool enlarges() const { return m_enlarges; }
  // At most `fps` frames a second (0: every frame), the others dropped
  // before they are scaled or converted.
  void setMaxFrameRate(int fps);
  int maxFrameRate() const { return m_maxFps; }
  // Stops delivering frames; the renderer's element is released with its
  // connection.
  void dispose();
  // Frees the buffers kept for the next frames, for a renderer whose
  // frames have stopped for now (its pipeline ended).
  void releaseSpareFrames();
  bool disposed() const { return m_disposed; }

  // Called by the connection with its appsink (a GstElement*), and again
  // with the next one when its transport is replaced.
  void attach(void* appsink);
  // Forgets the appsink of a pipeline that ended, so it can go with what it
  // still holds; the next attach() takes up the size and rate set meanwhile.
  void detach();

signals:
  // Each frame as it arrives.
  void frameArrived(const VideoFrame& frame);
  // Each frame as RGB; while someone listens, I420 frames are turned on
  // the streaming thread.
  void frame(const QImage& image);

protected:
  void connectNotify(const QMetaMethod& signal) override;

private:
  friend struct VideoRendererSink;
  struct Shrink;
  struct Negotiation;
  void deliver(const VideoFrame& arrived);
  void applyCaps();
  void noteFrameSize(QSize size);

  QString m_id;
  QString m_source;
  // Width and height, 32 bits each: written by the streaming thread while
  // nobody listens, by the UI thread otherwise.
  std::atomic<std::uint64_t> m_frameSize{0};
  QSize m_target;
  int m_maxFps = 0;
  bool m_enlarges = true;
  void* m_sink = nullptr;
  std::shared_ptr<Shrink> m_shrink;
  // The caps and sizes the attached branch takes up on its own thread.
  std::shared_ptr<Negotiation> m_negotiation;
  std::shared_ptr<VideoRgbFrames> m_rgbFrames;
  std::atomic<std::uint64_t> m_frames{0};
  bool m_disposed = false;
  // Whether anyone may listen for frames (bit 0) and how many connections
  // were made (the rest). While nobody listens, the streaming thread only
  // counts the frames and notes their size, and the UI thread is not woken.
  // A connection says so at once; a delivery that finds nobody listening
  // clears the bit, unless a connection came meanwhile.
  std::atomic<std::uint64_t> m_watch{1};
  std::atomic<bool> m_pending{false};
  // Whether the last delivery found a listener for RGB images (until the
  // first, taken to be so).
  std::atomic<bool> m_rgbWanted{true};
  std::atomic<std::uint64_t> m_arrived{0};
};
