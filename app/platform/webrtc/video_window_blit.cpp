#include "platform/webrtc/video_window_blit.h"

#include "platform/webrtc/video_renderer.h"

#include <QGuiApplication>
#include <QWidget>

#include <cmath>
#include <vector>

#ifdef HALVIX_HAVE_XVIDEOBLIT
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>

// Xlib's headers last: their macros (None, Bool, Status) would meet Qt's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

// One frame's pixels in memory the server shares, and the server's picture
// of them.
struct SharedFrame {
  XShmSegmentInfo segment{};
  Pixmap pixmap = 0;
  Picture picture = 0;
};

struct VideoWindowBlit::Native {
  Display* display = nullptr;
  Window window = 0;
  Picture target = 0;
  XRenderPictFormat* format = nullptr;  // the frames' (24-bit RGB)
  QSize size;
  int stride = 0;
  // Two, taken in turn: the server may still be composing the last frame
  // from one while the next is written into the other.
  SharedFrame frames[2];
  int next = 0;

  ~Native() {
    release();
    if (target) XRenderFreePicture(display, target);
    XFlush(display);
  }

  void release() {
    bool attached = false;
    for (SharedFrame& f : frames) {
      if (f.picture) XRenderFreePicture(display, f.picture);
      if (f.pixmap) XFreePixmap(display, f.pixmap);
      if (f.segment.shmaddr) {
        XShmDetach(display, &f.segment);
        attached = true;
      }
      f.picture = 0;
      f.pixmap = 0;
    }
    // The server lets go of the memory before it is unmapped here.
    if (attached) XSync(display, False);
    for (SharedFrame& f : frames) {
      if (f.segment.shmaddr) shmdt(f.segment.shmaddr);
      f.segment = XShmSegmentInfo{};
    }
    size = QSize();
  }

  bool allocate(QSize frameSize) {
    release();
    const int rowBytes = frameSize.width() * 4;
    const size_t bytes = size_t(rowBytes) * size_t(frameSize.height());
    for (SharedFrame& f : frames) {
      const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (id < 0) break;
      void* at = shmat(id, nullptr, 0);
      // Marked for removal at once: it goes when both sides have let go.
      if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        break;
      }
      f.segment.shmid = id;
      f.segment.shmaddr = static_cast<char*>(at);
      f.segment.readOnly = False;
      XShmAttach(display, &f.segment);
    }
    if (!frames[0].segment.shmaddr || !frames[1].segment.shmaddr) {
      for (SharedFrame& f : frames)
        if (f.segment.shmaddr) shmctl(f.segment.shmid, IPC_RMID, nullptr);
      release();
      return false;
    }
    XSync(display, False);
    for (SharedFrame& f : frames) {
      shmctl(f.segment.shmid, IPC_RMID, nullptr);
      f.pixmap = XShmCreatePixmap(display, window, f.segment.shmaddr, &f.segment, unsigned(frameSize.width()),
                                  unsigned(frameSize.height()), 24);
      // The edges repeat outwards: a pixel whose centre falls a hair past
      // the frame takes the frame's last one, not black.
      XRenderPictureAttributes attributes{};
      attributes.repeat = RepeatPad;
      f.picture = XRenderCreatePicture(display, f.pixmap, format, CPRepeat, &attributes);
    }
    size = frameSize;
    stride = rowBytes;
    return true;
  }
};

VideoWindowBlit::VideoWindowBlit(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

VideoWindowBlit::~VideoWindowBlit() = default;

std::unique_ptr<VideoWindowBlit> VideoWindowBlit::create(QWidget* window) {
  if (!window || !window->isWindow()) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryExtension(display) || !XShmQueryVersion(display, &major, &minor, &pixmaps) || !pixmaps ||
      XShmPixmapFormat(display) != ZPixmap || !XRenderQueryExtension(display, &event, &error))
    return nullptr;
  // The frames' 32-bit pixels are the server's at depth 24.
  int count = 0;
  bool fits = false;
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i) fits = fits || (formats[i].depth == 24 && formats[i].bits_per_pixel == 32);
    XFree(formats);
  }
  if (!fits || ImageByteOrder(display) != LSBFirst) return nullptr;
  const Window id = Window(window->winId());
  XWindowAttributes attributes{};
  if (!id || !XGetWindowAttributes(display, id, &attributes)) return nullptr;
  XRenderPictFormat* targetFormat = XRenderFindVisualFormat(display, attributes.visual);
  XRenderPictFormat* frameFormat = XRenderFindStandardFormat(display, PictStandardRGB24);
  if (!targetFormat || !frameFormat) return nullptr;
  auto native = std::make_unique<Native>();
  native->display = display;
  native->window = id;
  native->format = frameFormat;
  native->target = XRenderCreatePicture(display, id, targetFormat, 0, nullptr);
  return std::unique_ptr<VideoWindowBlit>(new VideoWindowBlit(std::move(native)));
}

bool VideoWindowBlit::drawsOn(quintptr id) const { return m_native->window == Window(id); }

bool VideoWindowBlit::show(const VideoFrame& frame, const QRectF& drawn, const QRegion& clip) {
  Native& n = *m_native;
  const QSize size = frame.size();
  if (size.isEmpty() || drawn.isEmpty()) return false;
  if (size != n.size && !n.allocate(size)) return false;
  // The pixels whose centres lie in the drawn box, as a paint of the frame
  // takes them.
  const QRect at(QPoint(int(std::ceil(drawn.left() - 0.5)), int(std::ceil(drawn.top() - 0.5))),
                 QPoint(int(std::ceil(drawn.right() - 0.5)) - 1, int(std::ceil(drawn.bottom() - 0.5)) - 1));
  const QRegion region = clip & at;
  if (region.isEmpty()) return true;
  SharedFrame& f = n.frames[n.next];
  n.next ^= 1;
  if (!frame.writeRgb32(reinterpret_cast<uchar*>(f.segment.shmaddr), n.stride)) return false;
  // From the window's pixels to the frame's: each pixel's centre, moved to
  // the drawn box and scaled to the frame.
  const double sx = size.width() / drawn.width(), sy = size.height() / drawn.height();
  XTransform transform{{{XDoubleToFixed(sx), 0, XDoubleToFixed(-drawn.left() * sx)},
                        {0, XDoubleToFixed(sy), XDoubleToFixed(-drawn.top() * sy)},
                        {0, 0, XDoubleToFixed(1)}}};
  XRenderSetPictureTransform(n.display, f.picture, &transform);
  std::vector<XRectangle> rects;
  rects.reserve(size_t(region.rectCount()));
  for (const QRect& r : region)
    rects.push_back({short(r.x()), short(r.y()), static_cast<unsigned short>(r.width()),
                     static_cast<unsigned short>(r.height())});
  XRenderSetPictureClipRectangles(n.display, n.target, 0, 0, rects.data(), int(rects.size()));
  const QRect box = region.boundingRect();
  XRenderComposite(n.display, PictOpSrc, f.picture, 0, n.target, box.x(), box.y(), 0, 0, box.x(), box.y(),
                   unsigned(box.width()), unsigned(box.height()));
  XFlush(n.display);
  return true;
}

#else

struct VideoWindowBlit::Native {};

VideoWindowBlit::VideoWindowBlit(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

VideoWindowBlit::~VideoWindowBlit() = default;

std::unique_ptr<VideoWindowBlit> VideoWindowBlit::create(QWidget*) { return nullptr; }

bool VideoWindowBlit::drawsOn(quintptr) const { return false; }

bool VideoWindowBlit::show(const VideoFrame&, const QRectF&, const QRegion&) { return false; }

#endif
