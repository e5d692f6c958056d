#pragma once

// The frames of one remote video track, scaled by GStreamer to the size the
// view asks for. A branch whose appsink "NAME" follows a capsfilter
// "NAME-shrink" between a scaler and the colour conversion has frames made
// smaller before they are converted and larger after, so the conversion
// always runs at the smaller of the two sizes; such a branch can also be
// held to fewer frames a second, dropped before they are scaled, and hands
// I420 frames over as they are decoded, turned to RGB here in one pass
// into the frame the view copies. Any other frame wraps the decoded
// buffer itself (no copy) and keeps it while the image lives; a frame that
// the UI thread has not taken yet is replaced by the next one rather than
// queued.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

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

class VideoRenderer : public QObject {
  Q_OBJECT
public:
  VideoRenderer(QString id, QString sourceTrackId, QObject* parent = nullptr);
  ~VideoRenderer() override;

  QString id() const { return m_id; }
  QString sourceTrackId() const { return m_source; }
  // The size of the frames that arrive (empty before the first).
  QSize frameSize() const { return m_frameSize; }
  std::uint64_t framesRendered() const { return m_frames; }
  // Every frame that reached the renderer's sink, also those replaced by
  // the next before the UI thread took them.
  std::uint64_t framesArrived() const { return m_arrived.load(std::memory_order_relaxed); }
  // The size frames are scaled to; empty keeps the sender's size.
  void setTargetSize(QSize size);
  QSize targetSize() const { return m_target; }
  // At most `fps` frames a second (0: every frame), the others dropped
  // before they are scaled or converted.
  void setMaxFrameRate(int fps);
  int maxFrameRate() const { return m_maxFps; }
  // Stops delivering frames; the renderer's element is released with its
  // connection.
  void dispose();
  bool disposed() const { return m_disposed; }

  // Called by the connection with its appsink (a GstElement*), and again
  // with the next one when its transport is replaced.
  void attach(void* appsink);

signals:
  void frame(const QImage& image);

private:
  friend struct VideoRendererSink;
  struct Shrink;
  struct RgbFrames;
  void deliver(const QImage& image);
  void applyCaps();

  QString m_id;
  QString m_source;
  QSize m_frameSize;
  QSize m_target;
  int m_maxFps = 0;
  void* m_sink = nullptr;
  std::shared_ptr<Shrink> m_shrink;
  std::shared_ptr<RgbFrames> m_rgbFrames;
  std::uint64_t m_frames = 0;
  bool m_disposed = false;
  std::atomic<bool> m_pending{false};
  std::atomic<std::uint64_t> m_arrived{0};
};
