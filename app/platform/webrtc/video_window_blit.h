#pragma once

// A decoded frame put on an X11 window by the display server itself: its
// pixels are turned to RGB at the frame's own size straight into memory the
// server shares, and the server scales them into the window as it composes
// them. A frame then costs the program what the frame's size asks, however
// large the window shows it; what is drawn is what a paint of the frame
// shows (each pixel the frame's pixel under its centre).

#include <QRectF>
#include <QRegion>
#include <QSize>

#include <memory>

class QWidget;
class VideoFrame;

class VideoWindowBlit {
public:
  // For the native window of `window` (a top-level widget); null where the
  // program does not run on X11, or its server shares no memory with it or
  // has no render extension.
  static std::unique_ptr<VideoWindowBlit> create(QWidget* window);
  ~VideoWindowBlit();
  VideoWindowBlit(const VideoWindowBlit&) = delete;
  VideoWindowBlit& operator=(const VideoWindowBlit&) = delete;

  // Shows `frame` scaled into `drawn` (the window's pixels) within `clip`
  // alone. False, with nothing drawn, for a null frame or when the server's
  // memory cannot be had.
  bool show(const VideoFrame& frame, const QRectF& drawn, const QRegion& clip);
  // Whether it draws on the native window `id` (a window made anew has
  // another).
  bool drawsOn(quintptr id) const;

  struct Native;

private:
  explicit VideoWindowBlit(std::unique_ptr<Native> native);
  std::unique_ptr<Native> m_native;
};
